// Auto-correction on the plain editor model: the beep of a correction is sounded by the bound
// editor's window unless a beep of its own is given.
#include <gtest/gtest.h>

#include "editor/CodeAutoCorrect.h"
#include "editor/tests/CodeEditFixture.h"

namespace kv::editor::test {
namespace {

using AutoCorrectModelTest = TEditFixture;

TEST_F(AutoCorrectModelTest, TheCorrectionsBeepIsTheWindowsUnlessReplaced) {
  TCodeAutoCorrect correct;
  correct.SetMaintainCase(false);
  correct.ReplaceItems().SetText("?e,End\r\n");
  correct.SetEditor(&edit);
  const auto typeWordAndSpace = [&] {
    edit.ClearAll();
    for (char c : std::string("?e")) {
      char key = c;
      edit.KeyPress(key);
    }
    TVirtualKey space = VK_SPACE;
    edit.KeyDown(space, ssNone);
  };
  typeWordAndSpace();
  EXPECT_EQ(edit.LineText(1), "End");
  EXPECT_EQ(host.beeps, 1);

  int own = 0;
  correct.SetDefaultBeep([&] { ++own; });
  typeWordAndSpace();
  EXPECT_EQ(edit.LineText(1), "End");
  EXPECT_EQ(own, 1);
  EXPECT_EQ(host.beeps, 1);

  correct.SetDefaultBeep(nullptr);
  correct.SetBeepOnAutoCorrect(false);
  typeWordAndSpace();
  EXPECT_EQ(host.beeps, 1);
}

}  // namespace
}  // namespace kv::editor::test
