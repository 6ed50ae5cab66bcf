// Start-up and shutdown registration of the physics item classes (behaviours, elements and
// joints) with the item-class registry, through which streams recreate them by name.
#pragma once

namespace kv::meshes {

// The two behaviours, the seven elements and the six joints. Called once by the program's
// start-up (and by test mains) before physics data is read.
void RegisterODEClasses();
// Takes them out again, at shutdown.
void UnregisterODEClasses();

}  // namespace kv::meshes
