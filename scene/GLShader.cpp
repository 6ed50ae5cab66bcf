// The shader base.
#include "scene/GLShader.h"

#include <algorithm>

#include "scene/SceneBase.h"

namespace kv {

TGLShader::TGLShader(TComponent* owner) : TGLUpdateAbleComponent(owner) {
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
  for (auto it = users_.rbegin(); it != users_.rend(); ++it) (*it)->ShaderDestroyed(this);
  virtualHandle_.OnDestroy = nullptr;
}

void TGLShader::NotifyChange(TObject* sender) {
  for (auto it = users_.rbegin(); it != users_.rend(); ++it) (*it)->NotifyUsers();
  FinalizeShader();
  TGLUpdateAbleComponent::NotifyChange(sender);
}

void TGLShader::RegisterUser(TGLShaderUser* user) {
  if (std::find(users_.begin(), users_.end(), user) == users_.end()) users_.push_back(user);
}

void TGLShader::UnRegisterUser(TGLShaderUser* user) {
  users_.erase(std::remove(users_.begin(), users_.end(), user), users_.end());
}

void TGLShader::SetEnabled(bool value) {
  if (active_) throw EAssertionFailed("Shader is active.");
  if (value == enabled_) return;
  enabled_ = value;
  NotifyChange(this);
}

void TGLShader::Apply(TRenderContextInfo& rci, TObject* sender) {
  if (active_) throw EAssertionFailed("Unbalanced shader application.");
  if (enabled_) {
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
  if (virtualHandle_.Handle() == 0 || !initialized_) return;
  TGLContext* rc = virtualHandle_.RenderingContext();
  const bool activate = rc && !rc->Active();
  if (activate) rc->Activate();
  initialized_ = false;
  try {
    DoFinalize();
  } catch (...) {
    if (activate) rc->Deactivate();
    throw;
  }
  if (activate) rc->Deactivate();
  virtualHandle_.DestroyHandle();
}

}  // namespace kv
