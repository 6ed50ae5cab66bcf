// TfrmSplash: the translucent window shown while the program starts. Three seconds after it is
// shown it checks the two support files beside the program and closes; a missing one is named
// in a message and the start fails. UI thread only.
#pragma once

#include <functional>
#include <string>

#include "ide/FantasyFormU.h"

class QTimer;

namespace kv::ide {

inline constexpr const char* kArKeyBinMissing = "Key.bin تعذر العثور على الملف";
inline constexpr const char* kArTemplatesMissing = "Code Templates تعذر العثور على الملف";
inline constexpr int kSplashWidth = 636;
inline constexpr int kSplashHeight = 397;
inline constexpr int kSplashInterval = 3000;

struct TSplashServices {
  // The folder whose "Key.bin" and "Code Templates" are checked (file-system path).
  std::string ProgramDir;
  // Shows an error message (UTF-8) and returns when it is closed; the default is the standard
  // message box.
  std::function<void(const std::string& text)> ShowError;
  // How long after it is shown the splash checks and closes (milliseconds).
  int IntervalMs = kSplashInterval;
};

class TfrmSplash : public TLayeredForm {
 public:
  explicit TfrmSplash(TSplashServices services, QWidget* parent = nullptr);

  TImage* imgBack() const { return imgBack_; }
  QTimer* Timer1() const { return timer1_; }
  // A support file was missing: the start must not go on.
  bool Failed() const { return failed_; }
  // The support files were checked and both are there: the only outcome that lets the start
  // go on, however the splash was closed.
  bool Passed() const { return checked_ && !failed_; }

  void FormCreate();
  // Checks the support files (naming the first one missing) and closes the splash.
  void Timer1Timer();

  // Esc and the window manager's close end the wait, not the check: it runs now.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TSplashServices services_;
  TImage* imgBack_;
  QTimer* timer1_;
  bool checked_ = false;
  bool failed_ = false;
};

// The standard message box of the error type with the one button "موافق".
void ShowStandardError(QWidget* parent, const std::string& text);

// Centres Window on the screen it is shown on.
void CentreOnScreen(QWidget* window);

}  // namespace kv::ide
