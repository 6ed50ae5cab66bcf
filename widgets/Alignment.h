// The horizontal alignment of a caption in its control, shared by every control that has one.
#pragma once

#include <cstdint>

namespace kv::widgets {

enum TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };

}  // namespace kv::widgets
