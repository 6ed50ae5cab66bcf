// The exception classes of the PNG picture and their fixed texts. Every failure of reading,
// decoding or writing a PNG image is one of these, raised through RaisePng.
#pragma once

#include <string>

#include "platform/Exceptions.h"

namespace kv::imaging {

// Each expansion declares one exception class that takes over all of Exception's constructors, so
// every class below is built the same way as Exception and a handler can catch one kind of failure
// by its class or all of them through Exception; the #undef keeps the macro inside this header.
#define KV_PNG_EXCEPTION(Name)    \
  class Name : public Exception { \
   public:                        \
    using Exception::Exception;   \
  };
KV_PNG_EXCEPTION(EPNGOutMemory)
KV_PNG_EXCEPTION(EPngError)
KV_PNG_EXCEPTION(EPngUnexpectedEnd)
KV_PNG_EXCEPTION(EPngInvalidCRC)
KV_PNG_EXCEPTION(EPngInvalidIHDR)
KV_PNG_EXCEPTION(EPNGMissingMultipleIDAT)
KV_PNG_EXCEPTION(EPNGZLIBError)
KV_PNG_EXCEPTION(EPNGInvalidPalette)
KV_PNG_EXCEPTION(EPNGInvalidFileHeader)
KV_PNG_EXCEPTION(EPNGIHDRNotFirst)
KV_PNG_EXCEPTION(EPNGSizeExceeds)
KV_PNG_EXCEPTION(EPNGUnknownCriticalChunk)
KV_PNG_EXCEPTION(EPNGUnknownCompression)
KV_PNG_EXCEPTION(EPNGUnknownInterlace)
KV_PNG_EXCEPTION(EPNGNoImageData)
KV_PNG_EXCEPTION(EPNGHeaderNotPresent)
KV_PNG_EXCEPTION(EPNGInvalidNewSize)
#undef KV_PNG_EXCEPTION

// The texts, as the program has always shown them (their spelling included).
namespace png_text {
// The texts are kept word for word so that the messages shown do not change.
inline constexpr const char* kInvalidFileHeader =
    "The file being readed is not a valid \"Portable Network Graphics\" image because it "
    "contains an invalid header. This file may be corruped, try obtaining it again.";
inline constexpr const char* kUnexpectedEnd =
    "This \"Portable Network Graphics\" image is invalid because the decoder found an "
    "unexpected end of the file.";
// The \r\n puts the chunk name on its own line of the message.
inline constexpr const char* kIHDRNotFirst =
    "This \"Portable Network Graphics\" image is not supported or it might be invalid.\r\n(IHDR "
    "chunk is not the first)";
inline constexpr const char* kUnknownCriticalChunk =
    "This \"Portable Network Graphics\" image contains an unknown critical part which could not "
    "be decoded.";
inline constexpr const char* kInvalidCRC =
    "This \"Portable Network Graphics\" image is not valid because it contains invalid pieces "
    "of data (crc error)";
inline constexpr const char* kInvalidIHDR =
    "The \"Portable Network Graphics\" image could not be loaded because one of its main piece "
    "of data (ihdr) might be corrupted";
// The 65535 in the text is only words; the code that raises this exception is what enforces any
// limit.
inline constexpr const char* kSizeExceeds =
    "This \"Portable Network Graphics\" image is not supported because either it's width or "
    "height exceeds the maximum size, which is 65535 pixels length.";
inline constexpr const char* kUnknownCompression =
    "This \"Portable Network Graphics\" image is encoded with an unknown compression scheme "
    "which could not be decoded.";
inline constexpr const char* kUnknownInterlace =
    "This \"Portable Network Graphics\" image uses an unknown interlace scheme which could not "
    "be decoded.";
inline constexpr const char* kNoImageData =
    "This \"Portable Network Graphics\" image contains no data.";
inline constexpr const char* kChunksNotCompatible = "The chunks must be compatible to be assigned.";
inline constexpr const char* kInvalidPalette =
    "The \"Portable Network Graphics\" image contains an invalid palette.";
inline constexpr const char* kMissingMultipleIDAT =
    "This \"Portable Network Graphics\" image is invalid because it has missing image parts.";
// The text ends in "Description: " with a trailing space, so that a detail can be appended
// straight after it.
inline constexpr const char* kZlibError =
    "Could not decompress the image because it contains invalid compressed data.\r\n "
    "Description: ";
// Shown for EPNGOutMemory; its wording does not name PNG, so the same text can serve any operation
// that runs out of resources.
inline constexpr const char* kOutMemory =
    "Some operation could not be performed because the system is out of resources. Close some "
    "windows and try again.";
inline constexpr const char* kHeaderNotPresent =
    "This operation is not valid because the current image contains no valid header.";
inline constexpr const char* kInvalidNewSize =
    "The new size provided for image resizing is invalid.";
inline constexpr const char* kNoSuchPaletteEntry = "There is no such palette entry.";
}  // namespace png_text

// The one place a PNG failure is raised.
template <class E>
[[noreturn]] void RaisePng(const std::string& text) {
  // E must be constructible from a std::string; since the function is [[noreturn]], a caller can
  // raise from a branch that would otherwise need a return value.
  throw E(text);
}

}  // namespace kv::imaging
