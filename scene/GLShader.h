// The base of shaders: balance of Apply and UnApply, set-up once per context (again after any
// change), and the library materials that use a shader told of its changes and its end. UI
// thread only; Apply and UnApply need the context current.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/GLContext.h"
#include "scene/GLMisc.h"

namespace kv::scene {

struct TRenderContextInfo;

enum TGLShaderStyle : std::uint8_t { ssLowLevel, ssHighLevel, ssReplace };

// A library material as a shader's user.
class TGLShaderUser {
 public:
  virtual void NotifyUsers() = 0;
  // The shader is going: forget it.
  virtual void ShaderDestroyed(class TGLShader* shader) = 0;

 protected:
  ~TGLShaderUser() = default;
};

// The base of shaders: balance of Apply and UnApply, and set-up once per context (again after
// any change). Concrete shaders implement DoApply and DoUnApply.
class TGLShader : public TGLUpdateAbleComponent {
 public:
  explicit TGLShader(TComponent* owner);
  ~TGLShader() override;

  void NotifyChange(TObject* sender) override;
  void RegisterUser(TGLShaderUser* user);
  void UnRegisterUser(TGLShaderUser* user);
  bool Enabled() const { return enabled_; }
  // While active: assertion failure "Shader is active.".
  void SetEnabled(bool value);
  TGLShaderStyle ShaderStyle() const { return shaderStyle_; }
  void SetShaderStyle(TGLShaderStyle s) { shaderStyle_ = s; }
  bool Active() const { return active_; }

  // While active: assertion failure "Unbalanced shader application.".
  void Apply(TRenderContextInfo& rci, TObject* sender);
  // True asks for another pass. While inactive: "Unbalanced shader application.".
  bool UnApply(TRenderContextInfo& rci);

 protected:
  virtual void DoApply(TRenderContextInfo& rci, TObject* sender) = 0;
  virtual bool DoUnApply(TRenderContextInfo& rci) = 0;
  virtual void DoInitialize() {}
  virtual void DoFinalize() {}
  void InitializeShader();
  void FinalizeShader();

 private:
  bool enabled_ = true;
  std::vector<TGLShaderUser*> users_;  // not owned
  TGLVirtualHandle virtualHandle_;
  TGLShaderStyle shaderStyle_ = ssHighLevel;
  bool active_ = false;
  bool initialized_ = false;
};

}  // namespace kv::scene
