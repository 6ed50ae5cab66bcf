// The entries of one folder as the file system names them, for the code window's file dialogs.
// The toolkit's own listing leaves out every name that is not UTF-8, and a name read into a
// Unicode string cannot give its bytes back: each row here keeps the name's bytes beside the
// text it is shown as, so that the file chosen is the file opened. UI thread only.
#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

namespace kv::ide {

class TFolderList : public QAbstractTableModel {
 public:
  enum TColumn { colName, colSize, colType, colModified, kColumnCount };

  struct TEntry {
    std::string bytes;  // the name as the folder holds it
    QString shown;      // the name as shown: its UTF-8 read, a replacement mark where it is not
    bool folder = false;
    std::uintmax_t size = 0;
    QDateTime modified;
  };

  using QAbstractTableModel::QAbstractTableModel;

  // Lists the folder named by the bytes Folder: its folders, and its files whose shown names
  // match one of Patterns (wildcards such as "*.kvr", letter case as given; none: every file).
  // Hidden entries (a leading ".") are left out. Folders first, then by shown name whatever its
  // letter case. A folder that cannot be read lists nothing.
  void Load(const std::string& folder, const QStringList& patterns);
  // The folder listed (bytes, as given to Load).
  const std::string& Folder() const { return folder_; }
  const TEntry& Entry(int row) const { return entries_.at(std::size_t(row)); }
  // The row of the entry whose name is Bytes, or -1.
  int RowOf(const std::string& bytes) const;
  // The path of an entry: the folder's bytes, a "/", the name's bytes.
  std::string PathOf(const std::string& name) const;

  // The patterns of a filter of the dialog ("Name (*.a *.b)": "*.a", "*.b").
  static QStringList FilterPatterns(const QString& filter);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // A folder whose name is not UTF-8 is shown but not enabled: the dialog's folder box, which
  // names the folder it shows, cannot name it.
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  std::string folder_;
  std::vector<TEntry> entries_;
  QLocale arabic_{QLocale::Arabic};
};

}  // namespace kv::ide
