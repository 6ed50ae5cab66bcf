// Windows face names to installed families, and TFont to QFont.
#include "platform/qt/FontMap.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/Cp1256.h"

namespace kv {

namespace {

struct FontAlias {
  const char* windowsName;
  const char* families;  // comma-separated, first choice first
};

// Sans-serif faces go to Liberation Sans (metric-compatible with Arial, close to Tahoma), with
// Noto Sans Arabic behind it: Liberation has no Arabic letters, so Arabic runs take the Noto
// face, and DejaVu catches whatever both lack. Monospace faces keep a fixed cell.
constexpr const char* kSans = "Liberation Sans,Noto Sans Arabic,DejaVu Sans";
constexpr const char* kSerif = "Liberation Serif,Noto Naskh Arabic,DejaVu Serif";
constexpr const char* kMono = "Liberation Mono,DejaVu Sans Mono,Noto Sans Arabic";
constexpr const char* kTerminal = "DejaVu Sans Mono,Liberation Mono,Noto Sans Arabic";

constexpr std::array<FontAlias, 22> kAliases = {{
    {"Tahoma", kSans},
    {"MS Sans Serif", kSans},
    {"MS Shell Dlg", kSans},
    {"MS Shell Dlg 2", kSans},
    {"Microsoft Sans Serif", kSans},
    {"Arial", kSans},
    {"Helvetica", kSans},
    {"Verdana", "DejaVu Sans,Noto Sans Arabic"},
    {"Segoe UI", kSans},
    {"Times New Roman", kSerif},
    {"Times", kSerif},
    {"MS Serif", kSerif},
    {"Courier New", kMono},
    {"Courier", kMono},
    {"Consolas", kMono},
    {"Lucida Console", kTerminal},
    {"Terminal", kTerminal},
    {"Fixedsys", kTerminal},
    {"Simplified Arabic", "Noto Sans Arabic,DejaVu Sans"},
    {"Traditional Arabic", "Noto Naskh Arabic,DejaVu Serif"},
    {"Arabic Transparent", "Noto Sans Arabic,DejaVu Sans"},
    {"Simplified Arabic Fixed", "DejaVu Sans Mono,Noto Sans Arabic"},
}};

QStringList Split(const char* families) { return QString::fromLatin1(families).split(u','); }

}  // namespace

QStringList MapFontFamilies(std::string_view windowsName) {
  for (const FontAlias& a : kAliases)
    if (AsciiSameText(windowsName, a.windowsName)) return Split(a.families);
  const QString name = QString::fromLatin1(windowsName.data(), qsizetype(windowsName.size()));
  if (!name.isEmpty() && QFontDatabase::hasFamily(name)) {
    QStringList list{name};
    list << QStringLiteral("Noto Sans Arabic") << QStringLiteral("DejaVu Sans");
    return list;
  }
  return Split(kSans);
}

QFont ToQFont(const TFont& font) {
  QFont f;
  const QStringList families = MapFontFamilies(font.Name);
  f.setFamilies(families);
  f.setStyleHint(QFont::AnyStyle, QFont::PreferDefault);
  f.setBold((font.Style & fsBold) != 0);
  f.setItalic((font.Style & fsItalic) != 0);
  f.setUnderline((font.Style & fsUnderline) != 0);
  f.setStrikeOut((font.Style & fsStrikeOut) != 0);
  f.setKerning(false);
  int height = font.Height == 0 ? -11 : font.Height;
  if (height < 0) {
    f.setPixelSize(-height);
  } else {
    // A cell height: scale the em size so that ascent + descent come out at the cell.
    QFont probe = f;
    probe.setPixelSize(100);
    const QFontMetricsF m(probe);
    const double cell = m.ascent() + m.descent();
    f.setPixelSize(std::max(1, int(std::lround(height * 100.0 / (cell > 0 ? cell : 100.0)))));
  }
  return f;
}

}  // namespace kv
