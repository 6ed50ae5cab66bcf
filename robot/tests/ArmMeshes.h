// The arm's link meshes for the tests: the resources compiled into the program, as the program
// opens them, optionally with one of them withheld.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/Resources.h"

namespace kv::robot {

inline std::function<std::unique_ptr<TStream>(const std::string&)> ProgramMeshes(
    std::string withheld = {}) {
  return [withheld = std::move(withheld)](const std::string& name) -> std::unique_ptr<TStream> {
    if (name == withheld) throw EResNotFound("Resource " + name + " not found");
    return std::make_unique<TResourceStream>(name);
  };
}

}  // namespace kv::robot
