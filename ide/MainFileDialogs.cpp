// The code window's open and save dialogs: Qt's own file dialog, right to left like the rest of
// the program, with its paths left to right and its file details in Arabic.
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QLocale>

#include "ide/MainU.h"

namespace kv {

namespace {

// Columns of the file system model.
enum { colFileSize = 1, colFileModified = 3 };

// The sizes and dates of the file list in Arabic: the file system model writes them in the
// system's language, where an English "2.93 KiB" inside the mirrored list reads "KiB 2.93".
class TArabicFileDetails : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || !files || !index.isValid())
      return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    if (index.column() == colFileSize) {
      if (files->isDir(source)) return QString();
      return arabic_.formattedDataSize(files->size(source), 2, QLocale::DataSizeTraditionalFormat);
    }
    if (index.column() == colFileModified) {
      const QDateTime modified = files->lastModified(source);
      return modified.isValid() ? arabic_.toString(modified, QLocale::ShortFormat) : QString();
    }
    return QIdentityProxyModel::data(index, role);
  }

 private:
  QLocale arabic_{QLocale::Arabic};
};

class TQtFileDialogs : public TFileDialogs {
  // Qt's own dialog (a desktop's native one would hang tests), the program's filter.
  static void Prepare(QFileDialog& dialog, QFileDialog::AcceptMode accept,
                      QFileDialog::FileMode mode) {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.setAcceptMode(accept);
    dialog.setFileMode(mode);
    dialog.setNameFilter(SourceFileFilter());
    dialog.setDefaultSuffix("KVR");
    dialog.setProxyModel(new TArabicFileDetails(&dialog));
    // A path laid out right to left shows its first slash at its end: the folder box and the
    // name box read left to right.
    if (auto* folder = dialog.findChild<QComboBox*>(QStringLiteral("lookInCombo")))
      folder->setLayoutDirection(Qt::LeftToRight);
    if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
      name->setLayoutDirection(Qt::LeftToRight);
  }

 public:
  std::vector<std::string> OpenFiles(QWidget* parent) override {
    QFileDialog dialog(parent);
    Prepare(dialog, QFileDialog::AcceptOpen, QFileDialog::ExistingFiles);
    std::vector<std::string> files;
    if (dialog.exec() != QDialog::Accepted) return files;
    for (const QString& f : dialog.selectedFiles()) files.push_back(f.toStdString());
    return files;
  }

  std::optional<std::string> SaveFile(QWidget* parent, const std::string& start) override {
    QFileDialog dialog(parent);
    Prepare(dialog, QFileDialog::AcceptSave, QFileDialog::AnyFile);
    if (!start.empty()) dialog.selectFile(QString::fromStdString(start));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
  }
};

}  // namespace

std::unique_ptr<TFileDialogs> MakeQtFileDialogs() { return std::make_unique<TQtFileDialogs>(); }

// Qt matches the patterns by letter case here, so each extension is listed in its three forms.
QString SourceFileFilter() {
  return QStringLiteral(
      "3D Kinovar File (*.KVR *.kvr *.Kvr);;Text Files (*.txt);;Pascal Units (*.pas);;"
      "All Files (*)");
}

}  // namespace kv
