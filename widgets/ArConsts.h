// The Arabic texts of the message dialogs (UTF-8 here; cp1256 where the system keeps them as
// 8-bit text). The order of each table follows the dialog types and buttons of ArDialogs.h.
#pragma once

#include <array>
#include <string_view>

namespace kv::widgets {

// Captions by dialog type: warning, error, information, confirmation.
inline constexpr std::array<std::string_view, 4> kArDialogCaptions = {"تحذير. ", "خطأ", "معلومات",
                                                                      "تأكيد"};

// Button captions by button ('&' marks the access key): Yes, No, OK, Cancel, Abort, Retry,
// Ignore, All, No to all, Yes to all, Help.
inline constexpr std::array<std::string_view, 11> kArButtonCaptions = {
    "نعم&",   "&لا",   "&موافق",  "إل&غاء الأمر", "إي&قاف", "إ&عادة",
    "تجا&هل", "ال&كل", "لا للكل", "نعم للكل",     "م&ساعدة"};

inline constexpr std::string_view kArClipboardError = "لا يمكن فتح الحافظة";

}  // namespace kv::widgets
