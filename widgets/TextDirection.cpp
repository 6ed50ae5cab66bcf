// Direction isolation with the Unicode isolate marks, which the bidirectional layout honours
// where direction attributes of the text's markup do not reach.
#include "widgets/TextDirection.h"

namespace kv::widgets {

namespace {

constexpr char16_t kLeftToRightIsolate = 0x2066;
constexpr char16_t kFirstStrongIsolate = 0x2068;
constexpr char16_t kPopDirectionalIsolate = 0x2069;

}  // namespace

QString IsolateLeftToRight(const QString& text) {
  return QChar(kLeftToRightIsolate) + text + QChar(kPopDirectionalIsolate);
}

QString IsolateFirstStrong(const QString& text) {
  return QChar(kFirstStrongIsolate) + text + QChar(kPopDirectionalIsolate);
}

}  // namespace kv::widgets
