// The program's and the support files' folders, the conversion of the system's path texts and
// the checks for files and folders.
#include "platform/Paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/Cp1256.h"

namespace kv {

// Decided once by the function-local static, whose initialisation C++ runs only once even across
// threads. For an executable at "/usr/bin/kinovar" the folder is "/usr/bin", and for "/kinovar" it
// is "/".
const std::string& ProgramDir() {
  static const std::string dir = [] {
    std::string exe(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
    // readlink does not add a terminating zero, and a result that fills the whole buffer may have
    // been cut short, so both a failure and a full buffer give ".".
    if (n <= 0 || size_t(n) >= exe.size()) return std::string(".");
    exe.resize(size_t(n));
    auto slash = exe.rfind('/');
    if (slash == std::string::npos) return std::string(".");
    // A program directly in the root keeps "/" rather than becoming the empty string.
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
  }();
  return dir;
}

std::string SupportDirOf(const std::string& programDir) {
  // Files beside the program are its own: a build, or a copy carried with its files.
  const std::string beside = programDir + (programDir.ends_with('/') ? "" : "/");
  if (FileExists(beside + "Key.bin") || FileExists(beside + "Code Templates")) return programDir;
  // An installed program keeps its data apart from its executable, in the folder the usual
  // layout gives architecture-independent files.
  const auto slash = programDir.rfind('/');
  // For "/opt/k/bin" the slash at index 6 gives "/opt/k/share/kinovar". A bare "." has no slash
  // and falls through to programDir.
  if (slash != std::string::npos) {
    const std::string shared = programDir.substr(0, slash) + "/share/kinovar";
    if (DirectoryExists(shared)) return shared;
  }
  return programDir;
}

const std::string& SupportDir() {
  // Computed on first use and kept for the run: support files that appear or vanish later do not
  // move it.
  static const std::string dir = SupportDirOf(ProgramDir());
  return dir;
}

std::string NativePath(std::string_view systemPath) {
  // Replacing after the conversion cannot hit part of a character, because UTF-8 multibyte
  // sequences use only bytes 0x80 and above, never 0x5C.
  std::string path = Cp1256ToUtf8(systemPath);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string SystemPath(std::string_view nativePath) { return Utf8ToCp1256(nativePath); }

namespace {

// The code point of the well-formed UTF-8 sequence at the start of Text and its length, or a
// length of 0 when the first byte does not start one.
std::pair<char32_t, std::size_t> DecodeUtf8(std::string_view text) {
  // The caller must pass non-empty text, since byte(0) is read unchecked; ReadableFileName only
  // calls it while text remains.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t cp = 0, least = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, least = 0x10000;
  } else {
    return {0, 0};
  }
  // A sequence cut off by the end of the text counts as malformed, not as a shorter character.
  if (text.size() < length) return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {0, 0};
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  // Rejects overlong forms (C0 80 decodes to 0, below the 0x80 minimum for two bytes), values past
  // U+10FFFF and UTF-16 surrogates, so each code point has exactly one accepted spelling.
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
  return {cp, length};
}

}  // namespace

std::string ReadableFileName(std::string_view nativePath) {
  std::string out;
  out.reserve(nativePath.size());
  // Sixteen bytes hold the longest escape, "\U" plus eight hex digits and the terminator.
  char escape[16];
  while (!nativePath.empty()) {
    const auto [cp, length] = DecodeUtf8(nativePath);
    if (length == 0) {
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(nativePath[0]));
      out += escape;
      nativePath.remove_prefix(1);
      continue;
    }
    const unsigned char byte = UnicodeToCp1256(cp);
    // UnicodeToCp1256 answers '?' for a character it cannot map, so a '?' counts as mapped only
    // when the source really was '?'.
    if (byte != '?' || cp == U'?') {
      out.push_back(static_cast<char>(byte));
    } else {
      std::snprintf(escape, sizeof escape, cp > 0xFFFF ? "\\U%08X" : "\\u%04X", unsigned(cp));
      out += escape;
    }
    nativePath.remove_prefix(length);
  }
  return out;
}

std::string BesideProgram(std::string_view systemName) {
  const std::string& dir = SupportDir();
  // With SupportDir() "/opt/k" and "Library\\" the result is "/opt/k/Library/". The '/' is added
  // only when the folder does not already end with one, as with "/".
  return dir + (dir.ends_with('/') ? "" : "/") + NativePath(systemName);
}

bool FileExists(const std::string& nativePath) {
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file counts and a dangling link does not.
  return ::stat(nativePath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& nativePath) {
  struct stat st {};
  return ::stat(nativePath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "a\\b/c.txt" gives "c.txt", and a name without separators comes back whole.
std::string_view ExtractFileName(std::string_view path) {
  auto sep = path.find_last_of("/\\");
  return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

// "a\\b/c.txt" gives "a\\b/", keeping the separator, so folder plus name rebuilds the path.
std::string_view ExtractFilePath(std::string_view path) {
  auto sep = path.find_last_of("/\\");
  return sep == std::string_view::npos ? std::string_view() : path.substr(0, sep + 1);
}

std::string ResolveFileNameCase(std::string_view fileName) {
  std::string path(fileName);
  std::replace(path.begin(), path.end(), '\\', '/');
  struct stat st;
  // Fast path: a name that already exists as written, or an empty one, is returned without reading
  // any folder.
  if (path.empty() || ::stat(path.c_str(), &st) == 0) return path;
  std::string resolved = path[0] == '/' ? "/" : "";
  // An absolute path starts its rebuilt form at "/" and skips the leading separator when
  // splitting.
  std::size_t pos = path[0] == '/' ? 1 : 0;
  // The bound is <= so the last component, which has no '/' after it, is still handled.
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(pos, end - pos);
    if (!part.empty()) {
      std::string candidate = resolved + part;
      // Only a component missing as written is looked up. For "Data/METAL.BMP" with a folder Data
      // holding metal.bmp, "Data/" is kept and "METAL.BMP" is matched to give "Data/metal.bmp".
      if (::stat(candidate.c_str(), &st) != 0) {
        // resolved ends with '/' once it has content, so it is a usable folder name; an empty one
        // means the working folder.
        const std::string folder = resolved.empty() ? "." : resolved;
        bool found = false;
        if (DIR* dir = ::opendir(folder.c_str())) {
          const std::string wanted = AsciiLowerCase(part);
          while (dirent* e = ::readdir(dir)) {
            // The first entry in readdir order that matches wins when several differ only in case.
            if (AsciiLowerCase(e->d_name) == wanted) {
              candidate = resolved + e->d_name;
              found = true;
              break;
            }
          }
          ::closedir(dir);
        }
        // Any component without a match gives up on the whole name, returning it with only '\\'
        // replaced.
        if (!found) return path;
      }
      resolved = candidate;
      // A separator is added only when more text follows, so a name without a trailing '/' gets
      // none.
      if (end < path.size()) resolved += '/';
    } else if (end < path.size() && !resolved.empty() && resolved.back() != '/') {
      resolved += '/';
    }
    pos = end + 1;
  }
  return resolved;
}

}  // namespace kv
