// The code window's open and save dialogs: Qt's own file dialog, right to left like the rest of
// the program, with its paths left to right and its file details in Arabic.
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include "ide/MainU.h"
#include "platform/qt/EventGuard.h"

namespace kv::ide {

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

// Paints the dialog's folder box with its path left to right. The box lays out its own
// painting from its direction, but the text goes through a painter that takes the
// application's direction, which reads a path right to left: its leading "/" at its end.
class TLeftToRightFolderBox : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    auto* box = static_cast<QComboBox*>(watched);
    GuardEvent([&] { Paint(*box); });
    return true;
  }

 private:
  // As the dialog's own box paints itself: the frame, then the icon and the path, shortened
  // in its middle to the room there is.
  static void Paint(QComboBox& box) {
    QStylePainter painter(&box);
    painter.setLayoutDirection(Qt::LeftToRight);
    painter.setPen(box.palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    option.initFrom(&box);
    option.editable = box.isEditable();
    option.frame = box.hasFrame();
    option.iconSize = box.iconSize();
    option.subControls = QStyle::SC_All;
    option.activeSubControls = QStyle::SC_None;
    if (box.currentIndex() >= 0) {
      option.currentText = box.currentText();
      option.currentIcon = box.itemIcon(box.currentIndex());
    }
    const QRect field = box.style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                    QStyle::SC_ComboBoxEditField, &box);
    option.currentText = option.fontMetrics.elidedText(option.currentText, Qt::ElideMiddle,
                                                       field.width() - option.iconSize.width() - 4);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
  }
};

// Its list of folders the same way: each row drawn by the box's own delegate through a painter
// that reads left to right.
class TLeftToRightRows : public QAbstractItemDelegate {
 public:
  TLeftToRightRows(QAbstractItemDelegate* rows, QObject* parent)
      : QAbstractItemDelegate(parent), rows_(rows) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    painter->save();
    painter->setLayoutDirection(Qt::LeftToRight);
    rows_->paint(painter, option, index);
    painter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return rows_->sizeHint(option, index);
  }

 private:
  QPointer<QAbstractItemDelegate> rows_;  // the box's own, which it keeps as its child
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
    if (auto* folder = dialog.findChild<QComboBox*>(QStringLiteral("lookInCombo"))) {
      folder->setLayoutDirection(Qt::LeftToRight);
      folder->installEventFilter(new TLeftToRightFolderBox(folder));
      if (QAbstractItemDelegate* rows = folder->itemDelegate())
        folder->setItemDelegate(new TLeftToRightRows(rows, folder));
    }
    if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
      name->setLayoutDirection(Qt::LeftToRight);
    // A button with an icon (where the desktop's theme gives them) lays its caption out right
    // to left against the icon and pushes it past its own edge: the buttons show their
    // captions alone.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
      for (QPushButton* button : buttons->findChildren<QPushButton*>()) button->setIcon(QIcon());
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

}  // namespace kv::ide
