// Right-to-left Arabic message dialogs: the standard kind of message box with Arabic captions
// and buttons, the icon on the right and the buttons ordered from right to left. The geometry
// is computed here from the message font's dialog units, not left to a Qt layout.
// Messages are cp1256 text, or Unicode for the overloads that take a QString. UI thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Object.h"

class QLabel;
class QPushButton;

namespace kv::widgets {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn {
  mbYes,
  mbNo,
  mbOK,
  mbCancel,
  mbAbort,
  mbRetry,
  mbIgnore,
  mbAll,
  mbNoToAll,
  mbYesToAll,
  mbHelp
};
// A set of buttons: bit (1 << TMsgDlgBtn).
using TMsgDlgButtons = unsigned;
constexpr TMsgDlgButtons Btn(TMsgDlgBtn b) { return 1u << unsigned(b); }
constexpr TMsgDlgButtons mbYesNo = Btn(mbYes) | Btn(mbNo);
constexpr TMsgDlgButtons mbYesNoCancel = Btn(mbYes) | Btn(mbNo) | Btn(mbCancel);
constexpr TMsgDlgButtons mbOKCancel = Btn(mbOK) | Btn(mbCancel);
constexpr TMsgDlgButtons mbAbortRetryIgnore = Btn(mbAbort) | Btn(mbRetry) | Btn(mbIgnore);

// Modal results.
enum : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 8,
  mrNoToAll = 9,
  mrYesToAll = 10
};

// The dialog form. Its children are the label "Message", the icon "Image" (not for the custom
// type) and one button per button of the set, named "Yes", "No", "OK", ... .
class TMessageForm : public QDialog, public TObject {
 public:
  explicit TMessageForm(QWidget* parent = nullptr);

  QLabel* Message() const { return message_; }
  QLabel* Image() const { return image_; }
  // The buttons in creation order (Help first, Yes last; so left to right on screen).
  const std::vector<QPushButton*>& Buttons() const { return buttons_; }
  QPushButton* DefaultButton() const { return default_; }
  QPushButton* CancelButton() const { return cancel_; }
  // The help topic and file the Help button would show (no caller passes a help file).
  int HelpContext() const { return helpContext_; }
  void SetHelpContext(int context) { helpContext_ = context; }
  const std::string& HelpFile() const { return helpFile_; }
  void SetHelpFile(const std::string& file) { helpFile_ = file; }

  // The text Ctrl+C puts on the clipboard: dashed lines around the caption, the message and
  // the button captions (without '&'), CR LF line ends.
  QString FormText() const;
  // Beeps and copies FormText(); raises Exception with the Arabic clipboard text (cp1256) when
  // there is no clipboard.
  void CopyToClipboard();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  friend TMessageForm* CreateArMessageDialog(const QString&, TMsgDlgType, TMsgDlgButtons);
  QLabel* message_ = nullptr;
  QLabel* image_ = nullptr;
  std::vector<QPushButton*> buttons_;
  QPushButton* default_ = nullptr;
  QPushButton* cancel_ = nullptr;
  int helpContext_ = 0;
  std::string helpFile_;
};

// Builds the dialog (not shown), centred on the screen, owned by the caller.
TMessageForm* CreateArMessageDialog(std::string_view msg, TMsgDlgType type, TMsgDlgButtons buttons);
// The same for a message in Unicode: text the code page cannot carry (a file-system name) or
// direction isolates around a path.
TMessageForm* CreateArMessageDialog(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons);

// Shows the dialog modally and returns its modal result. X and Y place its top-left corner
// when not negative (each on its own); with both negative it stays centred.
int ArMessageDlg(std::string_view msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx);
int ArMessageDlg(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx);
int ArMessageDlgPos(std::string_view msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx,
                    int x, int y);
int ArMessageDlgPosHelp(std::string_view msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx,
                        int x, int y, const std::string& helpFileName);
int ArMessageDlgPosHelp(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx,
                        int x, int y, const std::string& helpFileName);

// The 32 x 32 icon of a dialog type (empty for the custom type), drawn here.
QPixmap ArDialogIcon(TMsgDlgType type);

}  // namespace kv::widgets
