// A rendering context class of the tests' own: no GL behind it, activations logged, and only
// the entry points a test gives it; it shares only with contexts of its own class.
#pragma once

#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "scene/GLContext.h"

namespace kv::scene::gltest {

class TFakeContext : public TGLContext {
 public:
  explicit TFakeContext(std::string name, TGLContextManager* manager = nullptr)
      : TGLContext(manager), name_(std::move(name)) {}
  ~TFakeContext() override { DestroyContextQuietly(); }
  bool IsValid() const override { return valid_; }
  void SwapBuffers() override {}
  void* RenderOutputDevice() const override { return nullptr; }
  void* GetProcAddress(const char* name) override {
    auto it = procs_.find(name);
    return it == procs_.end() ? nullptr : it->second;
  }
  // What GetProcAddress answers for name from now on.
  void SetProc(const std::string& name, void* address) { procs_[name] = address; }
  static inline std::vector<std::string> log_;

 protected:
  void DoCreateContext(void*) override { valid_ = true; }
  void DoCreateMemoryContext(void*, int, int) override { valid_ = true; }
  void DoShareLists(TGLContext* other) override {
    if (typeid(*other) != typeid(*this)) throw EGLContext("Incompatible contexts");
  }
  void DoDestroyContext() override { valid_ = false; }
  void DoActivate() override { log_.push_back("on " + name_); }
  void DoDeactivate() override { log_.push_back("off " + name_); }

 private:
  std::string name_;
  bool valid_ = false;
  std::map<std::string, void*> procs_;
};

}  // namespace kv::scene::gltest
