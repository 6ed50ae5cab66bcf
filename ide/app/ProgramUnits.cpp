// The program's module start-up and shutdown.
#include "ide/app/ProgramUnits.h"

#include "editor/CodeHighlighterCpp.h"
#include "editor/CodeHighlighterPas.h"
#include "imaging/qt/ImagingFormats.h"
#include "meshes/3ds/GLFile3DS.h"
#include "meshes/MeshesUnit.h"
#include "meshes/physics/ODEUnit.h"
#include "scene/qt/GLPictureBridge.h"
#include "widgets/StrRoutines.h"

namespace kv::ide {
using namespace kv::editor;
using namespace kv::widgets;
using namespace kv::scene;
using namespace kv::meshes;

// Static libraries drop objects nobody refers to, so registration is called, not implied.
void InitializeProgramUnits() {
  InitStrRoutines();
  RegisterCodeHighlighterPas();
  RegisterCodeHighlighterCpp();
  imaging::RegisterImagingFormats();
  RegisterGLVectorFileObjects();
  RegisterGL3DSVectorFile();
  InstallGLPictureBridge();
  // Nothing in the program makes a physics manager, but scenes read from streams may name
  // the physics behaviours, elements and joints.
  RegisterODEClasses();
}

void FinalizeProgramUnits() { UnregisterODEClasses(); }

}  // namespace kv::ide
