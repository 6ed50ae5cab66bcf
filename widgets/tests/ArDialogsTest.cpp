// The Arabic message dialogs: texts, icons, button order and results, default and Esc, the
// computed geometry, the clipboard text and the positioned modal call.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Cp1256.h"
#include "widgets/ArConsts.h"
#include "widgets/ArDialogs.h"
#include "widgets/tests/FailureShot.h"

namespace kv::widgets {
namespace {

// Builds Arabic message dialogs from UTF-8 text passed through Utf8ToCp1256 into
// CreateArMessageDialog, and checks their title, message and icon labels, the left-to-right order
// of the buttons, the default and cancel buttons, the answers to clicks, keys and closing, the
// wrapped geometry, the copied form text and the two modal entry points. Make hands each form to a
// unique_ptr, so every case's dialog is destroyed when its scope ends. Key sends a synthetic key
// press straight to one widget, so what happens depends on the widget chosen. The modal tests
// queue a zero-delay timer before calling ArMessageDlg, so the lambda runs inside the dialog's own
// event loop and answers it. Without the timer the call would block. U turns the expected UTF-8
// literals into QStrings for comparison.
QString U(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

std::unique_ptr<TMessageForm> Make(std::string_view utf8, TMsgDlgType type, TMsgDlgButtons b) {
  return std::unique_ptr<TMessageForm>(CreateArMessageDialog(Utf8ToCp1256(utf8), type, b));
}

void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent e(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(w, &e);
}

TEST(ArDialogsTest, CaptionsAndIconsByType) {
  struct Case {
    TMsgDlgType type;
    const char* caption;
    bool icon;
  };
  // mtCustom takes its title from the application display name, so this must be set before the
  // forms are made.
  QApplication::setApplicationDisplayName(QStringLiteral("Robot"));
  const Case cases[] = {{mtWarning, "تحذير. ", true},
                        {mtError, "خطأ", true},
                        {mtInformation, "معلومات", true},
                        {mtConfirmation, "تأكيد", true},
                        {mtCustom, "Robot", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    auto form = Make("رسالة", c.type, Btn(mbOK));
    EXPECT_EQ(form->windowTitle(), U(c.caption));
    EXPECT_EQ(form->Message()->text(), U("رسالة"));
    EXPECT_EQ(form->Message()->objectName(), "Message");
    EXPECT_EQ(form->layoutDirection(), Qt::RightToLeft);
    // Only mtCustom has no icon; the other four types each show a 32×32 image label.
    EXPECT_EQ(form->Image() != nullptr, c.icon);
    if (c.icon) {
      EXPECT_EQ(form->Image()->objectName(), "Image");
      // The icon sits on the right, 50 pixels in from the outer edge of the framed window.
      EXPECT_EQ(form->Image()->geometry(),
                QRect(form->width() + 6 - 50, form->Image()->y(), 32, 32));
      EXPECT_GT(form->Image()->x(), form->Message()->x());
      const QImage icon = form->Image()->pixmap().toImage();
      // A pixel inside the 32×32 icon must have some opacity, so a real pixmap was drawn and not
      // an empty one.
      EXPECT_GT(qAlpha(icon.pixel(16, 20)), 0);
    }
  }
}

TEST(ArDialogsTest, YesNoCancelRunRightToLeftWithYesDefaultAndCancelOnEsc) {
  auto form = Make("هل تريد حفظ التغييرات؟", mtConfirmation, mbYesNoCancel);
  // Buttons() is in left-to-right screen order, which the x comparisons below confirm: Cancel
  // leftmost, Yes rightmost.
  const auto& b = form->Buttons();
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0]->objectName(), "Cancel");
  EXPECT_EQ(b[1]->objectName(), "No");
  EXPECT_EQ(b[2]->objectName(), "Yes");
  EXPECT_LT(b[0]->x(), b[1]->x());
  EXPECT_LT(b[1]->x(), b[2]->x());  // Yes rightmost
  EXPECT_EQ(b[2]->text(), U("نعم&"));
  EXPECT_EQ(b[0]->text(), U("إل&غاء الأمر"));
  // Yes is both the form's default button and QPushButton-default, so Return on the form answers
  // Yes.
  EXPECT_EQ(form->DefaultButton(), b[2]);
  EXPECT_TRUE(b[2]->isDefault());
  EXPECT_EQ(form->CancelButton(), b[0]);
  // The row is centred.
  const int left = b[0]->x(), right = form->width() - (b[2]->x() + b[2]->width());
  // Centring is allowed one pixel of slack, for an odd leftover pixel.
  EXPECT_LE(std::abs(left - right), 1);
  form->show();
  const QImage shot = form->grab().toImage();
  const test::TFailureShot kept(shot.scaled(shot.size() * 2), "widgets_ar_dialog_x2.png");
  // Escape sent to the form triggers the cancel button, which sets mrCancel and hides the form.
  Key(form.get(), Qt::Key_Escape);
  EXPECT_EQ(form->result(), mrCancel);
  EXPECT_FALSE(form->isVisible());
}

TEST(ArDialogsTest, ButtonResultsAndEscRules) {
  struct Case {
    TMsgDlgButtons set;
    const char* defaultName;
    int escResult;
  };
  // AbortRetryIgnore has no cancel button, so Esc leaves the result at mrNone and the form stays
  // visible. A lone OK doubles as the cancel button and answers mrOk.
  const Case cases[] = {{Btn(mbOK), "OK", mrOk},
                        {mbYesNo, "Yes", mrNo},
                        {mbOKCancel, "OK", mrCancel},
                        {mbAbortRetryIgnore, "Retry", mrNone}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.defaultName);
    auto form = Make("x", mtWarning, c.set);
    ASSERT_TRUE(form->DefaultButton());
    EXPECT_EQ(form->DefaultButton()->objectName(), c.defaultName);
    form->show();
    Key(form.get(), Qt::Key_Escape);
    EXPECT_EQ(form->result(), c.escResult);
    EXPECT_EQ(form->isVisible(), c.escResult == mrNone);  // no cancel button: Esc does nothing
  }
  const std::pair<TMsgDlgBtn, int> results[] = {{mbYes, mrYes},         {mbNo, mrNo},
                                                {mbOK, mrOk},           {mbCancel, mrCancel},
                                                {mbAbort, mrAbort},     {mbRetry, mrRetry},
                                                {mbIgnore, mrIgnore},   {mbAll, mrAll},
                                                {mbNoToAll, mrNoToAll}, {mbYesToAll, mrYesToAll}};
  // 0x7FF sets eleven bits, one per button kind, so all eleven buttons appear, with Help leftmost.
  auto all = Make("x", mtInformation, 0x7FF);
  EXPECT_EQ(all->Buttons().size(), 11u);
  EXPECT_EQ(all->Buttons().front()->objectName(), "Help");
  for (const auto& [button, result] : results) {
    // Help is added to each set so that there are two buttons. Help sorts to the front, so back()
    // is always the button under test.
    auto form = Make("x", mtInformation, Btn(button) | Btn(mbHelp));
    form->show();
    form->Buttons().back()->click();
    EXPECT_EQ(form->result(), result) << button;
    EXPECT_FALSE(form->isVisible());
  }
  auto help = Make("x", mtInformation, Btn(mbHelp) | Btn(mbOK));
  help->show();
  help->Buttons().front()->click();  // Help has no modal result
  EXPECT_TRUE(help->isVisible());
  // Closing the window answers mrCancel whatever the buttons, as any modal form does.
  for (TMsgDlgButtons set : {mbYesNo, Btn(mbOK), mbAbortRetryIgnore}) {
    SCOPED_TRACE(set);
    auto form = Make("x", mtConfirmation, set);
    form->show();
    form->close();
    EXPECT_EQ(form->result(), mrCancel);
    EXPECT_FALSE(form->isVisible());
  }
}

// Sixty repeats make a message far wider than the screen, so it must wrap.
TEST(ArDialogsTest, LongMessageWrapsAtHalfTheScreen) {
  std::string longText;
  for (int i = 0; i < 60; ++i) longText += "كلمة طويلة ";
  auto form = Make(longText, mtWarning, Btn(mbOK));
  const int half = QGuiApplication::primaryScreen()->geometry().width() / 2;
  EXPECT_LE(form->Message()->width(), half);
  // Taller than two font lines proves the label wrapped onto several lines.
  EXPECT_GT(form->Message()->height(), 2 * form->fontMetrics().height());
  // The form may be at most half the screen for the text, plus the 32-pixel icon, plus 100 pixels
  // for the rest.
  EXPECT_LE(form->width(), half + 32 + 100);
  // Icon and message do not overlap; the message ends left of the icon.
  EXPECT_LE(form->Message()->geometry().right(), form->Image()->x());
  auto shortForm = Make("نعم", mtWarning, mbYesNoCancel);
  // A one-word message with three buttons stays narrower than half the screen, so the width comes
  // from the buttons.
  EXPECT_LT(shortForm->width(), half);  // buttons decide the width here
}

TEST(ArDialogsTest, CtrlCCopiesTheFormText) {
  auto form = Make("لم يتم العثور على النص", mtInformation, mbYesNo);
  // Separator of 27 dashes and CRLF. The expected text is: separator, caption, separator, message,
  // separator, then each button caption without its ampersand followed by three spaces, then a
  // closing separator.
  const QString line = QString(27, u'-') + "\r\n";
  const QString want = line + U("معلومات") + "\r\n" + line + U("لم يتم العثور على النص") + "\r\n" +
                       line + U("لا   نعم   ") + "\r\n" + line;
  EXPECT_EQ(form->FormText(), want);
  QGuiApplication::clipboard()->clear();
  // Ctrl+C sent to the form puts the same FormText on the clipboard.
  Key(form.get(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), want);
  EXPECT_EQ(U(kArClipboardError), U("لا يمكن فتح الحافظة"));
}

TEST(ArDialogsTest, ModalCallsPlaceAndAnswer) {
  QPoint seen;
  QPoint centred;
  {
    // The probe records where an unpositioned dialog lands. Its scope ends before the modal call,
    // so only one dialog is open then.
    auto probe = Make("x", mtWarning, Btn(mbOK));
    centred = probe->pos();
  }
  // Queued before the blocking call, the lambda runs once the modal dialog's loop starts. It
  // records the dialog's position and dismisses it.
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(form);
    seen = form->pos();
    Key(form, Qt::Key_Escape);
  });
  EXPECT_EQ(ArMessageDlgPos(Utf8ToCp1256("x"), mtWarning, Btn(mbOK), 0, 100, -1), mrOk);
  EXPECT_EQ(seen, QPoint(100, centred.y()));

  QTimer::singleShot(0, [&] {
    auto* form = dynamic_cast<TMessageForm*>(QApplication::activeModalWidget());
    ASSERT_TRUE(form);
    seen = form->pos();
    // Index 1 of the left-to-right row Cancel, No, Yes.
    form->Buttons()[1]->click();  // No
  });
  EXPECT_EQ(ArMessageDlg(Utf8ToCp1256("x"), mtConfirmation, mbYesNoCancel, 0), mrNo);
}

// Keys go where a key press goes: to the widget of the box that has the focus.
int AnswerWithKeys(TMsgDlgButtons set,
                   const std::vector<std::pair<int, Qt::KeyboardModifiers>>& keys) {
  // The lambda holds keys by reference, which is fine because ArMessageDlg blocks until the dialog
  // is answered, so the lambda runs while keys is alive.
  QTimer::singleShot(0, [&] {
    auto* form = dynamic_cast<TMessageForm*>(QApplication::activeModalWidget());
    ASSERT_TRUE(form);
    for (const auto& [key, mods] : keys)
      Key(form->focusWidget() ? form->focusWidget() : form, key, mods);
  });
  return ArMessageDlg(Utf8ToCp1256("x"), mtConfirmation, set, 0);
}

// Return and Enter answer the button that has the focus, and Tab goes along the row as it reads
// from the right: a learner who tabs to "No" and presses Return answers No.
TEST(ArDialogsTest, ReturnAnswersTheFocusedButtonAndTabGoesAlongTheRow) {
  constexpr auto none = Qt::NoModifier;
  struct Case {
    const char* name;
    TMsgDlgButtons set;
    std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
    int result;
  };
  // With Yes focused first, Tab moves leftwards along the row: No, then Cancel, then round to Yes.
  // Shift+Tab from Yes wraps back to Cancel.
  const Case cases[] = {
      {"Return on the default", mbYesNoCancel, {{Qt::Key_Return, none}}, mrYes},
      {"Tab, Return", mbYesNoCancel, {{Qt::Key_Tab, none}, {Qt::Key_Return, none}}, mrNo},
      {"Tab, Tab, Return",
       mbYesNoCancel,
       {{Qt::Key_Tab, none}, {Qt::Key_Tab, none}, {Qt::Key_Return, none}},
       mrCancel},
      {"round the row",
       mbYesNoCancel,
       {{Qt::Key_Tab, none}, {Qt::Key_Tab, none}, {Qt::Key_Tab, none}, {Qt::Key_Return, none}},
       mrYes},
      {"Shift+Tab back from Yes",
       mbYesNoCancel,
       {{Qt::Key_Backtab, Qt::ShiftModifier}, {Qt::Key_Return, none}},
       mrCancel},
      {"keypad Enter", mbYesNo, {{Qt::Key_Tab, none}, {Qt::Key_Enter, Qt::KeypadModifier}}, mrNo},
      {"the stop question's No", mbYesNo, {{Qt::Key_Tab, none}, {Qt::Key_Return, none}}, mrNo},
      {"OK alone", Btn(mbOK), {{Qt::Key_Return, none}}, mrOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AnswerWithKeys(c.set, c.keys), c.result);
  }

  // The whole row, as the set is ordered: Yes first, Help last.
  auto all = Make("x", mtInformation, 0x7FF);
  all->show();
  QStringList order;
  // The walk starts at the default button, Yes, and follows the focus chain. It skips any widget
  // that is not a push button, for at most eleven steps.
  QWidget* at = all->DefaultButton();
  for (int i = 0; i < 11 && at; ++i) {
    order << at->objectName();
    at = at->nextInFocusChain();
    while (at && !qobject_cast<QPushButton*>(at)) at = at->nextInFocusChain();
  }
  EXPECT_EQ(order.join(u' ').toStdString(),
            "OK Cancel Abort Retry Ignore All NoToAll YesToAll Help Yes No");
}

}  // namespace
}  // namespace kv::widgets
