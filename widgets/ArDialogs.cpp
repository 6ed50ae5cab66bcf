// Building, placing and answering the Arabic message dialogs, and their Ctrl+C copy.
#include "widgets/ArDialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <array>
#include <memory>

#include "platform/Cp1256.h"
#include "platform/Exceptions.h"
#include "platform/Rounding.h"
#include "platform/qt/DialogStacking.h"
#include "platform/qt/EventGuard.h"
#include "platform/qt/FontMap.h"
#include "platform/qt/QtText.h"
#include "widgets/ArConsts.h"

namespace kv::widgets {

namespace {

// Object names of the buttons, indexed by TMsgDlgBtn; they must stay in the enum's order.
constexpr std::array<const char*, 11> kButtonNames = {
    "Yes", "No", "OK", "Cancel", "Abort", "Retry", "Ignore", "All", "NoToAll", "YesToAll", "Help"};
// Modal result of each button, indexed by TMsgDlgBtn. Help maps to mrNone, and its button is never
// connected, so the value is only stored in its property.
constexpr std::array<int, 11> kModalResults = {
    mrYes, mrNo, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrAll, mrNoToAll, mrYesToAll, mrNone};
// Width of the dialog border on each side: the icon's place is counted from the outer edge.
constexpr int kDialogFrame = 3;
// Dynamic property on every button holding its modal result, so that reject() can answer with the
// cancel button's result without knowing which kind it is.
constexpr const char* kModalResultProperty = "kvModalResult";

// Falls back to an 800 x 600 rectangle when there is no primary screen, so the sizing and centring
// below still get numbers.
QRect ScreenRect() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry() : QRect(0, 0, 800, 600);
}

}  // namespace

TMessageForm::TMessageForm(QWidget* parent) : QDialog(parent) {}

// Captions follow buttons_ order, Help first and Yes last, each followed by three blanks; e.g. a
// Yes/No box gives "لا   نعم   " once '&' is removed.
QString TMessageForm::FormText() const {
  const QString line = QString(27, u'-') + QStringLiteral("\r\n");
  QString captions;
  for (QPushButton* b : buttons_) captions += b->text() + QStringLiteral("   ");
  captions.remove(u'&');
  return line + windowTitle() + QStringLiteral("\r\n") + line + message_->text() +
         QStringLiteral("\r\n") + line + captions + QStringLiteral("\r\n") + line;
}

// The beep comes before the clipboard check, so it sounds even when the exception is raised.
void TMessageForm::CopyToClipboard() {
  QApplication::beep();
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) throw Exception(Utf8ToCp1256(kArClipboardError));
  clipboard->setText(FormText());
}

// Only Ctrl alone matches, so Ctrl+Shift+C falls through to QDialog. GuardEvent keeps the
// clipboard exception from leaving the event handler.
void TMessageForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_C && event->modifiers() == Qt::ControlModifier) {
    GuardEvent([&] { CopyToClipboard(); });
    event->accept();
    return;
  }
  // Return and Enter answer the button that has the focus, as on every desktop; the default
  // button answers only while no button has it.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    // The focused widget must be one of this box's buttons; otherwise QDialog's own handling
    // answers the default button.
    auto* focused = qobject_cast<QPushButton*>(focusWidget());
    if (focused && std::find(buttons_.begin(), buttons_.end(), focused) != buttons_.end()) {
      // click() goes through the clicked connection, so a focused Help button answers nothing and
      // the box stays open.
      GuardEvent([&] { focused->click(); });
      event->accept();
      return;
    }
  }
  // Esc reaches reject() from here.
  QDialog::keyPressEvent(event);
}

void TMessageForm::reject() {
  // Esc answers through the cancel button; without one it does nothing.
  GuardEvent([&] {
    // For a Yes/No box the cancel kind is No, so Esc answers mrNo (7), not mrCancel.
    if (cancel_) done(cancel_->property(kModalResultProperty).toInt());
  });
}

void TMessageForm::closeEvent(QCloseEvent* event) {
  // Closing the window answers mrCancel, whatever buttons the box has, as every modal form of
  // the framework does.
  GuardEvent([&] { done(mrCancel); });
  event->accept();
}

// Draws the icon in 32 x 32 pixel coordinates on a transparent pixmap; confirmation shares the
// information circle and differs only in the glyph and its font.
QPixmap ArDialogIcon(TMsgDlgType type) {
  if (type == mtCustom) return QPixmap();
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, true);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setBold(true);
  switch (type) {
    case mtWarning: {
      QPainterPath triangle;
      triangle.moveTo(16, 2);
      triangle.lineTo(30.5, 29);
      triangle.lineTo(1.5, 29);
      triangle.closeSubpath();
      p.setPen(QPen(QColor(120, 90, 0), 1.2));
      p.setBrush(QColor(255, 214, 0));
      p.drawPath(triangle);
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::black);
      p.drawRoundedRect(QRectF(14.5, 10, 3, 11), 1.2, 1.2);
      p.drawEllipse(QRectF(14.5, 23, 3, 3));
      break;
    }
    case mtError: {
      p.setPen(QPen(QColor(128, 0, 0), 1.2));
      p.setBrush(QColor(220, 30, 30));
      p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
      p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(10.5, 10.5), QPointF(21.5, 21.5));
      p.drawLine(QPointF(21.5, 10.5), QPointF(10.5, 21.5));
      break;
    }
    case mtInformation:
    case mtConfirmation: {
      p.setPen(QPen(QColor(0, 40, 120), 1.2));
      p.setBrush(QColor(40, 100, 210));
      p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
      p.setPen(Qt::white);
      font.setPixelSize(type == mtInformation ? 20 : 21);
      if (type == mtInformation) font.setFamily(QStringLiteral("DejaVu Serif"));
      p.setFont(font);
      p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter,
                 type == mtInformation ? QStringLiteral("i") : QStringLiteral("?"));
      break;
    }
    case mtCustom:
      break;
  }
  return pixmap;
}

TMessageForm* CreateArMessageDialog(std::string_view msg, TMsgDlgType type,
                                    TMsgDlgButtons buttons) {
  // The narrow message is cp1256 text; it is converted once, and the Unicode overload does all the
  // work.
  return CreateArMessageDialog(ToQString(msg), type, buttons);
}

TMessageForm* CreateArMessageDialog(const QString& message, TMsgDlgType type,
                                    TMsgDlgButtons buttons) {
  // No parent: the caller owns the form, and ArMessageDlgPosHelp deletes it through a unique_ptr.
  auto* form = new TMessageForm();
  form->setLayoutDirection(Qt::RightToLeft);
  form->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  TFont messageFont;
  messageFont.Name = "Tahoma";
  messageFont.Height = -11;
  messageFont.Charset = ARABIC_CHARSET;
  const QFont font = ToQFont(messageFont);
  form->setFont(font);
  const QFontMetrics fm(font);

  // Dialog units from the average width of the letters and the character height.
  const int avgWidth =
      fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
      52;
  // One horizontal dialog unit is avgWidth/4 and one vertical unit is charHeight/8. With avgWidth
  // 6 and charHeight 16: hMargin 12, vMargin 16, hSpacing 15, vSpacing 20, buttonWidth 75,
  // buttonHeight 28, buttonSpacing 6.
  const int charHeight = fm.height();
  const int hMargin = MulDiv(8, avgWidth, 4), vMargin = MulDiv(8, charHeight, 8);
  const int hSpacing = MulDiv(10, avgWidth, 4), vSpacing = MulDiv(10, charHeight, 8);
  int buttonWidth = MulDiv(50, avgWidth, 4);
  const int buttonHeight = MulDiv(14, charHeight, 8);
  const int buttonSpacing = MulDiv(4, avgWidth, 4);

  // Every button gets the width of the widest caption plus 8, but never less than 50 units.
  // TextShowMnemonic keeps the '&' out of the measured width.
  int buttonCount = 0;
  for (int b = mbYes; b <= mbHelp; ++b) {
    if (!(buttons & Btn(TMsgDlgBtn(b)))) continue;
    ++buttonCount;
    const QRect r = fm.boundingRect(QRect(0, 0, 0, 0), Qt::TextSingleLine | Qt::TextShowMnemonic,
                                    Utf8(kArButtonCaptions[std::size_t(b)]));
    buttonWidth = std::max(buttonWidth, r.width() + 8);
  }

  // The message, word-wrapped at half the screen width, tabs expanded.
  const int maxWidth = ScreenRect().width() / 2;
  QRect textRect(0, 0, 0, 0);
  // An empty message keeps a 0 x 0 text rectangle, so only the icon and buttons size the box.
  if (!message.isEmpty())
    textRect = fm.boundingRect(QRect(0, 0, maxWidth, 0),
                               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs,
                               message);
  const int textWidth = textRect.width(), textHeight = textRect.height();
  const bool hasIcon = type != mtCustom;
  // With an icon, the text column gains hSpacing plus the 32-pixel icon, and the height is at
  // least 32.
  const int iconTextWidth = textWidth + (hasIcon ? hSpacing + 32 : 0);
  const int iconTextHeight = hasIcon ? std::max(textHeight, 32) : textHeight;
  // E.g. two buttons of 75 with spacing 6 give a group width of 156; with no buttons the width is
  // 0.
  const int groupWidth = buttonCount * buttonWidth + std::max(0, buttonCount - 1) * buttonSpacing;
  const int clientWidth = std::max(iconTextWidth, groupWidth) + 2 * hMargin;
  const int clientHeight = iconTextHeight + buttonHeight + vSpacing + 2 * vMargin;
  form->setFixedSize(clientWidth, clientHeight);
  const QRect screen = ScreenRect();
  // Centred on the primary screen; ArMessageDlgPosHelp may move it afterwards.
  form->move(screen.left() + (screen.width() - clientWidth) / 2,
             screen.top() + (screen.height() - clientHeight) / 2);

  form->setWindowTitle(type == mtCustom ? QGuiApplication::applicationDisplayName()
                                        : Utf8(kArDialogCaptions[std::size_t(type)]));

  if (hasIcon) {
    form->image_ = new QLabel(form);
    form->image_->setObjectName(QStringLiteral("Image"));
    form->image_->setPixmap(ArDialogIcon(type));
    // The icon's x is counted from the outer right edge. With a clientWidth of 271 the icon sits
    // at 227, so its right side lies 12 pixels inside the client area.
    form->image_->setGeometry(clientWidth + 2 * kDialogFrame - 50, vMargin, 32, 32);
  }

  form->message_ = new QLabel(form);
  form->message_->setObjectName(QStringLiteral("Message"));
  form->message_->setTextFormat(Qt::PlainText);
  form->message_->setWordWrap(true);
  form->message_->setText(message);
  form->message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);  // leading edge: the right
  // The label reads right to left, so its computed left edge is mirrored.
  const int left = iconTextWidth - textWidth + hMargin;
  // Continuing the example (text width 200, hMargin 12, hSpacing 15): left is 59, the label goes
  // to x 12 and ends at 212, which leaves exactly hSpacing before the icon at 227.
  form->message_->setGeometry(clientWidth - left - textWidth, vMargin, textWidth, textHeight);

  QPushButton* defaultButton = nullptr;
  QPushButton* cancelButton = nullptr;
  // Returns the first kind in the set, in the given order, or -1, which matches no button, so no
  // default or cancel button is chosen.
  auto pick = [&](std::initializer_list<TMsgDlgBtn> order) -> TMsgDlgBtn {
    for (TMsgDlgBtn b : order)
      if (buttons & Btn(b)) return b;
    return TMsgDlgBtn(-1);
  };
  // OK/Cancel gives default OK and cancel Cancel; OK alone gives OK for both; Abort/Ignore gives
  // neither, so Esc does nothing.
  const TMsgDlgBtn defaultKind = pick({mbOK, mbYes, mbRetry});
  const TMsgDlgBtn cancelKind = pick({mbCancel, mbNo, mbOK});
  // x starts so that the row is centred; creation runs from Help down to Yes, which puts Yes
  // rightmost.
  int x = (clientWidth - groupWidth) / 2;
  const int y = iconTextHeight + vMargin + vSpacing;
  for (int b = mbHelp; b >= mbYes; --b) {
    if (!(buttons & Btn(TMsgDlgBtn(b)))) continue;
    auto* button = new QPushButton(Utf8(kArButtonCaptions[std::size_t(b)]), form);
    button->setObjectName(QString::fromLatin1(kButtonNames[std::size_t(b)]));
    button->setProperty(kModalResultProperty, kModalResults[std::size_t(b)]);
    button->setGeometry(x, y, buttonWidth, buttonHeight);
    // Without autoDefault, focus never moves the default status. Return on a focused button is
    // answered in keyPressEvent instead.
    button->setAutoDefault(false);
    const int result = kModalResults[std::size_t(b)];
    // No help system is installed: the help button answers nothing and stays for its place in
    // the row.
    if (b != mbHelp)
      QObject::connect(button, &QPushButton::clicked, form,
                       [form, result] { GuardEvent([&] { form->done(result); }); });
    if (b == defaultKind) defaultButton = button;
    if (b == cancelKind) cancelButton = button;
    form->buttons_.push_back(button);
    x += buttonWidth + buttonSpacing;
  }
  // Tab goes along the row as it reads, from the right: Yes, No, OK, Cancel, ...
  for (std::size_t i = form->buttons_.size(); i > 1; --i)
    QWidget::setTabOrder(form->buttons_[i - 1], form->buttons_[i - 2]);
  if (defaultButton) {
    defaultButton->setDefault(true);
    defaultButton->setFocus();
  }
  form->default_ = defaultButton;
  form->cancel_ = cancelButton;
  return form;
}

int ArMessageDlgPosHelp(std::string_view msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx,
                        int x, int y, const std::string& helpFileName) {
  return ArMessageDlgPosHelp(ToQString(msg), type, buttons, helpCtx, x, y, helpFileName);
}

int ArMessageDlgPosHelp(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx,
                        int x, int y, const std::string& helpFileName) {
  // Deleted when this returns, after the modal run has ended.
  std::unique_ptr<TMessageForm> form(CreateArMessageDialog(msg, type, buttons));
  form->SetHelpContext(helpCtx);
  form->SetHelpFile(helpFileName);
  // Each coordinate replaces only its own axis of the centred position.
  if (x >= 0) form->move(x, form->y());
  if (y >= 0) form->move(form->x(), y);
  form->setModal(true);
  return ExecAbove(*form);
}

int ArMessageDlg(std::string_view msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx) {
  // -1 for both coordinates keeps the box centred; no help file is passed.
  return ArMessageDlgPosHelp(msg, type, buttons, helpCtx, -1, -1, std::string());
}

int ArMessageDlg(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx) {
  return ArMessageDlgPosHelp(msg, type, buttons, helpCtx, -1, -1, std::string());
}

int ArMessageDlgPos(std::string_view msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx,
                    int x, int y) {
  return ArMessageDlgPosHelp(msg, type, buttons, helpCtx, x, y, std::string());
}

}  // namespace kv::widgets
