// The program's module start-up and shutdown: the registrations every run of the program makes
// before its first window (processor routines, highlighters, picture and mesh formats, the
// texture bridge, the physics classes), and their removal when it ends.
#pragma once

namespace kv::ide {

// Runs every module's start-up registration, in the order the modules need them. Once per
// process, before the application object.
void InitializeProgramUnits();
// Takes out again what the modules register for their own shutdown (the physics classes).
void FinalizeProgramUnits();

// The modules' lifetime in main(): initialised when made, finalised when it goes.
class TProgramUnits {
 public:
  TProgramUnits() { InitializeProgramUnits(); }
  ~TProgramUnits() { FinalizeProgramUnits(); }
  TProgramUnits(const TProgramUnits&) = delete;
  TProgramUnits& operator=(const TProgramUnits&) = delete;
};

}  // namespace kv::ide
