// Context activation, sharing and destruction; handles; the context manager; GL errors.
#include "scene/GLContext.h"

#include <GL/glu.h>

#include <algorithm>

#include "scene/GLFunctions.h"
#include "scene/SceneBase.h"

namespace kv::scene {

namespace glcontext_detail {
constinit TGLContext* current = nullptr;
}  // namespace glcontext_detail

namespace {

using glcontext_detail::current;

constexpr const char* kUnit = "GLContext";

template <typename T>
bool Contains(const std::vector<T*>& list, const T* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

template <typename T>
void Erase(std::vector<T*>& list, const T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);
}

}  // namespace

// --- errors ---

void CheckOpenGLError() {
  const GLenum e = GL().GetError();
  if (e == GL_NO_ERROR) return;
  for (int i = 0; i < 6 && GL().GetError() != GL_NO_ERROR; ++i) {
  }
  const GLubyte* text = gluErrorString(e);
  throw EOpenGLError(text ? reinterpret_cast<const char*>(text) : "Unknown OpenGL error");
}

void ClearGLError() {
  for (int i = 0; i < 6 && GL().GetError() != GL_NO_ERROR; ++i) {
  }
}

// --- handles ---

TGLContextHandle::~TGLContextHandle() = default;

void TGLContextHandle::AllocateHandle() {
  SceneAssert(handle_ == 0 && current != nullptr, kUnit);
  handle_ = DoAllocateHandle();
  if (handle_ != 0) {
    renderingContext_ = current;
    renderingContext_->ownedHandles_.push_back(this);
  }
}

void TGLContextHandle::DestroyHandle() {
  if (handle_ == 0) return;
  TGLContext* own = renderingContext_;
  if (own) Erase(own->ownedHandles_, this);
  // Out of its context's list, the name is forgotten on every way out, also when freeing it
  // fails: a handle that kept it would point at a context that no longer knows it.
  struct TForget {
    TGLContextHandle& handle;
    ~TForget() {
      handle.handle_ = 0;
      handle.renderingContext_ = nullptr;
    }
  } forget{*this};
  if (!own || own == current || (current && Contains(current->sharedContexts_, own))) {
    DoDestroyHandle();
    return;
  }
  // The current context steps aside while the name is freed in its own.
  TGLContextSetAside aside;
  {
    TGLActivation active(*own);
    DoDestroyHandle();
  }
  aside.Restore();
}

void TGLContextHandle::ContextDestroying(bool quietly) {
  if (handle_ == 0) return;
  // The name is forgotten on every way out: its context is going.
  struct TForget {
    TGLContextHandle& handle;
    bool savedQuietly;
    ~TForget() {
      handle.handle_ = 0;
      handle.renderingContext_ = nullptr;
      handle.quietly_ = savedQuietly;
    }
  } forget{*this, quietly_};
  quietly_ = quietly_ || quietly;
  DoDestroyHandle();
}

void TGLContextHandle::DestroyHandleQuietly() noexcept {
  const bool saved = quietly_;
  quietly_ = true;
  try {
    DestroyHandle();
  } catch (const Exception&) {
    // The name cannot be freed (its context cannot be made current): it goes with its context.
    handle_ = 0;
    renderingContext_ = nullptr;
  }
  quietly_ = saved;
}

void TGLContextHandle::CheckErrors() const {
  if (quietly_)
    ClearGLError();
  else
    CheckOpenGLError();
}

TGLListHandle::~TGLListHandle() { DestroyHandleQuietly(); }

GLuint TGLListHandle::DoAllocateHandle() { return GL().GenLists(1); }

void TGLListHandle::DoDestroyHandle() {
  ClearGLError();
  GL().DeleteLists(handle_, 1);
  CheckErrors();
}

TGLTextureHandle::~TGLTextureHandle() { DestroyHandleQuietly(); }

GLuint TGLTextureHandle::DoAllocateHandle() {
  GLuint name = 0;
  GL().GenTextures(1, &name);
  return name;
}

void TGLTextureHandle::DoDestroyHandle() {
  GL().GetError();
  if (GL().IsTexture(handle_)) GL().DeleteTextures(1, &handle_);
  CheckErrors();
}

TGLVirtualHandle::~TGLVirtualHandle() { DestroyHandleQuietly(); }

GLuint TGLVirtualHandle::DoAllocateHandle() {
  GLuint name = 0;
  if (OnAllocate) OnAllocate(this, name);
  return name;
}

void TGLVirtualHandle::DoDestroyHandle() {
  ClearGLError();
  if (OnDestroy) OnDestroy(this, handle_);
  CheckErrors();
}

// --- the table, the capabilities and the multitexture functions in force ---

const TGLFunctions& LibraryGLFunctions() {
  static const TGLFunctions library = DefaultGLFunctions();
  return library;
}

TGLCapabilities GLCaps() {
  if (const TGLCapabilities* c = GLCapabilitiesOverride()) return *c;
  if (current) return current->Capabilities();
  return ReadGLCapabilities();
}

namespace {

template <typename F>
void Lookup(F& entry, const char* name) {
  if (!entry) entry = reinterpret_cast<F>(current->GetProcAddress(name));
}

}  // namespace

bool LoadMultitexture() {
  // Without a context nothing can be looked up: the table in force has them or not.
  if (!current) return GL().HasMultitexture();
  // A test's table is filled in its place: the test sees what the code under it looked up.
  TGLFunctions* test = GLFunctionsOverride();
  TGLFunctions& f = test ? *test : current->Functions();
  Lookup(f.ActiveTextureARB, "glActiveTextureARB");
  Lookup(f.ClientActiveTextureARB, "glClientActiveTextureARB");
  Lookup(f.MultiTexCoord2fARB, "glMultiTexCoord2fARB");
  Lookup(f.MultiTexCoord2fvARB, "glMultiTexCoord2fvARB");
  Lookup(f.MultiTexCoord3fARB, "glMultiTexCoord3fARB");
  Lookup(f.MultiTexCoord3fvARB, "glMultiTexCoord3fvARB");
  Lookup(f.MultiTexCoord4fARB, "glMultiTexCoord4fARB");
  Lookup(f.MultiTexCoord4fvARB, "glMultiTexCoord4fvARB");
  return f.HasMultitexture();
}

void ActiveTexture(GLenum unit) {
  if (!GL().ActiveTextureARB) LoadMultitexture();
  if (GL().ActiveTextureARB) GL().ActiveTextureARB(unit);
}

TGLActivation::TGLActivation(TGLContext& rc) : rc_(rc) { rc_.Activate(); }

TGLActivation::~TGLActivation() {
  if (!rc_.Active()) return;
  try {
    rc_.Deactivate();
  } catch (...) {
    // Deactivate counts down before it can fail: the activation has ended all the same.
  }
}

TGLContextSetAside::TGLContextSetAside(const TGLContext* keep) {
  if (!current || current == keep) return;
  context_ = current;
  const int levels = context_->ActivationCount();
  try {
    for (int i = 0; i < levels; ++i) {
      context_->Deactivate();
      ++nesting_;
    }
  } catch (...) {
    // Give back what was taken before the failure; the destructor does not run.
    try {
      Restore();
    } catch (...) {
    }
    throw;
  }
}

TGLContextSetAside::~TGLContextSetAside() {
  try {
    Restore();
  } catch (...) {
    // Left released: the next activation of it tries again.
  }
}

void TGLContextSetAside::Restore() {
  for (; nesting_ > 0; --nesting_) context_->Activate();
}

TGLContext::TGLContext(TGLContextManager* manager) {
  if (manager) {
    manager->RegisterContext(this);
    manager_ = manager;
  }
}

void TGLContext::DestroyContextQuietly() noexcept {
  if (!IsValid()) return;
  try {
    DestroyContext(true);
  } catch (const Exception&) {
    // Destroyed anyway: the platform context goes with its object.
  }
  // Whatever could not be freed is forgotten: no handle may keep a context that is gone.
  for (TGLContextHandle* h : ownedHandles_) {
    h->handle_ = 0;
    h->renderingContext_ = nullptr;
  }
  ownedHandles_.clear();
}

TGLContext::~TGLContext() {
  // A context that is still current (destroyed inside its own activation) is current no more.
  if (current == this) current = nullptr;
  // Names its class did not free go with it: no handle may keep a context that is gone.
  for (TGLContextHandle* h : ownedHandles_) {
    h->handle_ = 0;
    h->renderingContext_ = nullptr;
  }
  if (manager_) {
    TGLContextManager* m = manager_;
    manager_ = nullptr;
    m->UnRegisterContext(this);
  }
}

void TGLContext::CheckInactive() const {
  if (Active()) throw EGLContext("Cannot alter an active context");
}

void TGLContext::SetColorBits(int bits) {
  CheckInactive();
  colorBits_ = bits;
}
void TGLContext::SetAlphaBits(int bits) {
  CheckInactive();
  alphaBits_ = bits;
}
void TGLContext::SetDepthBits(int bits) {
  CheckInactive();
  depthBits_ = bits;
}
void TGLContext::SetStencilBits(int bits) {
  CheckInactive();
  stencilBits_ = bits;
}
void TGLContext::SetAccumBits(int bits) {
  CheckInactive();
  accumBits_ = bits;
}
void TGLContext::SetAuxBuffers(int buffers) {
  CheckInactive();
  auxBuffers_ = buffers;
}
void TGLContext::SetOptions(std::uint8_t options) {
  CheckInactive();
  options_ = options;
}
void TGLContext::SetAntialiasing(std::uint8_t antialiasing) {
  CheckInactive();
  antialiasing_ = antialiasing;
}

void TGLContext::SetActive(bool wanted) {
  while (Active() != wanted) {
    if (wanted)
      Activate();
    else
      Deactivate();
  }
}

void TGLContext::FinishCreation() {
  sharedContexts_.push_back(this);
  if (manager_) manager_->ContextCreatedBy(this);
}

void TGLContext::CreateContext(void* outputDevice) {
  if (IsValid()) throw EGLContext("Context already created");
  DoCreateContext(outputDevice);
  FinishCreation();
}

void TGLContext::CreateMemoryContext(void* outputDevice, int width, int height) {
  if (IsValid()) throw EGLContext("Context already created");
  DoCreateMemoryContext(outputDevice, width, height);
  FinishCreation();
}

void TGLContext::ShareLists(TGLContext* other) {
  if (!IsValid()) throw EGLContext("Context not created");
  if (Contains(sharedContexts_, other)) return;
  DoShareLists(other);
  // The two groups become one: a context that already shared with either keeps the full list.
  for (TGLContext* member : other->sharedContexts_)
    if (!Contains(sharedContexts_, member)) sharedContexts_.push_back(member);
  if (!Contains(sharedContexts_, other)) sharedContexts_.push_back(other);
  PropagateSharedContext();
}

void TGLContext::PropagateSharedContext() {
  for (TGLContext* other : sharedContexts_)
    if (other != this) other->sharedContexts_ = sharedContexts_;
}

TGLContext* TGLContext::FindCompatibleContext() const {
  for (TGLContext* other : sharedContexts_)
    if (other != this) return other;
  return nullptr;
}

void TGLContext::Activate() {
  if (activationCount_ == 0) {
    if (!IsValid()) throw EGLContext("Context not created");
    // Another context must be released first (see DestroyHandle).
    SceneAssert(current == nullptr || current == this, kUnit);
    DoActivate();
    current = this;
  } else {
    SceneAssert(current == this, kUnit);
  }
  ++activationCount_;
}

void TGLContext::Deactivate() {
  // An activation count already at 0 is the caller's imbalance, whatever is current now.
  if (activationCount_ == 0) throw EGLContext("Unbalanced context activations");
  SceneAssert(current == this, kUnit);
  --activationCount_;
  if (activationCount_ > 0) return;
  if (!IsValid()) {
    current = nullptr;
    throw EGLContext("Context not created");
  }
  DoDeactivate();
  current = nullptr;
}

const TGLCapabilities& TGLContext::Capabilities() {
  if (!capabilities_) {
    // Read in this context: another one's GL may offer something else.
    SceneAssert(current == this, kUnit);
    capabilities_ = ReadGLCapabilities();
  }
  return *capabilities_;
}

void TGLContext::DestroyContext() { DestroyContext(false); }

void TGLContext::DestroyContext(bool quietly) {
  // Another current context steps aside while this one frees its names, and comes back at its
  // nesting on every way out.
  TGLContextSetAside aside(this);
  {
    TGLActivation active(*this);
    TGLContext* heir = FindCompatibleContext();
    // Last to first; a handle may leave the list while it is freed.
    std::vector<TGLContextHandle*> handles;
    handles.swap(ownedHandles_);
    for (auto it = handles.rbegin(); it != handles.rend(); ++it) {
      TGLContextHandle* h = *it;
      if (heir && h->Transferable()) {
        heir->ownedHandles_.push_back(h);
        h->renderingContext_ = heir;
        continue;
      }
      try {
        h->ContextDestroying(quietly);
      } catch (...) {
        // Quietly, the name is forgotten and the next one freed; otherwise the context stays,
        // with the handles not reached yet.
        if (quietly) continue;
        ownedHandles_.assign(handles.begin(), std::next(it).base());
        throw;
      }
    }
    if (manager_) manager_->DestroyingContextBy(this);
    Erase(sharedContexts_, this);
    PropagateSharedContext();
    sharedContexts_.clear();
  }
  // The activations that callers still hold end here too: the context goes.
  SetActive(false);
  DoDestroyContext();
  aside.Restore();
}

// --- manager ---

TGLContextManager::~TGLContextManager() {
  // Contexts that outlive the manager keep no pointer to it.
  std::lock_guard<std::mutex> g(lock_);
  for (TGLContext* rc : list_) rc->manager_ = nullptr;
}

void TGLContextManager::RegisterGLContextClass(TGLContextClass contextClass) {
  classes_.push_back(std::move(contextClass));
}

std::unique_ptr<TGLContext> TGLContextManager::CreateContext() {
  if (classes_.empty()) return nullptr;
  std::unique_ptr<TGLContext> rc = classes_.front()();
  if (rc && rc->manager_ != this) {
    if (rc->manager_) rc->manager_->UnRegisterContext(rc.get());
    rc->manager_ = nullptr;
    RegisterContext(rc.get());
    rc->manager_ = this;
  }
  return rc;
}

void TGLContextManager::RegisterContext(TGLContext* context) {
  std::lock_guard<std::mutex> g(lock_);
  if (Contains(list_, context)) throw EGLContext("Invalid context registration");
  list_.push_back(context);
}

void TGLContextManager::UnRegisterContext(TGLContext* context) {
  std::lock_guard<std::mutex> g(lock_);
  if (!Contains(list_, context)) throw EGLContext("Invalid context registration");
  Erase(list_, context);
}

int TGLContextManager::ContextCount() const {
  std::lock_guard<std::mutex> g(lock_);
  return static_cast<int>(list_.size());
}

void TGLContextManager::ContextCreatedBy(TGLContext* context) {
  std::lock_guard<std::mutex> g(lock_);
  ++createdRCCount_;
}

void TGLContextManager::DestroyingContextBy(TGLContext* context) {
  {
    std::lock_guard<std::mutex> g(lock_);
    --createdRCCount_;
    if (createdRCCount_ != 0) return;
  }
  while (!notifications_.empty()) {
    auto [sender, event] = std::move(notifications_.back());
    notifications_.pop_back();
    if (event) event(sender);
  }
}

void TGLContextManager::NotifyWhenLastContextDestroyed(TObject* sender,
                                                       std::function<void(TObject*)> event) {
  notifications_.emplace_back(sender, std::move(event));
}

}  // namespace kv::scene
