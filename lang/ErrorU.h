// The language's numbered errors: the message and hint tables (code page 1256 text), the
// formatting of a message and the record handed to the host. Who reports which code with
// which kind is decided where the error is found.
#pragma once

#include <string>
#include <string_view>

namespace kv::lang {

// The kind of a report; the host shows its own text for each. Scoped, so that a report cannot
// be made with a bare number; int(kind) is the number of the kind (0..3).
enum class TErrorKind : int { ekSyntax = 0, ekGrammar = 1, ekSystem = 2, ekRunTime = 3 };
using enum TErrorKind;

// Message codes (the numbers the learner sees). Codes 2, 15 and 43 have texts but no path of
// the language reports them; 16 is reported for an exchange without a partner variable.
enum class TErrorCode : int {
  emFileNotFound = 0,  // fmt: path or name as written
  emNoIncludeName = 1,
  emFileMissing = 2,
  emProcRedefined = 3,  // fmt: name
  emNoOpenParen = 4,
  emNoVarAfterComma = 5,
  emNoCloseParen = 6,
  emNoMain = 7,
  emNoMainEnd = 8,
  emProcUndefined = 9,  // fmt: name
  emNoKeyFile = 10,
  emRepeatedPoint = 11,
  emNoDigitAfterPoint = 12,
  emPointInExponent = 13,
  emUnclosedString = 14,
  emNoEqualSign = 15,
  emUnknownVariable = 16,
  emNoAssignment = 17,
  emNoSemicolon = 18,
  emNoThen = 19,
  emNoEndIf = 20,
  emNoDo = 21,
  emNoEndWhile = 22,
  emUnexpected = 23,  // fmt: token text
  emNoComma = 24,
  emNotOperand = 25,
  emNoAddOperand = 26,
  emNoString = 27,
  emNoInteger = 28,
  emFileDamaged = 29,  // fmt: path
  emBadExponent = 30,
  emBadExpression = 31,
  emNoNumber = 32,
  emDivisionByZero = 33,
  emNoBoolean = 34,
  emNoBooleanOrInteger = 35,
  emSeriousError = 36,  // fmt: failure text
  emNoResult = 37,
  emBadReal = 38,
  emBadInteger = 39,
  emArgumentCount = 40,
  emBadArguments = 41,
  emTextAfterEnd = 42,
  emCannotHappen = 43,
  emNoCallEnd = 44,
  emBadProcName = 45,
  emBadCondition = 46,
  emBadExpressionStructure = 47,
  emNotAnInteger = 48,  // fmt: text
  emNotAReal = 49,      // fmt: text
  emOutsideUnitRange = 50,
  emNotPositive = 51,
  emBreakOutsideLoop = 52,
  emNoSuchJoint = 53,
  emGripRange = 54,
  emTraceClearRead = 55,
  emCannotRun = 99,
};
using enum TErrorCode;

// The message of a code in code page 1256; empty for codes without a text (55..98 and any
// number outside the table).
const std::string& ErrorMessage(TErrorCode code);
// The hint of a code in code page 1256; empty for every code but 0 and 1.
const std::string& ErrorHint(TErrorCode code);
// Replaces the first "%s" or "%S" of message with arg (both are the one placeholder).
std::string FormatErrorMessage(std::string_view message, std::string_view arg);
// ErrorMessage(code) formatted with arg.
std::string ErrorText(TErrorCode code, std::string_view arg = {});

// One report as the host receives it, in the order of the error callback's arguments.
struct TErrorRecord {
  TErrorCode Code = emFileNotFound;
  TErrorKind Kind = ekSyntax;
  int Column = 0;
  int Line = 0;
  std::string Message;   // formatted, cp1256
  std::string Hint;      // cp1256
  std::string FileName;  // full path of the file on top of the open-file stack, cp1256
};

}  // namespace kv::lang
