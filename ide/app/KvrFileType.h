// The program's own file type, as the program registers it for the user at every start and as
// an installation registers it for every user: one set of names for both.
#pragma once

#include <string_view>

namespace kv::ide {

inline constexpr std::string_view kKvrExtension = "Kvr";
inline constexpr std::string_view kKvrDescription = "3D Kinovar File";
inline constexpr std::string_view kKvrOpenVerb = "فتح";
// The files take the document icon (any index but 0); the program's "%1" is the file's path.
inline constexpr int kKvrIconIndex = 1;
inline constexpr std::string_view kKvrParam = "%1";

}  // namespace kv::ide
