// The code window's file dialog on the X server, where the desktop's theme gives its buttons
// icons: each button's caption is drawn whole, inside the button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <utility>

#include "ide/MainU.h"
#include "ide/StartupU.h"

namespace kv::ide::test {
namespace {

// The first and last columns of Button where its caption, drawn in a colour of its own, has
// ink (-1 for the last when it has none).
std::pair<int, int> CaptionColumns(QPushButton& button) {
  const QPalette kept = button.palette();
  QPalette marked = kept;
  marked.setColor(QPalette::ButtonText, QColor(0, 255, 0));
  button.setPalette(marked);
  const QImage image = button.grab().toImage();
  button.setPalette(kept);
  int left = image.width(), right = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.green() - c.red() > 25 && c.green() - c.blue() > 25) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  return {left, right};
}

TEST(FileDialogButtonsTest, EveryCaptionIsDrawnWholeInsideItsButton) {
  PrepareApplication(*qApp);  // right to left, Qt's texts in Arabic
  const std::unique_ptr<TFileDialogs> dialogs = MakeQtFileDialogs();
  for (const bool save : {false, true}) {
    SCOPED_TRACE(save ? "save" : "open");
    int checked = 0;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible()) return;
      for (QPushButton* button :
           dialog->findChild<QDialogButtonBox*>()->findChildren<QPushButton*>()) {
        SCOPED_TRACE(button->text().toStdString());
        const auto [left, right] = CaptionColumns(*button);
        ASSERT_GE(right, 0) << "no caption drawn";
        // Inside the frame, and in the middle as a caption alone stands.
        EXPECT_GE(left, 3);
        EXPECT_LE(right, button->width() - 4);
        EXPECT_LE(std::abs(left + right - button->width()), 8);
        ++checked;
      }
      dialog->reject();
    });
    poll.start();
    if (save)
      dialogs->SaveFile(nullptr, std::string());
    else
      dialogs->OpenFiles(nullptr);
    EXPECT_EQ(checked, 2);
  }
  qApp->setLayoutDirection(Qt::LeftToRight);
}

}  // namespace
}  // namespace kv::ide::test
