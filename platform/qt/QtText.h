// Conversion between the system's code page 1256 strings and Qt's strings, at the edges only,
// and of the program's own UTF-8 texts (its Arabic captions and messages) into Qt's strings.
#pragma once

#include <QString>
#include <QUrl>
#include <string>
#include <string_view>

namespace kv {

QString ToQString(std::string_view cp1256);
std::string FromQString(const QString& text);  // unmappable characters become '?'
// A UTF-8 text (a caption written in the source) as a Qt string.
inline QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
// A file-system path or file name (bytes, UTF-8 as the file system here writes names) as it is
// shown; never a name to open the file by, which stays the bytes themselves.
inline QString FileNameText(std::string_view nativePath) { return Utf8(nativePath); }
// The local file a file URL names (a dropped file), as the file system's bytes: the URL's
// escapes give them back whether or not the name is UTF-8, where the URL's Unicode form would
// turn a byte that is not into a replacement character. Empty for a URL that names no local file.
std::string LocalFileName(const QUrl& url);

}  // namespace kv
