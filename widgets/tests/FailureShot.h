// Pictures of what a painting test saw, kept only when one of its checks fails: a run that
// passes writes nothing, and a failed one leaves the pictures in a temporary folder it names.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QString>
#include <iostream>
#include <utility>

namespace kv::widgets::test {

// The folder the pictures of failed checks go to (made when the first one is written).
inline QString FailureShotDir() {
  return QDir(QDir::tempPath())
      .filePath(QStringLiteral("kv_widgets_tests-%1").arg(QCoreApplication::applicationPid()));
}

// Holds a picture for the rest of its scope; at the end, when the running test has failed so
// far, writes it as Name (a PNG file name) into FailureShotDir() and says where.
class TFailureShot {
 public:
  TFailureShot(QImage image, QString name) : image_(std::move(image)), name_(std::move(name)) {}
  TFailureShot(const TFailureShot&) = delete;
  TFailureShot& operator=(const TFailureShot&) = delete;
  ~TFailureShot() {
    if (!::testing::Test::HasFailure()) return;
    const QString dir = FailureShotDir();
    const QString file = QDir(dir).filePath(name_);
    if (QDir().mkpath(dir) && image_.save(file, "PNG"))
      std::cerr << "the picture checked: " << file.toStdString() << "\n";
  }

 private:
  QImage image_;
  QString name_;
};

}  // namespace kv::widgets::test
