// The association of a file type with the program, in the user's desktop data: a MIME type
// package with the file name pattern, a desktop entry that starts the program on a file, the
// user's default application for the type, and the icons; then the desktop's caches are
// refreshed in the background. Every file is written atomically and only when its content
// changes, so registering at every start costs a few reads.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/Exceptions.h"

namespace kv {

class EFileTypeError : public Exception {
 public:
  using Exception::Exception;
};

// Where the association goes.
struct TFileTypeTargets {
  std::filesystem::path DataHome;    // $XDG_DATA_HOME, or ~/.local/share
  std::filesystem::path ConfigHome;  // $XDG_CONFIG_HOME, or ~/.config
  // Refresh the MIME database and the desktop database after a change (detached, failures
  // ignored).
  bool RunTools = true;
};

// The user's folders, from the environment.
TFileTypeTargets UserFileTypeTargets();

// The MIME type of the extension: "text/x-" and the extension in lower case ("Kvr" ->
// "text/x-kvr").
std::string FileTypeMimeType(std::string_view ext);
// The file name of the MIME type package for Ext ("kinovar-kvr.xml"), and the name of the
// document icon its files show ("text-x-kvr").
std::string MimePackageFileName(std::string_view ext);
std::string FileTypeIconName(std::string_view ext);
// The desktop entry's file name: "kinovar.desktop".
inline constexpr const char* kDesktopEntryName = "kinovar.desktop";

// Registers files "*.<ext>" (any letter case) as Desc, opened by Exe with the verb Verb (an
// action of the desktop entry). Param is the program's argument for the file ("%1": the file's
// path). IconIndex 0 gives the files the program's icon, any other the document icon; the
// icons are copied from "Icons/" among Exe's support files (SupportDirOf) when there. Raises
// EFileTypeError saying what failed; files written before the failure stay. Only regular files
// are read or replaced: the user's mimeapps.list is merged into only when it can be read whole
// (at most a few MB), and a pipe, a device or an unreadable file there is left as it is (an
// error, at once).
void RegisterFileType(std::string_view ext, std::string_view desc, std::string_view verb,
                      int iconIndex, std::string_view param, const std::string& exe,
                      const TFileTypeTargets& targets = UserFileTypeTargets());

// The content of the MIME type package for Ext / of the desktop entry.
std::string MimePackageXml(std::string_view ext, std::string_view desc, std::string_view icon);
std::string DesktopEntry(std::string_view ext, std::string_view desc, std::string_view verb,
                         std::string_view param, const std::string& exe, std::string_view icon);
// Exe as one argument of a desktop entry's Exec line: quoted, with the characters that the
// quoting and the entry's own escapes reserve escaped.
std::string QuoteDesktopExec(std::string_view exe);

// The user's mimeapps.list with MimeType's default set to DesktopId in the group
// "[Default Applications]": an entry of that type in that group gets the new value, else one
// is added to the group's end, else the group is appended. Every other line stays as it was,
// byte for byte.
std::string MergeMimeAppsList(std::string_view existing, std::string_view mimeType,
                              std::string_view desktopId);

}  // namespace kv
