// Conversion between the system's code page 1256 strings and Qt's strings, at the edges only.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace kv {

QString ToQString(std::string_view cp1256);
std::string FromQString(const QString& text);  // unmappable characters become '?'

}  // namespace kv
