// The texts of file and formatted framework errors, with the system's reason for a failure.
#include "platform/Exceptions.h"

#include <cstring>

#include "platform/Cp1256.h"

namespace kv {

namespace {

// The system's text for errnum, or "Unknown error" when strerror_r hands back a null pointer.
std::string ErrnoText(int errnum) {
  char buf[256];
  // The GNU strerror_r may return a static string instead of filling buf.
  const char* text = strerror_r(errnum, buf, sizeof buf);
  return text ? std::string(text) : std::string("Unknown error");
}

// Only the first occurrence of marker is replaced; a pattern without the marker comes back
// unchanged, so FormatMessage("List index out of bounds (%d)", 5) gives "List index out of bounds
// (5)".
std::string ReplaceFirst(std::string_view pattern, std::string_view marker,
                         std::string_view value) {
  std::string out(pattern);
  auto at = out.find(marker);
  if (at != std::string::npos) out.replace(at, marker.size(), value);
  return out;
}

}  // namespace

std::string FileOpenMessage(std::string_view fileName, int errnum) {
  // The temporary text lives until the end of the full expression, so the view stays valid while
  // the reason overload builds the message.
  return FileOpenMessage(fileName, std::string_view(ErrnoText(errnum)));
}

std::string FileCreateMessage(std::string_view fileName, int errnum) {
  return FileCreateMessage(fileName, std::string_view(ErrnoText(errnum)));
}

std::string FileOpenMessage(std::string_view fileName, std::string_view reason) {
  // Only the file name is converted from UTF-8; the reason is appended as it is.
  return "Cannot open file \"" + Utf8ToCp1256(fileName) + "\". " + std::string(reason);
}

std::string FileCreateMessage(std::string_view fileName, std::string_view reason) {
  return "Cannot create file \"" + Utf8ToCp1256(fileName) + "\". " + std::string(reason);
}

std::string FileErrorMessage(std::string_view what, std::string_view fileName, int errnum) {
  return std::string(what) + " (" + Utf8ToCp1256(fileName) + ": " + ErrnoText(errnum) + ")";
}

std::string FormatMessage(std::string_view pattern, long long value) {
  // std::to_string writes the value in decimal, so -3 becomes "-3".
  return ReplaceFirst(pattern, "%d", std::to_string(value));
}

std::string FormatMessage(std::string_view pattern, std::string_view value) {
  // The value is inserted as it is, with no conversion to cp1256.
  return ReplaceFirst(pattern, "%s", value);
}

}  // namespace kv
