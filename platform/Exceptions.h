// The exception classes of the component framework, with their fixed English messages. Every
// library failure of the system is one of these (or derives from Exception), so that callers
// can catch by kind and show Message().
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace kv {

// Base of every error the framework raises. what() and Message() give the same text, in cp1256
// (file names in messages are converted from the file system's UTF-8).
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// A value cannot be converted or assigned ("Cannot assign a X to a Y").
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// Stream failures: a short read or write, or a file that cannot be opened or created.
class EStreamError : public Exception {
 public:
  using Exception::Exception;
};
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EFileStreamError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EFOpenError : public EFileStreamError {
 public:
  using EFileStreamError::EFileStreamError;
};
class EFCreateError : public EFileStreamError {
 public:
  using EFileStreamError::EFileStreamError;
};

// List failures: an index outside the list, a duplicate a sorted list rejects.
class EListError : public Exception {
 public:
  using Exception::Exception;
};
class EStringListError : public Exception {
 public:
  using Exception::Exception;
};

// Component failures: a duplicate or invalid component name.
class EComponentError : public Exception {
 public:
  using Exception::Exception;
};

// The fixed messages, shared so that tests and callers can compare them.
namespace messages {
inline constexpr std::string_view kStreamRead = "Stream read error";
inline constexpr std::string_view kStreamWrite = "Stream write error";
inline constexpr std::string_view kListIndex = "List index out of bounds (%d)";
inline constexpr std::string_view kDuplicateString = "String list does not allow duplicates";
inline constexpr std::string_view kSortedListError = "Operation not allowed on sorted list";
// The reason of a refusal where the system reports none: a device, a pipe or a socket where a
// file was expected.
inline constexpr std::string_view kNotRegularFile = "Not a regular file";
}  // namespace messages

// "Cannot open file "<name>". <reason>" and "Cannot create file "<name>". <reason>" for a
// file-system path (UTF-8), which the message shows in cp1256 like every other message text;
// the reason is the system's text for errnum.
std::string FileOpenMessage(std::string_view fileName, int errnum);
std::string FileCreateMessage(std::string_view fileName, int errnum);
// The same with a reason of the framework's own (such as messages::kNotRegularFile).
std::string FileOpenMessage(std::string_view fileName, std::string_view reason);
std::string FileCreateMessage(std::string_view fileName, std::string_view reason);
// "<what> (<name>: <reason>)", the detail of a failed read or write on a named file.
std::string FileErrorMessage(std::string_view what, std::string_view fileName, int errnum);

// Replaces the first "%d" (or "%s") of a fixed message with a value.
std::string FormatMessage(std::string_view pattern, long long value);
std::string FormatMessage(std::string_view pattern, std::string_view value);

}  // namespace kv
