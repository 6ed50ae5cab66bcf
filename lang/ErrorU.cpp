// Message and hint tables of the language's errors. The texts are written here in UTF-8 and
// converted once to code page 1256, the encoding every text of the language is held in.
#include "lang/ErrorU.h"

#include <array>

#include "platform/Cp1256.h"

namespace kv {
namespace {

constexpr int kTableSize = 100;  // codes 0..99

struct TEntry {
  int code;
  const char* text;
};

const std::array<std::string, kTableSize>& Messages() {
  static const std::array<std::string, kTableSize> table = [] {
    static constexpr TEntry kTexts[] = {
      {0, "اسم ملف غير موجود \"%s\""},
      {1, "لا يوجد اسم ملف بعد تعليمة Include"},
      {2, "الملف %s غير موجود"},
      {3, "الإجرائية \"%s\" معرفة مسبقاً"},
      {4, "لا يوجود قوس مفتوح"},
      {5, "لا يوجد متحول بعد الفاصلة"},
      {6, "لا يوجد قوس مغلق"},
      {7, "لا يوجد بداية للبرنامج Main"},
      {8, "لا يوجد نهاية للبرنامج End;"},
      {9, "لم يتم تعريف الإجراء \"%S\""},
      {10, "تعذر العثور على الملف \"Key.bin\""},
      {11, "صيغة عددية غير صالحة, لا يجب تكرار الفاصلة ضمن العدد الواحد"},
      {12, "لا يوجد عدد بعد الفاصلة"},
      {13, "صيغة عددية غير صالحة, القوة يجب أن تكون رقم صحيح"},
      {14, "سلسلة نصية غير مغلقة"},
      {15, "لا يوجد اشارة ="},
      {16, "متحول غير معروف"},
      {17, "تعبير خاطئ, لا يوجد اشارة اسناد := أو تبديل :=:"},
      {18, "لا يوجد فاصلة منقوطة"},
      {19, "لا يوجد Then بعد الشرط"},
      {20, "لا يوجد EndIf"},
      {21, "لا يوجد Do بعد الشرط"},
      {22, "لا يوجد EndWhile"},
      {23, "مقترح وجود تعليمة, لا يجب وجود %S"},
      {24, "لا يوجد فاصلة"},
      {25, "لا يطبق النفي إلا على المتحولات المنطقية و الصحيحة"},
      {26, "لا يوجد قيمة صحيحية أو حقيقية أو نصية"},
      {27, "لا يوجد قيمة نصية"},
      {28, "لا يوجد قيمة صحيحة"},
      {29, "الملف \"%S\" معطوب"},
      {30, "صيغة عديدة غير صالحة, خطأ في الرفع للقوة"},
      {31, "تعبير خاطئ"},
      {32, "لا يوجد قيمة صحيحة أو حقيقية"},
      {33, "لا يمكن القسمة على صفر"},
      {34, "لا يوجد قيمة منطقية"},
      {35, "لا يوجد قيمة منطقية أو صحيحة"},
      {36, "حدث خطأ جسيم: %s"},
      {37, "لم يتم ارجاع قيمة"},
      {38, "رقم حقيقي خاطئ"},
      {39, "رقم صحيح خاطئ"},
      {40, "عدد الوسائط الممرر للتابع مخالف لتعريفه"},
      {41, "خطأ في الوسائط الممررة"},
      {42, "لا يجب كتابة أي تعليمة بعد End;"},
      {43, "خطأ لن يحدث"},
      {44, "لا يوجد فاصلة منقوطة أو قوس مفتوح بعد استدعاء الإجراء"},
      {45, "اسم إجراء غير صالح"},
      {46, "خطأ في بنية الشرط"},
      {47, "خطأ في بنية التعبير"},
      {48, "لا يمكن تحويل القيمة النصية \"%s\" إلى قيمة صحيحة"},
      {49, "لا يمكن تحويل القيمة النصية \"%s\" إلى قيمة حقيقية"},
      {50, "يجب أن تكون القيمة بين -1 و +1"},
      {51, "يجب أن تكون القيمة أكبر من الصفر"},
      {52, "لا يجب وجود التعليمة \"Break\" إلا في جسم حلقة"},
      {53, "رقم مفصل غير موجود, قم بإدخال أرقام بين 0-4"},
      {54, "يجب كتابة رقم بين 0-100"},
      {55, ""},
      {99, "تعذر تنفيذ البرنامج لوجود الأخطاء فيه"},
    };
    std::array<std::string, kTableSize> t;
    for (const TEntry& e : kTexts) t[e.code] = kv::Utf8ToCp1256(e.text);
    return t;
  }();
  return table;
}

const std::array<std::string, 2>& Hints() {
  static const std::array<std::string, 2> table = {
      kv::Utf8ToCp1256("تأكد من  أن الملف موجود على القرص"),
      kv::Utf8ToCp1256(
          "اكتب اسم الملف دون مسار إذا كان ضمن نفس المجلد للملف الحالي أو إكتب المسار كاملاً"),
  };
  return table;
}

const std::string& Empty() {
  static const std::string empty;
  return empty;
}

}  // namespace

const std::string& ErrorMessage(int code) {
  if (code < 0 || code >= kTableSize) return Empty();
  return Messages()[code];
}

const std::string& ErrorHint(int code) {
  if (code == 0 || code == 1) return Hints()[code];
  return Empty();
}

std::string FormatErrorMessage(std::string_view message, std::string_view arg) {
  for (size_t i = 0; i + 1 < message.size(); ++i) {
    if (message[i] == '%' && (message[i + 1] == 's' || message[i + 1] == 'S')) {
      std::string out;
      out.reserve(message.size() + arg.size());
      out.append(message.substr(0, i)).append(arg).append(message.substr(i + 2));
      return out;
    }
  }
  return std::string(message);
}

std::string ErrorText(TErrorCode code, std::string_view arg) {
  return FormatErrorMessage(ErrorMessage(code), arg);
}

}  // namespace kv
