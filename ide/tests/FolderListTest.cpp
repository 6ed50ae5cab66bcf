// The file dialogs' list of a folder: every entry by its bytes, what the filter lets through,
// and the order the learner reads.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ide/FolderList.h"

namespace kv::ide::test {
namespace {

namespace fs = std::filesystem;

TEST(FolderListTest, ListsEveryNameByItsBytesFoldersFirstThroughTheFilter) {
  QTemporaryDir temp;
  ASSERT_TRUE(temp.isValid());
  const std::string folder = temp.path().toStdString() + "/f";
  fs::create_directories(folder + "/Zsub");
  fs::create_directories(folder + "/\xfe-sub");
  for (const char* name : {"b.kvr", "A.KVR", "c.Kvr", "d.kVr", "\xff\xfe.kvr", ".hidden.kvr",
                           "notes.txt", "x.kvr.bak"})
    std::ofstream(folder + "/" + name) << "1234";
  ASSERT_EQ(::symlink("nowhere.kvr", (folder + "/broken.kvr").c_str()), 0);
  ASSERT_EQ(::symlink("Zsub", (folder + "/linked").c_str()), 0);

  EXPECT_EQ(TFolderList::FilterPatterns("3D Kinovar File (*.KVR *.kvr *.Kvr)"),
            (QStringList{"*.KVR", "*.kvr", "*.Kvr"}));
  EXPECT_EQ(TFolderList::FilterPatterns("All Files (*)"), QStringList{"*"});

  struct Case {
    const char* filter;
    std::vector<std::string> rows;
  };
  // A replacement mark sorts after the letters.
  const Case cases[] = {
      {"3D Kinovar File (*.KVR *.kvr *.Kvr)",
       {"linked", "Zsub", "\xfe-sub", "A.KVR", "b.kvr", "c.Kvr", "\xff\xfe.kvr"}},
      {"Text Files (*.txt)", {"linked", "Zsub", "\xfe-sub", "notes.txt"}},
      {"All Files (*)",
       {"linked", "Zsub", "\xfe-sub", "A.KVR", "b.kvr", "c.Kvr", "d.kVr", "notes.txt", "x.kvr.bak",
        "\xff\xfe.kvr"}},
  };
  TFolderList list;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    list.Load(folder, TFolderList::FilterPatterns(c.filter));
    std::vector<std::string> rows;
    for (int row = 0; row < list.rowCount(); ++row) rows.push_back(list.Entry(row).bytes);
    EXPECT_EQ(rows, c.rows);
  }
  // A name that is not UTF-8 shows with replacement marks, and a folder so named, which the
  // dialog's folder box cannot name, is not enabled; the file is.
  const int file = list.RowOf("\xff\xfe.kvr");
  ASSERT_GE(file, 0);
  EXPECT_EQ(list.Entry(file).shown, QString::fromUtf8("\xef\xbf\xbd\xef\xbf\xbd.kvr"));
  EXPECT_TRUE(list.flags(list.index(file, 0)) & Qt::ItemIsEnabled);
  EXPECT_FALSE(list.flags(list.index(list.RowOf("\xfe-sub"), 0)) & Qt::ItemIsEnabled);
  EXPECT_TRUE(list.flags(list.index(list.RowOf("linked"), 0)) & Qt::ItemIsEnabled);
  EXPECT_TRUE(list.Entry(list.RowOf("linked")).folder);
  EXPECT_EQ(list.PathOf("\xff\xfe.kvr"), folder + "/\xff\xfe.kvr");

  // A folder that cannot be read lists nothing.
  list.Load(folder + "/missing", {});
  EXPECT_EQ(list.rowCount(), 0);
  fs::remove_all(folder);  // the toolkit's own removal skips the names that are not UTF-8
}

}  // namespace
}  // namespace kv::ide::test
