// kvdesktopfiles: writes the desktop entry and the MIME type package of an installed program, the
// same files the program writes into the user's desktop data at every start, for the whole
// machine. Run by `cmake --install`.
//
//   kvdesktopfiles DATADIR EXE
//
// DATADIR is the installation's share/ folder (with DESTDIR before it when staging); EXE is the
// program's path as it will be run. Exit status 0 on success, 1 with a message otherwise.
#include <filesystem>
#include <iostream>
#include <string>

#include "ide/app/KvrFileType.h"
#include "platform/AtomicFile.h"
#include "platform/FileType.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: kvdesktopfiles DATADIR EXE\n";
    return 1;
  }
  const fs::path data = argv[1];
  const std::string exe = argv[2];
  try {
    fs::create_directories(data / "applications");
    fs::create_directories(data / "mime/packages");
    kv::SaveFileAtomically(
        (data / "applications" / kv::kDesktopEntryName).string(),
        kv::DesktopEntry(kv::ide::kKvrExtension, kv::ide::kKvrDescription, kv::ide::kKvrOpenVerb,
                         kv::ide::kKvrParam, exe, "kinovar"));
    kv::SaveFileAtomically(
        (data / "mime/packages" / kv::MimePackageFileName(kv::ide::kKvrExtension)).string(),
        kv::MimePackageXml(kv::ide::kKvrExtension, kv::ide::kKvrDescription,
                           kv::FileTypeIconName(kv::ide::kKvrExtension)));
  } catch (const std::exception& e) {
    std::cerr << "kvdesktopfiles: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
