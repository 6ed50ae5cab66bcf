// The plain table of code page 1256 bidi classes, checked against Qt's character database.
#include <gtest/gtest.h>

#include <QChar>
#include <iterator>

#include "platform/Cp1256.h"

namespace kv {
namespace {

TEST(Cp1256Test, BidiClassesAreUnicodes) {
  // Qt's copy of the character database is the reference for the plain table.
  constexpr TBidiClass kFromQt[] = {TBidiClass::L,  TBidiClass::R,   TBidiClass::EN, TBidiClass::ES,
                                    TBidiClass::ET, TBidiClass::AN,  TBidiClass::CS, TBidiClass::B,
                                    TBidiClass::S,  TBidiClass::WS,  TBidiClass::ON, TBidiClass::L,
                                    TBidiClass::L,  TBidiClass::AL,  TBidiClass::R,  TBidiClass::R,
                                    TBidiClass::BN, TBidiClass::NSM, TBidiClass::BN};
  for (int b = 0; b < 256; ++b) {
    const QChar c(char16_t(Cp1256ToUnicode(static_cast<unsigned char>(b))));
    ASSERT_LT(size_t(c.direction()), std::size(kFromQt));
    EXPECT_EQ(Cp1256BidiClass(static_cast<unsigned char>(b)), kFromQt[c.direction()])
        << "byte " << b;
  }
}

}  // namespace
}  // namespace kv
