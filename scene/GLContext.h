// Rendering contexts and the GL objects that live in them. TGLContext is an abstract context
// with counted, nested activation, sharing of display lists and textures with other contexts,
// and ownership of the GL names allocated while it is current; a context class of the platform
// layer supplies the real work (scene/qt: TGLQtContext). TGLContextHandle and its descendants
// wrap one GL name and free it in a context where it lives. A context also owns what is its
// own in GL: its table of entry points (the multitexture ones looked up in it), its capability
// record and its texture-coordinate router; GL(), GLCaps() and the router (XOpenGL.h) answer
// the current context's. A context manager, made by the program (and by each test that makes
// contexts), keeps the live contexts and makes new ones of the classes registered with it.
//
// Everything here runs on the thread that renders (the UI thread); only the manager's list of
// contexts is locked. Which context is current is the one process-wide value: it stands for
// GL's own current context, of which there is one.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Object.h"
#include "scene/GLCapabilities.h"
#include "scene/GLFunctions.h"
#include "scene/XGLRouter.h"

namespace kv::scene {

// "Cannot alter an active context", "Invalid context registration", "Context already created",
// "Context not created", "Unbalanced context activations", "Incompatible contexts".
class EGLContext : public Exception {
 public:
  using Exception::Exception;
};

// Carries the GLU text of a GL error.
class EOpenGLError : public Exception {
 public:
  using Exception::Exception;
};

// Reads glGetError; on an error, reads it again until it answers 0 (at most 6 more reads) and
// raises EOpenGLError with the GLU text of the first error.
void CheckOpenGLError();
// Reads glGetError until it answers 0, at most 6 times.
void ClearGLError();

class TGLContext;
class TGLContextManager;

// One GL object name and the context it was allocated in. Allocation and destruction need a
// current context (the one of the handle or one sharing with it is used as it is; any other is
// set aside for the time of the destruction and put back at the same nesting).
class TGLContextHandle : public TObject {
 public:
  TGLContextHandle() = default;
  // Destroys the name as DestroyHandle does, but a GL error on the way is cleared, not raised:
  // callers that want it reported call DestroyHandle first.
  ~TGLContextHandle() override;
  TGLContextHandle(const TGLContextHandle&) = delete;
  TGLContextHandle& operator=(const TGLContextHandle&) = delete;

  GLuint Handle() const { return handle_; }
  // The context the name was allocated in (or moved to); nil without a name.
  TGLContext* RenderingContext() const { return renderingContext_; }
  // Whether the name may move to a sharing context when its own is destroyed.
  virtual bool Transferable() const { return true; }

  // Needs Handle 0 and a current context (assertion failures in GLContext otherwise).
  void AllocateHandle();
  void DestroyHandle();
  // The handle's context is going: the name is freed where it is, with no list or context work.
  // Quietly: GL errors on the way are cleared instead of raised.
  void ContextDestroying(bool quietly = false);

 protected:
  virtual GLuint DoAllocateHandle() = 0;
  virtual void DoDestroyHandle() = 0;
  // For the destructors of descendants, which still have their DoDestroyHandle: DestroyHandle
  // with GL errors cleared instead of raised, and the name forgotten when it cannot be freed.
  void DestroyHandleQuietly() noexcept;
  // What DoDestroyHandle ends with: CheckOpenGLError, or only ClearGLError while the name is
  // freed quietly.
  void CheckErrors() const;
  GLuint handle_ = 0;

 private:
  friend class TGLContext;
  TGLContext* renderingContext_ = nullptr;  // not owned; lists this handle in its OwnedHandles
  bool quietly_ = false;                    // set while the name is freed quietly
};

// A display list: glGenLists(1) / glDeleteLists.
class TGLListHandle : public TGLContextHandle {
 public:
  ~TGLListHandle() override;

 protected:
  GLuint DoAllocateHandle() override;
  void DoDestroyHandle() override;
};

// A texture name: glGenTextures / glDeleteTextures (only while glIsTexture says it exists).
class TGLTextureHandle : public TGLContextHandle {
 public:
  ~TGLTextureHandle() override;

 protected:
  GLuint DoAllocateHandle() override;
  void DoDestroyHandle() override;
};

// Any other GL object, made and freed by its owner's events.
class TGLVirtualHandle : public TGLContextHandle {
 public:
  using THandleEvent = std::function<void(TGLVirtualHandle* sender, GLuint& handle)>;
  ~TGLVirtualHandle() override;
  THandleEvent OnAllocate;
  THandleEvent OnDestroy;

 protected:
  GLuint DoAllocateHandle() override;
  void DoDestroyHandle() override;
};

// Bits of TGLContext::Options.
constexpr std::uint8_t rcoDoubleBuffered = 1;
constexpr std::uint8_t rcoStereo = 2;

class TGLContext : public TObject {
 public:
  // Registers itself with manager when one is given ("Invalid context registration" when it
  // is there already); a manager that makes a context registers it itself.
  explicit TGLContext(TGLContextManager* manager = nullptr);
  // Leaves the manager. A context class calls DestroyContextQuietly in its own destructor,
  // while its platform operations still exist.
  ~TGLContext() override;
  TGLContext(const TGLContext&) = delete;
  TGLContext& operator=(const TGLContext&) = delete;

  // The pixel-format wishes; each setter raises "Cannot alter an active context" while Active.
  int ColorBits() const { return colorBits_; }
  void SetColorBits(int bits);
  int AlphaBits() const { return alphaBits_; }
  void SetAlphaBits(int bits);
  int DepthBits() const { return depthBits_; }
  void SetDepthBits(int bits);
  int StencilBits() const { return stencilBits_; }
  void SetStencilBits(int bits);
  int AccumBits() const { return accumBits_; }
  void SetAccumBits(int bits);
  int AuxBuffers() const { return auxBuffers_; }
  void SetAuxBuffers(int buffers);
  std::uint8_t Options() const { return options_; }
  void SetOptions(std::uint8_t options);
  std::uint8_t Antialiasing() const { return antialiasing_; }
  void SetAntialiasing(std::uint8_t antialiasing);

  TGLContextManager* Manager() const { return manager_; }
  int ActivationCount() const { return activationCount_; }
  bool Active() const { return activationCount_ > 0; }
  // Activates or deactivates until Active equals wanted.
  void SetActive(bool wanted);

  // outputDevice is what the context class draws on (for the Qt class, a QSurface).
  // "Context already created" when valid.
  void CreateContext(void* outputDevice);
  // An offscreen context of width x height pixels.
  void CreateMemoryContext(void* outputDevice, int width, int height);
  // "Context not created" when invalid; a context the class cannot share with raises
  // "Incompatible contexts".
  void ShareLists(TGLContext* other);
  // Every other context of SharedContexts gets this context's list.
  void PropagateSharedContext();
  // The first context other than this one that shares GL objects with it, or nil.
  TGLContext* FindCompatibleContext() const;
  // Counted: the first Activate makes the context current ("Context not created" when invalid);
  // a nested one requires it to be current already. Deactivate requires it to be current
  // ("Unbalanced context activations" when the count is already 0); the last one releases it.
  void Activate();
  void Deactivate();
  // Moves the transferable handles to a sharing context (or frees them all without one), leaves
  // the sharing group and destroys the platform context; a context current before is current
  // again afterwards.
  void DestroyContext();

  // This context (once created) and every context sharing GL objects with it.
  const std::vector<TGLContext*>& SharedContexts() const { return sharedContexts_; }
  // The handles allocated in (or moved to) this context.
  const std::vector<TGLContextHandle*>& OwnedHandles() const { return ownedHandles_; }

  virtual bool IsValid() const = 0;
  virtual void SwapBuffers() = 0;
  virtual void* RenderOutputDevice() const = 0;
  // The address of a GL entry point for this context (the multitexture functions), or nil.
  virtual void* GetProcAddress(const char* name) = 0;

  // This context's table of GL entry points: the library's GL 1.1 functions and, once
  // LoadMultitexture has looked them up while it was current, its multitexture functions.
  TGLFunctions& Functions() { return functions_; }
  // What this context's GL offers: read from its GL on the first ask while it is current.
  const TGLCapabilities& Capabilities();
  // This context's texture-coordinate router (XOpenGL.h acts on the current context's).
  TXGLRouter& TexCoordRouter() { return router_; }

 protected:
  virtual void DoCreateContext(void* outputDevice) = 0;
  virtual void DoCreateMemoryContext(void* outputDevice, int width, int height) = 0;
  // Raises "Incompatible contexts" when the two cannot share.
  virtual void DoShareLists(TGLContext* other) = 0;
  virtual void DoDestroyContext() = 0;
  virtual void DoActivate() = 0;
  virtual void DoDeactivate() = 0;
  // DestroyContext when valid, with GL errors on the way cleared instead of raised; a name
  // that cannot be freed is forgotten, so that no handle keeps a context that is gone.
  void DestroyContextQuietly() noexcept;

 private:
  friend class TGLContextHandle;
  friend class TGLContextManager;
  void CheckInactive() const;
  void FinishCreation();
  void DestroyContext(bool quietly);

  int colorBits_ = 32;
  int alphaBits_ = 0;
  int depthBits_ = 0;
  int stencilBits_ = 0;
  int accumBits_ = 0;
  int auxBuffers_ = 0;
  std::uint8_t options_ = 0;
  std::uint8_t antialiasing_ = 0;
  TGLContextManager* manager_ = nullptr;  // not owned; nil when the manager is gone
  int activationCount_ = 0;               // > 0 exactly while this is CurrentGLContext
  std::vector<TGLContext*> sharedContexts_;
  std::vector<TGLContextHandle*> ownedHandles_;  // each one's RenderingContext is this
  TGLFunctions functions_ = DefaultGLFunctions();
  std::optional<TGLCapabilities> capabilities_;  // read on the first ask while current
  TXGLRouter router_;
};

namespace glcontext_detail {
// The current context: GL has one current context, which this stands for (set by Activate
// and Deactivate only).
extern constinit TGLContext* current;
}  // namespace glcontext_detail

// The current context, or nil.
inline TGLContext* CurrentGLContext() { return glcontext_detail::current; }

// The library's GL 1.1 functions with no multitexture entries: the table of no context.
const TGLFunctions& LibraryGLFunctions();
// The GL table in force: a test's override (GLFunctions.h), else the current context's own,
// else the library's GL 1.1 functions with no multitexture entries. Inline: every GL call of
// the state cache, the router and the handles asks it.
inline const TGLFunctions& GL() {
  if (const TGLFunctions* f = GLFunctionsOverride()) [[unlikely]]
    return *f;
  if (TGLContext* rc = CurrentGLContext()) [[likely]]
    return rc->Functions();
  return LibraryGLFunctions();
}
// Fills the empty multitexture entries of the table in force (a test's override, else the
// current context's) through the current context (GetProcAddress); true when all of them are
// there afterwards. Without a current context nothing is looked up.
bool LoadMultitexture();
// Makes unit (GL_TEXTURE0 + i) the active texture unit through the multitexture entry, looked
// up on first need; nothing without the extension.
void ActiveTexture(GLenum unit);
// The capability record in force: a test's override (GLCapabilities.h), else the current
// context's (read on its first ask), else read afresh from the GL current now.
TGLCapabilities GLCaps();

// Activates a context for the scope's life and deactivates it once on the way out: the one
// owner of the end of this activation, whatever the work inside throws. Activations the caller
// holds around it stay in place. A context destroyed inside the scope (DestroyContext ends all
// its activations) is left alone; a deactivation that fails on the way out is not reported,
// its count being down already.
class TGLActivation {
 public:
  explicit TGLActivation(TGLContext& rc);
  ~TGLActivation();
  TGLActivation(const TGLActivation&) = delete;
  TGLActivation& operator=(const TGLActivation&) = delete;

 private:
  TGLContext& rc_;
};

// Only one context can be current: this sets the current one (unless it is keep, or there is
// none) aside at whatever nesting it has, so that another context can be activated, and makes
// it current again at the same nesting when the scope ends.
class TGLContextSetAside {
 public:
  explicit TGLContextSetAside(const TGLContext* keep = nullptr);
  // Puts the context back when Restore did not, without raising: a context that cannot be made
  // current again stays released.
  ~TGLContextSetAside();
  TGLContextSetAside(const TGLContextSetAside&) = delete;
  TGLContextSetAside& operator=(const TGLContextSetAside&) = delete;

  // Puts the context back now, raising what its activation raises (the normal way out).
  void Restore();

 private:
  TGLContext* context_ = nullptr;
  int nesting_ = 0;  // activations taken from context_ and not given back yet
};

// A context class: makes a new, not yet created context of that class.
using TGLContextClass = std::function<std::unique_ptr<TGLContext>()>;

// The live contexts, the context classes to make new ones of, and notifications to run once
// the last created context is destroyed. The program makes one at its start and hands it to
// the viewers; a test that makes contexts makes its own. It must outlive the contexts it
// keeps; one that goes first leaves them without a manager.
class TGLContextManager {
 public:
  TGLContextManager() = default;
  ~TGLContextManager();
  TGLContextManager(const TGLContextManager&) = delete;
  TGLContextManager& operator=(const TGLContextManager&) = delete;

  // Appends a context class; CreateContext makes contexts of the first one registered.
  void RegisterGLContextClass(TGLContextClass contextClass);
  // A new context of the first registered class, registered with this manager; nil without a
  // registered class.
  std::unique_ptr<TGLContext> CreateContext();
  // "Invalid context registration" for a context already listed / not listed.
  void RegisterContext(TGLContext* context);
  void UnRegisterContext(TGLContext* context);
  int ContextCount() const;
  void ContextCreatedBy(TGLContext* context);
  // When the count of created contexts reaches 0, the queued notifications run, last queued
  // first, each taken off the queue before it runs.
  void DestroyingContextBy(TGLContext* context);
  void NotifyWhenLastContextDestroyed(TObject* sender, std::function<void(TObject*)> event);
  bool Terminated() const { return terminated_; }
  // Marks the manager terminated (at the program's end); its owner frees it.
  void Terminate() { terminated_ = true; }

 private:
  std::vector<TGLContextClass> classes_;
  mutable std::mutex lock_;
  std::vector<TGLContext*> list_;  // guarded by lock_
  int createdRCCount_ = 0;         // guarded by lock_
  bool terminated_ = false;
  std::vector<std::pair<TObject*, std::function<void(TObject*)>>> notifications_;
};

}  // namespace kv::scene
