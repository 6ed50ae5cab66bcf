// Conversion between code page 1256 strings and Qt's strings.
#include "platform/qt/QtText.h"

#include <QList>

#include "platform/Cp1256.h"

namespace kv {

// Each byte becomes a UTF-32 code point first, and fromUcs4 then builds Qt's UTF-16 form from
// those.
QString ToQString(std::string_view cp1256) {
  std::u32string u = Cp1256ToUtf32(cp1256);
  return QString::fromUcs4(u.data(), static_cast<qsizetype>(u.size()));
}

std::string FromQString(const QString& text) {
  // toUcs4 joins surrogate pairs, so the converter sees whole code points.
  QList<uint> ucs = text.toUcs4();
  std::u32string u(ucs.begin(), ucs.end());
  return Utf32ToCp1256(u);
}

std::string LocalFileName(const QUrl& url) {
  if (!url.isLocalFile()) return {};
  return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

}  // namespace kv
