// The entries of one folder as the file system names them.
#include "ide/FolderList.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QFileIconProvider>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <algorithm>
#include <memory>

#include "platform/qt/QtText.h"

namespace kv::ide {

namespace {

// A byte string is UTF-8 exactly when decoding it and encoding the result gives the same bytes
// back, since an invalid sequence decodes to replacement marks that encode differently: a lone
// byte 0xE9 comes back as three bytes.
bool IsUtf8(const std::string& bytes) {
  return QString::fromUtf8(bytes).toUtf8().toStdString() == bytes;
}

}  // namespace

void TFolderList::Load(const std::string& folder, const QStringList& patterns) {
  // Each wildcard is turned into a regular expression once, before the folder is read. The
  // expression is anchored to the whole name, so "*.kvr" matches "a.kvr" but not "a.kvr.bak", and
  // letter case must match as given.
  std::vector<QRegularExpression> matchers;
  for (const QString& pattern : patterns)
    matchers.emplace_back(QRegularExpression::wildcardToRegularExpression(pattern));
  std::vector<TEntry> entries;
  if (DIR* dir = ::opendir(folder.c_str())) {
    // Uses closedir as the deleter, so the stream is closed when this block ends.
    const std::unique_ptr<DIR, int (*)(DIR*)> closing(dir, &::closedir);
    while (const dirent* item = ::readdir(dir)) {
      TEntry entry;
      entry.bytes = item->d_name;
      // "." and ".." also begin with a dot, so this one test drops them along with hidden names.
      if (entry.bytes.empty() || entry.bytes.front() == '.') continue;
      // What a link names: a link to a folder is entered as one.
      struct stat st {};
      // Joins with a single "/" whether or not Folder already ends in one (the same rule as
      // PathOf). An empty Folder gives "/name".
      const std::string path =
          (folder.empty() || folder.back() != '/' ? folder + "/" : folder) + entry.bytes;
      // stat follows links, so the target decides whether an entry is a folder and what size it
      // has. Any entry stat refuses, not only a broken link, is left out.
      if (::stat(path.c_str(), &st) != 0) continue;  // a broken link opens nothing
      entry.folder = S_ISDIR(st.st_mode);
      entry.shown = FileNameText(entry.bytes);
      // Patterns filter files only; folders are always listed so they can be entered. Only files
      // get a size, and folders keep 0.
      if (!entry.folder) {
        if (!matchers.empty() &&
            std::none_of(matchers.begin(), matchers.end(), [&](const QRegularExpression& m) {
              return m.match(entry.shown).hasMatch();
            }))
          continue;
        entry.size = std::uintmax_t(st.st_size);
      }
      // Only whole seconds of the modification time are kept.
      entry.modified = QDateTime::fromSecsSinceEpoch(qint64(st.st_mtim.tv_sec));
      entries.push_back(std::move(entry));
    }
  }
  // Folders come before files, then shown names compare without letter case. Ties fall back to the
  // raw bytes, which keeps the order total: names differing only in case, or different bytes shown
  // alike through replacement marks, still sort the same way on every load.
  std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) {
    if (a.folder != b.folder) return a.folder;
    if (const int c = a.shown.compare(b.shown, Qt::CaseInsensitive); c != 0) return c < 0;
    return a.bytes < b.bytes;
  });
  // The reset brackets the swap of folder and rows, so attached views drop their old rows and
  // indexes before the new list is read.
  beginResetModel();
  folder_ = folder;
  entries_ = std::move(entries);
  endResetModel();
}

// Compares bytes rather than shown text, because two different names can show as the same text.
int TFolderList::RowOf(const std::string& bytes) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].bytes == bytes) return int(i);
  return -1;
}

std::string TFolderList::PathOf(const std::string& name) const {
  if (!folder_.empty() && folder_.back() == '/') return folder_ + name;
  return folder_ + "/" + name;
}

// Takes the text between the last "(" and the last ")": "Code (*.kvr *.txt)" gives "*.kvr" and
// "*.txt". Without parentheses the whole filter is split on white space, and an empty filter gives
// no patterns, which Load reads as every file.
QStringList TFolderList::FilterPatterns(const QString& filter) {
  const qsizetype open = filter.lastIndexOf(u'(');
  const qsizetype close = filter.lastIndexOf(u')');
  const QString patterns =
      open >= 0 && close > open ? filter.mid(open + 1, close - open - 1) : filter;
  return patterns.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// A flat table: only the invisible root has rows.
int TFolderList::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(entries_.size());
}

int TFolderList::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant TFolderList::data(const QModelIndex& index, int role) const {
  // A stale index past the last row gets an empty value rather than an out-of-range read.
  if (!index.isValid() || index.row() >= int(entries_.size())) return {};
  const TEntry& entry = entries_[std::size_t(index.row())];
  if (role == Qt::DecorationRole && index.column() == colName) {
    // The provider is built on first use and shared by every model.
    static const QFileIconProvider icons;
    return icons.icon(entry.folder ? QAbstractFileIconProvider::Folder
                                   : QAbstractFileIconProvider::File);
  }
  // Trailing alignment puts sizes at the right in a left-to-right list and at the left in the
  // mirrored one.
  if (role == Qt::TextAlignmentRole && index.column() == colSize)
    return QVariant::fromValue(Qt::AlignTrailing | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case colName:
      return entry.shown;
    case colSize:
      // In Arabic, as the rest of the dialog reads: "2.93 KiB" in the mirrored list would read
      // "KiB 2.93".
      return entry.folder ? QString()
                          : arabic_.formattedDataSize(qint64(entry.size), 2,
                                                      QLocale::DataSizeTraditionalFormat);
    case colType:
      // Uses the toolkit's own string and context, so the word matches the translation the toolkit
      // ships.
      if (entry.folder)
        return QCoreApplication::translate("QAbstractFileIconProvider", "Folder",
                                           "All other platforms");
      // The type is guessed from the shown name's extension alone; the file's contents are not
      // read.
      return QMimeDatabase().mimeTypeForFile(entry.shown, QMimeDatabase::MatchExtension).comment();
    case colModified:
      return entry.modified.isValid() ? arabic_.toString(entry.modified, QLocale::ShortFormat)
                                      : QString();
    default:
      return {};
  }
}

QVariant TFolderList::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only the column headings have text; row headers and other roles are empty.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // The headings of the toolkit's own list, in the language its translation gives them.
  switch (section) {
    case colName:
      return QCoreApplication::translate("QFileSystemModel", "Name");
    case colSize:
      return QCoreApplication::translate("QFileSystemModel", "Size");
    case colType:
      return QCoreApplication::translate("QFileSystemModel", "Type", "All other platforms");
    case colModified:
      return QCoreApplication::translate("QFileSystemModel", "Date Modified");
    default:
      return {};
  }
}

Qt::ItemFlags TFolderList::flags(const QModelIndex& index) const {
  if (!index.isValid() || index.row() >= int(entries_.size())) return Qt::NoItemFlags;
  const TEntry& entry = entries_[std::size_t(index.row())];
  // Files with such names stay enabled, since they are opened by their bytes.
  if (entry.folder && !IsUtf8(entry.bytes)) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace kv::ide
