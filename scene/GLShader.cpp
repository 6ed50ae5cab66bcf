// The shader base.
#include "scene/GLShader.h"

#include <algorithm>

#include "scene/GLContext.h"
#include "scene/SceneBase.h"

namespace kv::scene {

TGLShader::TGLShader(TComponent* owner) : TGLUpdateAbleComponent(owner) {
  // No GL object stands behind the handle: allocation just marks it 1, so a nonzero handle means
  // set up. Destroying the handle finalises the shader.
  virtualHandle_.OnAllocate = [](TGLVirtualHandle*, GLuint& handle) { handle = 1; };
  virtualHandle_.OnDestroy = [this](TGLVirtualHandle*, GLuint& handle) {
    FinalizeShader();
    handle = 0;
  };
}

TGLShader::~TGLShader() {
  try {
    virtualHandle_.DestroyHandle();
    FinalizeShader();
  } catch (...) {
    // A context that cannot be made current any more leaves nothing to finalise.
  }
  // Users are told in reverse registration order, after the finalisation above. OnDestroy is then
  // cleared so no later handle destruction calls back into this object.
  for (auto it = users_.rbegin(); it != users_.rend(); ++it) (*it)->ShaderDestroyed(this);
  virtualHandle_.OnDestroy = nullptr;
}

void TGLShader::NotifyChange(TObject* sender) {
  // Users hear of the change first; finalising sets the handle to 0, so the next Apply sets the
  // shader up again.
  for (auto it = users_.rbegin(); it != users_.rend(); ++it) (*it)->NotifyUsers();
  FinalizeShader();
  TGLUpdateAbleComponent::NotifyChange(sender);
}

void TGLShader::RegisterUser(TGLShaderUser* user) {
  // A user registered twice is kept once.
  if (std::find(users_.begin(), users_.end(), user) == users_.end()) users_.push_back(user);
}

void TGLShader::UnRegisterUser(TGLShaderUser* user) {
  users_.erase(std::remove(users_.begin(), users_.end(), user), users_.end());
}

void TGLShader::SetEnabled(bool value) {
  // This throws even when value would change nothing.
  if (active_) throw EAssertionFailed("Shader is active.");
  if (value == enabled_) return;
  enabled_ = value;
  NotifyChange(this);
}

void TGLShader::Apply(TRenderContextInfo& rci, TObject* sender) {
  if (active_) throw EAssertionFailed("Unbalanced shader application.");
  if (enabled_) {
    // A disabled shader still becomes active, so the caller's UnApply stays balanced.
    if (virtualHandle_.Handle() == 0) InitializeShader();
    DoApply(rci, sender);
  }
  active_ = true;
}

bool TGLShader::UnApply(TRenderContextInfo& rci) {
  if (!active_) throw EAssertionFailed("Unbalanced shader application.");
  if (!enabled_) {
    active_ = false;
    return false;
  }
  const bool again = DoUnApply(rci);
  // active_ stays true while DoUnApply asks for another pass, so the next call must be UnApply
  // again, not Apply.
  if (!again) active_ = false;
  return again;
}

void TGLShader::InitializeShader() {
  if (virtualHandle_.Handle() != 0) return;
  virtualHandle_.AllocateHandle();
  DoInitialize();
  initialized_ = true;
}

void TGLShader::FinalizeShader() {
  // initialized_ is cleared before DoFinalize. The DestroyHandle below fires OnDestroy, which
  // calls FinalizeShader again and returns at this check.
  if (virtualHandle_.Handle() == 0 || !initialized_) return;
  TGLContext* rc = virtualHandle_.RenderingContext();
  initialized_ = false;
  // Only a context that exists but is not current is switched to; otherwise DoFinalize runs in
  // whatever context is current.
  if (rc && !rc->Active()) {
    // In the context the shader was set up in; one current meanwhile steps aside.
    TGLContextSetAside aside;
    {
      TGLActivation active(*rc);
      DoFinalize();
    }
    aside.Restore();
  } else {
    DoFinalize();
  }
  virtualHandle_.DestroyHandle();
}

}  // namespace kv::scene
