// The error tables: every code's text in code page 1256, the hints, and the formatting.
#include <gtest/gtest.h>

#include "lang/ErrorU.h"
#include "platform/Cp1256.h"

namespace kv::lang {
namespace {

std::string Utf8(TErrorCode code) { return Cp1256ToUtf8(ErrorMessage(code)); }

TEST(ErrorUTest, EveryReportedCodeHasItsText) {
  for (int code = 0; code <= 54; ++code) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(ErrorMessage(TErrorCode(code)).empty());
    // Every character of the texts exists in the code page: the conversion lost nothing.
    EXPECT_EQ(ErrorMessage(TErrorCode(code)).find('?'), std::string::npos);
  }
  for (int code = 55; code <= 98; ++code) EXPECT_EQ(ErrorMessage(TErrorCode(code)), "") << code;
  // A number outside the table has no text (the table is keyed by the numbers the learner sees).
  for (int code : {-1, 100, 255}) EXPECT_EQ(ErrorMessage(TErrorCode(code)), "") << code;
  EXPECT_EQ(int(emCannotRun), 99);
  EXPECT_EQ(int(emGripRange), 54);
}

TEST(ErrorUTest, TextsAreTheSystemsOwn) {
  EXPECT_EQ(Utf8(emFileNotFound), "اسم ملف غير موجود \"%s\"");
  EXPECT_EQ(Utf8(emProcRedefined), "الإجرائية \"%s\" معرفة مسبقاً");
  EXPECT_EQ(Utf8(emNoKeyFile), "تعذر العثور على الملف \"Key.bin\"");
  EXPECT_EQ(Utf8(emRepeatedPoint), "صيغة عددية غير صالحة, لا يجب تكرار الفاصلة ضمن العدد الواحد");
  EXPECT_EQ(Utf8(emNoAssignment), "تعبير خاطئ, لا يوجد اشارة اسناد := أو تبديل :=:");
  EXPECT_EQ(Utf8(emBadExponent), "صيغة عديدة غير صالحة, خطأ في الرفع للقوة");
  EXPECT_EQ(Utf8(emOutsideUnitRange), "يجب أن تكون القيمة بين -1 و +1");
  EXPECT_EQ(Utf8(emCannotRun), "تعذر تنفيذ البرنامج لوجود الأخطاء فيه");
  // Stored as single bytes: "Key.bin" sits between cp1256 letters.
  EXPECT_NE(ErrorMessage(emNoKeyFile).find("\"Key.bin\""), std::string::npos);
  EXPECT_EQ(ErrorMessage(emNoKeyFile).size(), Cp1256ToUtf32(ErrorMessage(emNoKeyFile)).size());
  // The bytes themselves, for texts with hamza forms, taa marbuta and tanween.
  EXPECT_EQ(ErrorMessage(emProcRedefined),
            "\xC7\xE1\xC5\xCC\xD1\xC7\xC6\xED\xC9 \"%s\" \xE3\xDA\xD1\xDD\xC9 "
            "\xE3\xD3\xC8\xDE\xC7\xF0");
  EXPECT_EQ(ErrorMessage(emBreakOutsideLoop),
            "\xE1\xC7 \xED\xCC\xC8 \xE6\xCC\xE6\xCF \xC7\xE1\xCA\xDA\xE1\xED\xE3\xC9 "
            "\"Break\" \xC5\xE1\xC7 \xDD\xED \xCC\xD3\xE3 \xCD\xE1\xDE\xC9");
}

TEST(ErrorUTest, HintsOnlyForTheFileCodes) {
  EXPECT_EQ(Cp1256ToUtf8(ErrorHint(emFileNotFound)), "تأكد من  أن الملف موجود على القرص");
  EXPECT_EQ(Cp1256ToUtf8(ErrorHint(emNoIncludeName)),
            "اكتب اسم الملف دون مسار إذا كان ضمن نفس المجلد للملف الحالي أو إكتب المسار كاملاً");
  for (int code : {2, 10, 29, 55, 99, -1, 300}) EXPECT_EQ(ErrorHint(TErrorCode(code)), "") << code;
}

TEST(ErrorUTest, FormattingFillsEitherPlaceholder) {
  EXPECT_EQ(Cp1256ToUtf8(ErrorText(emFileNotFound, "a.kvr")), "اسم ملف غير موجود \"a.kvr\"");
  EXPECT_EQ(Cp1256ToUtf8(ErrorText(emProcUndefined, "P")), "لم يتم تعريف الإجراء \"P\"");
  EXPECT_EQ(Cp1256ToUtf8(ErrorText(emSeriousError, "")), "حدث خطأ جسيم: ");
  EXPECT_EQ(Cp1256ToUtf8(ErrorText(emUnexpected, "\"WHILE\"")),
            "مقترح وجود تعليمة, لا يجب وجود \"WHILE\"");
  // The argument is inserted as it stands, placeholders in it included.
  EXPECT_EQ(FormatErrorMessage("<%s>", "%s"), "<%s>");
  EXPECT_EQ(FormatErrorMessage("no placeholder", "x"), "no placeholder");
  EXPECT_EQ(FormatErrorMessage("100%", "x"), "100%");
  EXPECT_EQ(ErrorText(emTraceClearRead, "x"), "");
}

}  // namespace
}  // namespace kv::lang
