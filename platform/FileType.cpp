// The association of a file type with the program in the user's desktop data.
#include "platform/FileType.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Cp1256.h"
#include "platform/Paths.h"
#include "platform/Streams.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

fs::path HomeFolder(const char* variable, const char* fallback) {
  if (const char* value = std::getenv(variable); value && *value == '/') return value;
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/") / fallback;
}

std::string XmlEscaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A string value of a desktop entry: its own escapes for backslash and control characters.
std::string DesktopString(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The most a desktop file read here may hold (the user's mimeapps.list, the icons); the files
// this program writes are far smaller.
constexpr int64_t kMaxDesktopFileBytes = int64_t(4) << 20;

// The file's bytes when it is a regular file within the bound; nothing otherwise.
std::optional<std::string> ReadFileBytes(const fs::path& file) {
  std::string bytes;
  if (ReadRegularFile(file.string(), kMaxDesktopFileBytes, bytes) != TFileRead::Ok)
    return std::nullopt;
  return bytes;
}

// The user's file that is merged into, never replaced: empty when it does not exist yet.
// Raises EFileTypeError when it is there but cannot be read as a whole (not a regular file,
// too large, no permission), so that nothing is written over it.
std::string ReadUserFile(const fs::path& file) {
  std::string bytes;
  int err = 0;
  switch (ReadRegularFile(file.string(), kMaxDesktopFileBytes, bytes, &err)) {
    case TFileRead::Ok:
      return bytes;
    case TFileRead::Missing:
      return {};
    case TFileRead::NotRegular:
      throw EFileTypeError(file.string() + " is not a regular file; it is left as it is");
    case TFileRead::TooLarge:
      throw EFileTypeError(file.string() + " is larger than " +
                           std::to_string(kMaxDesktopFileBytes >> 20) + " MB; it is left as it is");
    case TFileRead::Failed:
      break;
  }
  throw EFileTypeError("Cannot read " + file.string() + ": " + std::strerror(err) +
                       "; it is left as it is");
}

// Writes Bytes to File unless it holds them already; true when it wrote. Something that is
// not a regular file in its place is refused, not replaced.
bool WriteIfChanged(const fs::path& file, std::string_view bytes) {
  std::string old;
  const TFileRead read = ReadRegularFile(file.string(), kMaxDesktopFileBytes, old);
  if (read == TFileRead::Ok && old == bytes) return false;
  if (read == TFileRead::NotRegular)
    throw EFileTypeError(file.string() + " is not a regular file; it is left as it is");
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec)
    throw EFileTypeError("Cannot create the folder " + file.parent_path().string() + ": " +
                         ec.message());
  try {
    SaveFileAtomically(file.string(), bytes);
  } catch (const Exception& e) {
    throw EFileTypeError("Cannot write " + file.string() + ": " + e.Message());
  }
  return true;
}

// The tool's full path from $PATH, or "" when it is not installed.
std::string FindTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Starts Tool with Args detached: it is not waited for, leaves no child behind and its
// output goes nowhere. A tool that cannot start is ignored.
void RunDetached(const std::string& tool, const std::vector<std::string>& args) {
  if (tool.empty()) return;
  // Everything the child needs is made before fork, which leaves it only exec to call.
  std::vector<std::string> all{tool};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return;
  if (child == 0) {
    if (::fork() == 0) {
      ::setsid();
      const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
      if (devNull >= 0) {
        ::dup2(devNull, 0);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
      }
      ::execv(argv[0], argv.data());
    }
    ::_exit(0);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

// Splits Text into lines that keep their line breaks.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

std::string_view Trimmed(std::string_view line) {
  while (!line.empty() &&
         (line.back() == '\n' || line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
    line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

bool IsGroupHeader(std::string_view line) {
  const std::string_view t = Trimmed(line);
  return !t.empty() && t.front() == '[';
}

// The entry's key ("" for comments, blank lines and headers).
std::string_view EntryKey(std::string_view line) {
  const std::string_view t = Trimmed(line);
  if (t.empty() || t.front() == '#' || t.front() == '[') return {};
  const std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return {};
  return Trimmed(t.substr(0, eq));
}

}  // namespace

TFileTypeTargets UserFileTypeTargets() {
  return {HomeFolder("XDG_DATA_HOME", ".local/share"), HomeFolder("XDG_CONFIG_HOME", ".config"),
          true};
}

std::string FileTypeMimeType(std::string_view ext) { return "text/x-" + AsciiLowerCase(ext); }

std::string MimePackageFileName(std::string_view ext) {
  return "kinovar-" + AsciiLowerCase(ext) + ".xml";
}

std::string FileTypeIconName(std::string_view ext) {
  std::string icon = FileTypeMimeType(ext);
  for (char& c : icon)
    if (c == '/') c = '-';
  return icon;
}

std::string MimePackageXml(std::string_view ext, std::string_view desc, std::string_view icon) {
  // A glob matches file names without regard to case unless it says otherwise, so "*.kvr"
  // also takes "A.Kvr" and "A.KVR".
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  xml += "  <mime-type type=\"" + XmlEscaped(FileTypeMimeType(ext)) + "\">\n";
  xml += "    <sub-class-of type=\"text/plain\"/>\n";
  xml += "    <comment>" + XmlEscaped(desc) + "</comment>\n";
  xml += "    <icon name=\"" + XmlEscaped(icon) + "\"/>\n";
  xml += "    <glob pattern=\"*." + XmlEscaped(AsciiLowerCase(ext)) + "\"/>\n";
  xml += "  </mime-type>\n</mime-info>\n";
  return xml;
}

std::string QuoteDesktopExec(std::string_view exe) {
  std::string quoted = "\"";
  for (char c : exe) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';  // a literal percent sign is doubled
    quoted += c;
  }
  quoted += '"';
  return DesktopString(quoted);
}

std::string DesktopEntry(std::string_view ext, std::string_view desc, std::string_view verb,
                         std::string_view param, const std::string& exe, std::string_view icon) {
  // The program's "%1" (the file's path) is the entry's "%f"; a field code is never quoted.
  const std::string arg = param == "%1" ? "%f" : std::string(param);
  const std::string exec = QuoteDesktopExec(exe) + " " + arg;
  std::string entry = "[Desktop Entry]\nType=Application\nName=Kinovar\n";
  entry += "Comment=" + DesktopString(desc) + "\n";
  entry += "Exec=" + exec + "\n";
  entry += "Icon=" + DesktopString(icon) + "\n";
  entry += "MimeType=" + FileTypeMimeType(ext) + ";\n";
  entry += "Terminal=false\nCategories=Development;Education;\n";
  entry += "Actions=open;\n\n";
  entry += "[Desktop Action open]\n";
  entry += "Name=" + DesktopString(verb) + "\n";
  entry += "Exec=" + exec + "\n";
  return entry;
}

std::string MergeMimeAppsList(std::string_view existing, std::string_view mimeType,
                              std::string_view desktopId) {
  static constexpr std::string_view kGroup = "[Default Applications]";
  const std::string entry = std::string(mimeType) + "=" + std::string(desktopId);
  std::vector<std::string> lines;
  for (std::string_view line : SplitLines(existing)) lines.emplace_back(line);

  bool inGroup = false;
  bool found = false;
  std::ptrdiff_t insertAfter = -1;  // the last non-blank line of the first such group
  bool firstGroupSeen = false;
  bool inFirstGroup = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (IsGroupHeader(lines[i])) {
      inGroup = Trimmed(lines[i]) == kGroup;
      inFirstGroup = inGroup && !firstGroupSeen;
      if (inGroup) {
        if (!firstGroupSeen) insertAfter = std::ptrdiff_t(i);
        firstGroupSeen = true;
      }
      continue;
    }
    if (!inGroup) continue;
    if (EntryKey(lines[i]) == mimeType) {
      lines[i] = entry + "\n";
      found = true;
    } else if (inFirstGroup && !Trimmed(lines[i]).empty()) {
      insertAfter = std::ptrdiff_t(i);
    }
  }

  std::string out;
  if (found) {
    for (const std::string& line : lines) out += line;
    return out;
  }
  if (firstGroupSeen) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      out += lines[i];
      if (std::ptrdiff_t(i) == insertAfter) {
        if (lines[i].empty() || lines[i].back() != '\n') out += '\n';
        out += entry + "\n";
      }
    }
    return out;
  }
  out = std::string(existing);
  if (!out.empty() && out.back() != '\n') out += '\n';
  if (!out.empty()) out += '\n';
  out += std::string(kGroup) + "\n" + entry + "\n";
  return out;
}

void RegisterFileType(std::string_view ext, std::string_view desc, std::string_view verb,
                      int iconIndex, std::string_view param, const std::string& exe,
                      const TFileTypeTargets& targets) {
  const std::string mime = FileTypeMimeType(ext);
  const std::string mimeIcon = FileTypeIconName(ext);
  const std::string icon = iconIndex == 0 ? "kinovar" : mimeIcon;

  bool mimeChanged = WriteIfChanged(targets.DataHome / "mime/packages" / MimePackageFileName(ext),
                                    MimePackageXml(ext, desc, icon));
  bool desktopChanged = WriteIfChanged(targets.DataHome / "applications" / kDesktopEntryName,
                                       DesktopEntry(ext, desc, verb, param, exe, "kinovar"));

  // The icons, where the program has them among its support files.
  const fs::path iconDir = fs::path(SupportDirOf(fs::path(exe).parent_path().string())) / "Icons";
  const fs::path hicolor = targets.DataHome / "icons/hicolor/48x48";
  if (const auto bytes = ReadFileBytes(iconDir / "kinovar.png"))
    WriteIfChanged(hicolor / "apps/kinovar.png", *bytes);
  if (const auto bytes = ReadFileBytes(iconDir / "kinovar-file.png"))
    WriteIfChanged(hicolor / "mimetypes" / (mimeIcon + ".png"), *bytes);

  const fs::path mimeApps = targets.ConfigHome / "mimeapps.list";
  const std::string old = ReadUserFile(mimeApps);
  WriteIfChanged(mimeApps, MergeMimeAppsList(old, mime, kDesktopEntryName));

  if (!targets.RunTools) return;
  // The database is also built when a previous refresh never ran (no cache yet).
  if (!fs::exists(targets.DataHome / "mime/mime.cache")) mimeChanged = true;
  if (mimeChanged)
    RunDetached(FindTool("update-mime-database"), {(targets.DataHome / "mime").string()});
  if (desktopChanged)
    RunDetached(FindTool("update-desktop-database"),
                {(targets.DataHome / "applications").string()});
}

}  // namespace kv
