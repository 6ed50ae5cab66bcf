// The one place where Windows face names (platform/Font.h) become installed font families.
//
// The system's forms and controls name fonts such as "Tahoma", "MS Sans Serif" or "Courier New".
// None of them is installed here; each is mapped explicitly to metric-compatible or close
// families, with an Arabic family behind it so that Arabic text is shaped with a proper face.
#pragma once

#include <QFont>
#include <QStringList>
#include <string>
#include <string_view>

#include "platform/Font.h"
#include "platform/qt/Colors.h"

namespace kv {

// The installed families that stand for a Windows face name, first choice first; the
// list always ends with families that cover Arabic. Unknown names that are installed are used
// as they are; other unknown names fall back to the sans-serif mapping.
QStringList MapFontFamilies(std::string_view windowsName);

// The QFont of a description: mapped families, pixel size from Height, style bits. Colour and
// orientation are the painter's business and are not part of the QFont.
QFont ToQFont(const TFont& font);

}  // namespace kv
