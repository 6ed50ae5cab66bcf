// kinovar: the program. Starts Qt, opens the user's settings store, readies the processor
// routines, the editor's highlighters and the picture formats, and shows the code window with the files named on
// the command line.
#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "editor/CodeHighlighterCpp.h"
#include "editor/CodeHighlighterPas.h"
#include "ide/MainU.h"
#include "imaging/formats/ImageLib.h"
#include "platform/Registry.h"
#include "widgets/StrRoutines.h"

int main(int argc, char** argv) {
  // Static libraries drop objects nobody refers to, so registration is called, not implied.
  kv::InitStrRoutines();
  kv::RegisterCodeHighlighterPas();
  kv::RegisterCodeHighlighterCpp();
  kv::imaging::RegisterImagingFormats();

  QApplication app(argc, argv);
  app.setApplicationName("kinovar");
  app.setLayoutDirection(Qt::RightToLeft);
  // The code window ends the program itself when it closes (other windows may stay hidden).
  app.setQuitOnLastWindowClosed(false);

  const std::unique_ptr<kv::RegistryStore> store = kv::RegistryStore::OpenUserStore();

  kv::TMainFormServices services;
  for (int i = 1; i < argc; ++i) services.CommandLine.emplace_back(argv[i]);
  services.Terminate = [] { QCoreApplication::quit(); };
  auto window = std::make_unique<kv::TMainForm>(*store, std::move(services));
  window->show();
  return app.exec();
}
