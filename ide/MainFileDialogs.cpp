// The code window's open and save dialogs: Qt's own file dialog, right to left like the rest of
// the program, with its paths left to right and its file details in Arabic.
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>

#include "ide/MainU.h"
#include "platform/qt/DialogStacking.h"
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

// The names typed in the dialog's name box, in the order typed: several in double quotes
// ("a" "b"), or the one name the box holds.
QStringList TypedNames(const QString& text) {
  if (!text.contains(u'"')) return text.trimmed().isEmpty() ? QStringList() : QStringList{text};
  QStringList names;
  qsizetype at = 0;
  while ((at = text.indexOf(u'"', at)) >= 0) {
    const qsizetype close = text.indexOf(u'"', at + 1);
    if (close < 0) break;
    if (close > at + 1) names.push_back(text.mid(at + 1, close - at - 1));
    at = close + 1;
  }
  return names;
}

// The files chosen, in the order the learner gave them. The dialog answers with the rows selected
// in its list, in the list's order, and while names are typed one by one its selection can lose
// one of them (a name typed after the others, its row toggled off again). The names typed in the
// name box are what the learner chose: when each names an existing file, they are the answer, in
// the order typed; otherwise the dialog's own answer stands, put in that order as far as it goes.
QStringList InTypedOrder(const QFileDialog& dialog, QStringList chosen) {
  const auto* nameBox = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (!nameBox) return chosen;
  const QDir folder = dialog.directory();
  QStringList typed;
  for (const QString& name : TypedNames(nameBox->text())) {
    const QString file = QDir::cleanPath(folder.absoluteFilePath(name));
    if (!typed.contains(file)) typed.push_back(file);
  }
  if (!typed.isEmpty() && std::all_of(typed.begin(), typed.end(),
                                      [](const QString& f) { return QFileInfo(f).isFile(); }))
    return typed;
  auto rank = [&](const QString& file) {
    const qsizetype i = typed.indexOf(QDir::cleanPath(file));
    return i < 0 ? typed.size() : i;
  };
  std::stable_sort(chosen.begin(), chosen.end(),
                   [&](const QString& a, const QString& b) { return rank(a) < rank(b); });
  return chosen;
}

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
    if (ExecAbove(dialog) != QDialog::Accepted) return files;
    for (const QString& f : InTypedOrder(dialog, dialog.selectedFiles()))
      files.push_back(f.toStdString());
    return files;
  }

  std::optional<std::string> SaveFile(QWidget* parent, const std::string& start) override {
    QFileDialog dialog(parent);
    Prepare(dialog, QFileDialog::AcceptSave, QFileDialog::AnyFile);
    if (!start.empty()) dialog.selectFile(QString::fromStdString(start));
    if (ExecAbove(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
      return std::nullopt;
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
