// Helpers of the window tests: a code window on a real event loop with a fake file dialog,
// an answerer that clicks the buttons of the modal dialogs as they appear, and files.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGlyphRun>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ide/MainU.h"
#include "platform/Registry.h"
#include "widgets/ArDialogs.h"
#include "widgets/Menus.h"
#include "widgets/StyledPageControl.h"

namespace kv::ide::test {

// Answers each modal message dialog that opens with the next button name of its queue
// ("Yes", "No", "Cancel", "OK", ...), recording the messages (UTF-8).
class TDialogAnswerer {
 public:
  TDialogAnswerer() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  void Answer(std::initializer_list<const char*> buttons) {
    for (const char* b : buttons) answers_.push_back(b);
  }
  const std::vector<std::string>& Messages() const { return messages_; }
  // Runs while the next question shows, before it is answered (then cleared).
  std::function<void()> WhileShown;
  // While set, the next question stays open until it returns true (then cleared).
  std::function<bool()> OpenUntil;
  std::size_t Pending() const { return answers_.size(); }

 private:
  void Poll() {
    auto* form = dynamic_cast<widgets::TMessageForm*>(QApplication::activeModalWidget());
    if (!form || !form->isVisible() || form->property("kvAnswered").toBool()) return;
    if (!form->property("kvSeen").toBool()) {
      form->setProperty("kvSeen", true);
      messages_.push_back(form->Message()->text().toStdString());
      if (WhileShown) std::exchange(WhileShown, nullptr)();
    }
    if (OpenUntil && !OpenUntil()) return;
    OpenUntil = nullptr;
    form->setProperty("kvAnswered", true);
    if (answers_.empty()) {
      ADD_FAILURE() << "an unexpected question: " << messages_.back();
      static_cast<QDialog*>(form)->reject();
      return;
    }
    const QString name = QString::fromUtf8(answers_.front());
    answers_.pop_front();
    QPushButton* button = form->findChild<QPushButton*>(name);
    if (!button) {
      ADD_FAILURE() << "no button " << name.toStdString();
      static_cast<QDialog*>(form)->reject();
      return;
    }
    button->click();
  }
  QTimer timer_;
  std::deque<const char*> answers_;
  std::vector<std::string> messages_;
};

// The open and save dialogs: queued answers, and the active tab at each save question. While
// Failure is set, both dialogs raise it instead.
class TFakeFileDialogs : public TFileDialogs {
 public:
  struct TState {
    std::deque<std::vector<std::string>> opens;
    std::deque<std::optional<std::string>> saves;
    std::vector<int> activeAtSave;
    std::function<int()> activeIndex;
    std::string failure;
    // While set, the save (open) dialog is a modal dialog that stays open until it returns true
    // (asked as the dialog's event loop runs), as a learner may keep it open.
    std::function<bool()> saveOpenUntil;
    std::function<bool()> openOpenUntil;
  };
  explicit TFakeFileDialogs(std::shared_ptr<TState> state) : state_(std::move(state)) {}
  std::vector<std::string> OpenFiles(QWidget* parent) override {
    if (!state_->failure.empty()) throw std::runtime_error(state_->failure);
    if (auto openUntil = std::exchange(state_->openOpenUntil, nullptr))
      HoldOpen(parent, "FakeOpenDialog", openUntil);
    if (state_->opens.empty()) return {};
    auto r = state_->opens.front();
    state_->opens.pop_front();
    return r;
  }
  std::optional<std::string> SaveFile(QWidget* parent, const std::string&) override {
    if (!state_->failure.empty()) throw std::runtime_error(state_->failure);
    if (state_->activeIndex) state_->activeAtSave.push_back(state_->activeIndex());
    if (auto openUntil = std::exchange(state_->saveOpenUntil, nullptr))
      HoldOpen(parent, "FakeSaveDialog", openUntil);
    if (state_->saves.empty()) return std::nullopt;
    auto r = state_->saves.front();
    state_->saves.pop_front();
    return r;
  }

 private:
  static void HoldOpen(QWidget* parent, const char* name, const std::function<bool()>& until) {
    QDialog dialog(parent);
    dialog.setObjectName(name);
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
      if (dialog.isVisible() && until()) dialog.accept();
    });
    poll.start();
    dialog.exec();
  }

  std::shared_ptr<TState> state_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string Text(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text().toStdString();
  return {};
}

// Where the glyph of each character of Text stands (its left x; -1 for a character without a
// glyph) when Text is laid out on one line as a paragraph of the given direction, as views and
// labels lay out their text.
inline std::vector<qreal> GlyphXs(const QString& text, Qt::LayoutDirection direction) {
  QTextLayout layout(text, QApplication::font());
  QTextOption option;
  option.setTextDirection(direction);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(100000);
  layout.endLayout();
  std::vector<qreal> xs;
  for (int i = 0; i < int(text.size()); ++i) {
    qreal x = -1;
    for (const QGlyphRun& run : layout.glyphRuns(i, 1))
      if (!run.positions().isEmpty()) x = run.positions().first().x();
    xs.push_back(x);
  }
  return xs;
}

// Whether the path inside Text reads left to right on screen in a paragraph of the given
// direction: its first slash leftmost, then the letter after it, then each further slash.
inline bool PathReadsLeftToRight(const QString& text, Qt::LayoutDirection direction) {
  const std::vector<qreal> x = GlyphXs(text, direction);
  const int first = int(text.indexOf(u'/'));
  if (first < 0 || first + 1 >= int(text.size())) return false;
  std::vector<int> order = {first, first + 1};
  for (int i = first + 2; i < int(text.size()); ++i)
    if (text[i] == u'/') order.push_back(i);
  for (std::size_t k = 1; k < order.size(); ++k)
    if (x[std::size_t(order[k - 1])] >= x[std::size_t(order[k])]) return false;
  return true;
}

class IdeWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    files_ = std::make_shared<TFakeFileDialogs::TState>();
    MakeWindow({});
  }
  void TearDown() override {
    window_.reset();
    QApplication::processEvents();
  }

  void MakeWindow(TMainFormServices services) {
    window_.reset();
    if (!services.Terminate) services.Terminate = [this] { ++terminated_; };
    window_ = std::make_unique<TMainForm>(store_, std::move(services),
                                          std::make_unique<TFakeFileDialogs>(files_));
    files_->activeIndex = [this] { return window_->PageControl1()->ActivePageIndex(); };
  }

  std::string Path(const std::string& name) const {
    return (dir_.path() + "/" + QString::fromStdString(name)).toStdString();
  }
  std::string NewFile(const std::string& name, const std::string& bytes = "a\r\nb\r\n") {
    const std::string p = Path(name);
    WriteFile(p, bytes);
    return p;
  }
  template <typename T>
  T* Child(const char* name) const {
    return window_->findChild<T*>(name);
  }
  std::vector<std::string> TabCaptions() const {
    std::vector<std::string> r;
    for (int i = 0; i < window_->PageCount(); ++i)
      r.push_back(window_->PageControl1()->Pages(i)->Caption());
    return r;
  }
  std::vector<std::string> GoToCaptions() const {
    std::vector<std::string> r;
    widgets::TMenuItem* list = window_->MenuItem("N34");
    for (int i = 0; i < list->Count(); ++i) r.push_back(list->Items(i)->Caption());
    return r;
  }
  int CheckedGoTo() const {
    widgets::TMenuItem* list = window_->MenuItem("N34");
    int checked = -1;
    for (int i = 0; i < list->Count(); ++i)
      if (list->Items(i)->Checked()) {
        EXPECT_EQ(checked, -1) << "two checked go-to items";
        checked = i;
      }
    return checked;
  }
  std::string Title() const { return window_->windowTitle().toStdString(); }

  // A window with Qt's own open and save dialogs, as the program makes it.
  void UseQtFileDialogs() {
    TMainFormServices services;
    services.Terminate = [this] { ++terminated_; };
    window_ = std::make_unique<TMainForm>(store_, std::move(services), nullptr);
  }
  // Opens the window's open dialog and runs Check on it inside its modal loop, then cancels it;
  // whether the dialog came up.
  bool WithOpenDialog(const std::function<void(QFileDialog*)>& check) {
    bool seen = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog || seen) return;
      seen = true;
      check(dialog);
      dialog->reject();
    });
    poll.start();
    window_->OpenMenu();
    return seen;
  }

  QTemporaryDir dir_;
  RegistryStore store_;
  std::shared_ptr<TFakeFileDialogs::TState> files_;
  std::unique_ptr<TMainForm> window_;
  TDialogAnswerer answers_;
  int terminated_ = 0;
};

}  // namespace kv::ide::test
