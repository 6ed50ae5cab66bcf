// Message and hint tables of the language's errors. The texts are written here in UTF-8 and
// converted once to code page 1256, the encoding every text of the language is held in.
#include "lang/ErrorU.h"

#include <array>

#include "platform/Cp1256.h"

namespace kv::lang {
namespace {

// Builds the message table indexed by code number and a two-entry hint table on first use,
// converting each UTF-8 literal to code page 1256 once. Lookups return references into these
// static tables, or to one shared empty string for codes without text. FormatErrorMessage fills
// the first placeholder, and ErrorText joins a lookup with that formatting. Codes with no entry in
// the list, such as 56..98, get the empty strings that the array default-constructs.
constexpr int kTableSize = int(emCannotRun) + 1;  // codes 0..99

// Pairs a code with its text so that the list can skip codes; the skipped slots stay empty.
struct TEntry {
  TErrorCode code;
  const char* text;
};

const std::array<std::string, kTableSize>& Messages() {
  // A function-local static built by a lambda: the conversion runs once, on the first call, and
  // later calls reuse the table.
  static const std::array<std::string, kTableSize> table = [] {
    static constexpr TEntry kTexts[] = {
        {emFileNotFound, "اسم ملف غير موجود \"%s\""},
        {emNoIncludeName, "لا يوجد اسم ملف بعد تعليمة Include"},
        {emFileMissing, "الملف %s غير موجود"},
        {emProcRedefined, "الإجرائية \"%s\" معرفة مسبقاً"},
        {emNoOpenParen, "لا يوجود قوس مفتوح"},
        {emNoVarAfterComma, "لا يوجد متحول بعد الفاصلة"},
        {emNoCloseParen, "لا يوجد قوس مغلق"},
        {emNoMain, "لا يوجد بداية للبرنامج Main"},
        {emNoMainEnd, "لا يوجد نهاية للبرنامج End;"},
        {emProcUndefined, "لم يتم تعريف الإجراء \"%S\""},
        {emNoKeyFile, "تعذر العثور على الملف \"Key.bin\""},
        {emRepeatedPoint, "صيغة عددية غير صالحة, لا يجب تكرار الفاصلة ضمن العدد الواحد"},
        {emNoDigitAfterPoint, "لا يوجد عدد بعد الفاصلة"},
        {emPointInExponent, "صيغة عددية غير صالحة, القوة يجب أن تكون رقم صحيح"},
        {emUnclosedString, "سلسلة نصية غير مغلقة"},
        {emNoEqualSign, "لا يوجد اشارة ="},
        {emUnknownVariable, "متحول غير معروف"},
        {emNoAssignment, "تعبير خاطئ, لا يوجد اشارة اسناد := أو تبديل :=:"},
        {emNoSemicolon, "لا يوجد فاصلة منقوطة"},
        {emNoThen, "لا يوجد Then بعد الشرط"},
        {emNoEndIf, "لا يوجد EndIf"},
        {emNoDo, "لا يوجد Do بعد الشرط"},
        {emNoEndWhile, "لا يوجد EndWhile"},
        {emUnexpected, "مقترح وجود تعليمة, لا يجب وجود %S"},
        {emNoComma, "لا يوجد فاصلة"},
        {emNotOperand, "لا يطبق النفي إلا على المتحولات المنطقية و الصحيحة"},
        {emNoAddOperand, "لا يوجد قيمة صحيحية أو حقيقية أو نصية"},
        {emNoString, "لا يوجد قيمة نصية"},
        {emNoInteger, "لا يوجد قيمة صحيحة"},
        {emFileDamaged, "الملف \"%S\" معطوب"},
        {emBadExponent, "صيغة عديدة غير صالحة, خطأ في الرفع للقوة"},
        {emBadExpression, "تعبير خاطئ"},
        {emNoNumber, "لا يوجد قيمة صحيحة أو حقيقية"},
        {emDivisionByZero, "لا يمكن القسمة على صفر"},
        {emNoBoolean, "لا يوجد قيمة منطقية"},
        {emNoBooleanOrInteger, "لا يوجد قيمة منطقية أو صحيحة"},
        {emSeriousError, "حدث خطأ جسيم: %s"},
        {emNoResult, "لم يتم ارجاع قيمة"},
        {emBadReal, "رقم حقيقي خاطئ"},
        {emBadInteger, "رقم صحيح خاطئ"},
        {emArgumentCount, "عدد الوسائط الممرر للتابع مخالف لتعريفه"},
        {emBadArguments, "خطأ في الوسائط الممررة"},
        {emTextAfterEnd, "لا يجب كتابة أي تعليمة بعد End;"},
        {emCannotHappen, "خطأ لن يحدث"},
        {emNoCallEnd, "لا يوجد فاصلة منقوطة أو قوس مفتوح بعد استدعاء الإجراء"},
        {emBadProcName, "اسم إجراء غير صالح"},
        {emBadCondition, "خطأ في بنية الشرط"},
        {emBadExpressionStructure, "خطأ في بنية التعبير"},
        {emNotAnInteger, "لا يمكن تحويل القيمة النصية \"%s\" إلى قيمة صحيحة"},
        {emNotAReal, "لا يمكن تحويل القيمة النصية \"%s\" إلى قيمة حقيقية"},
        {emOutsideUnitRange, "يجب أن تكون القيمة بين -1 و +1"},
        {emNotPositive, "يجب أن تكون القيمة أكبر من الصفر"},
        {emBreakOutsideLoop, "لا يجب وجود التعليمة \"Break\" إلا في جسم حلقة"},
        {emNoSuchJoint, "رقم مفصل غير موجود, قم بإدخال أرقام بين 0-4"},
        {emGripRange, "يجب كتابة رقم بين 0-100"},
        {emTraceClearRead, ""},
        {emCannotRun, "تعذر تنفيذ البرنامج لوجود الأخطاء فيه"},
    };
    std::array<std::string, kTableSize> t;
    // Indexed by the code's number, so each listed code must be below kTableSize; the order of the
    // list does not matter.
    for (const TEntry& e : kTexts) t[size_t(e.code)] = kv::Utf8ToCp1256(e.text);
    return t;
  }();
  return table;
}

const std::array<std::string, 2>& Hints() {
  // Slot i holds the hint for code i, which is why ErrorHint indexes it by the code itself (0 or
  // 1).
  static const std::array<std::string, 2> table = {
      kv::Utf8ToCp1256("تأكد من  أن الملف موجود على القرص"),
      kv::Utf8ToCp1256(
          "اكتب اسم الملف دون مسار إذا كان ضمن نفس المجلد للملف الحالي أو إكتب المسار كاملاً"),
  };
  return table;
}

// A stable empty string, so that missing texts and hints can still be returned by reference.
const std::string& Empty() {
  static const std::string empty;
  return empty;
}

}  // namespace

const std::string& ErrorMessage(TErrorCode code) {
  const int number = int(code);
  // Guards casts of numbers outside 0..99: for example, TErrorCode(120) gives the empty string
  // instead of reading past the table.
  if (number < 0 || number >= kTableSize) return Empty();
  return Messages()[size_t(number)];
}

const std::string& ErrorHint(TErrorCode code) {
  // Only codes 0 and 1 have hints; every other code gives the empty string.
  if (code == emFileNotFound || code == emNoIncludeName) return Hints()[size_t(code)];
  return Empty();
}

std::string FormatErrorMessage(std::string_view message, std::string_view arg) {
  // Stopping at size - 1 keeps message[i + 1] in range, so a trailing lone '%' is copied as
  // written. Only the first placeholder is replaced: "a %s b %s" with "x" gives "a x b %s".
  for (size_t i = 0; i + 1 < message.size(); ++i) {
    if (message[i] == '%' && (message[i + 1] == 's' || message[i + 1] == 'S')) {
      std::string out;
      out.reserve(message.size() + arg.size());
      out.append(message.substr(0, i)).append(arg).append(message.substr(i + 2));
      return out;
    }
  }
  // With no placeholder the message is returned unchanged and arg is ignored.
  return std::string(message);
}

std::string ErrorText(TErrorCode code, std::string_view arg) {
  // With the default empty arg, the placeholder is simply removed from the text.
  return FormatErrorMessage(ErrorMessage(code), arg);
}

}  // namespace kv::lang
