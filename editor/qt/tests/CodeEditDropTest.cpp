// Files dropped on the editor reach its OnDropFiles by the names the file system gives them:
// bytes, whether or not they are UTF-8.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <string>
#include <vector>

#include "editor/qt/CodeEditWidget.h"

namespace kv::editor {
namespace {

// The URL a file manager puts on the drag for a file of that name: its bytes, percent-escaped.
QUrl FileUrl(const std::string& path) {
  return QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"));
}

TEST(CodeEditDropTest, DroppedFilesKeepTheirNamesBytes) {
  const std::vector<std::string> names = {"/d/plain.kvr", "/d/bad_\xff.kvr", "/d/Тест.kvr",
                                          "/d/a b.kvr",   "/d/100%.kvr",     "/d/\xd8\xa8\xe9.kvr"};
  TCodeEdit edit;
  edit.SetOptions(edit.Options() | eoDropFiles);
  std::vector<std::string> got;
  edit.OnDropFiles = TDropFilesEvent::FromCallable([&](TObject*, int, int, TStrings& files) {
    for (int i = 0; i < files.Count(); ++i) got.push_back(files.Get(i));
  });
  QList<QUrl> urls;
  for (const std::string& name : names) urls << FileUrl(name);
  QMimeData mime;
  mime.setUrls(urls);
  // As a drag comes to the editor's text: entering it, then dropped there.
  QDragEnterEvent enter(QPoint(40, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(edit.viewport(), &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(40, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(edit.viewport(), &drop);
  EXPECT_EQ(got, names);
}

}  // namespace
}  // namespace kv::editor
