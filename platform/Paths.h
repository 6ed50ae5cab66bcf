// Where the system's files are: "beside the program" is the folder of the running executable,
// and the system's own path texts (cp1256, written with '\') become file-system paths (UTF-8,
// '/'). All functions are thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// The folder of the running executable (from /proc/self/exe), without a trailing '/'; "." when
// the system does not say.
const std::string& ProgramDir();

// The folder of the program's support files (Key.bin, Code Templates, Library/, Bin/ and the
// windows' pictures) for a program in ProgramDir: that folder itself when Key.bin or Code
// Templates is there (a build, a copy carried with its files); otherwise, for a program
// installed as <prefix>/bin/kinovar, <prefix>/share/kinovar when that folder exists; else
// ProgramDir again (whose missing files the splash then names). Without a trailing '/'.
std::string SupportDirOf(const std::string& programDir);
// SupportDirOf(ProgramDir()), decided once.
const std::string& SupportDir();

// A path as the system writes it (cp1256 bytes, '\' or '/' between folders) as a file-system
// path: every '\' becomes '/', and the text is converted to UTF-8.
std::string NativePath(std::string_view systemPath);
// A file-system path (UTF-8) as the system's text (cp1256; characters the code page lacks
// become '?'). Separators stay '/'. Lossy: never a name to open a file by.
std::string SystemPath(std::string_view nativePath);
// A file-system path as it is shown inside a message of the system's text (cp1256): each
// character the code page holds as itself, any other as "\uXXXX" (or "\UXXXXXXXX" beyond the
// basic plane), and a byte that is not part of UTF-8 as "\xXX", so that every name reads
// apart from every other.
std::string ReadableFileName(std::string_view nativePath);

// A file or folder beside the program, e.g. BesideProgram("Key.bin") or
// BesideProgram("Library\\"), as a file-system path: in SupportDir(), which is the program's
// own folder but for an installed program.
std::string BesideProgram(std::string_view systemName);

// A regular file (after following links) / a folder exists at the file-system path.
bool FileExists(const std::string& nativePath);
bool DirectoryExists(const std::string& nativePath);

// A file name as data files write it, made usable here: every '\' becomes '/', and when
// nothing exists under that name, each path component that does not exist as written is
// matched without regard to ASCII case against its folder's entries (data files name
// "METAL.BMP" for metal.bmp). Without a match the name comes back with only '/' changed.
// Bytes are kept as they are (no code-page conversion).
std::string ResolveFileNameCase(std::string_view fileName);

// The part after the last '/' or '\' / the part up to and including it ("" when none). Work
// on either form of path, byte for byte.
std::string_view ExtractFileName(std::string_view path);
std::string_view ExtractFilePath(std::string_view path);

}  // namespace kv
