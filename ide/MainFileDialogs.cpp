// The code window's open and save dialogs: Qt's own file dialog, right to left like the rest of
// the program, with its paths left to right, and a list of the folder's files that names each
// file by its bytes and gives its details in Arabic.
#include <sys/stat.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <utility>

#include "ide/FolderList.h"
#include "ide/MainU.h"
#include "platform/qt/DialogStacking.h"
#include "platform/qt/EventGuard.h"
#include "platform/qt/QtText.h"

namespace kv::ide {

namespace {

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

// Qt's own dialog (a desktop's native one would hang tests), the program's filter.
void Prepare(QFileDialog& dialog, QFileDialog::AcceptMode accept, QFileDialog::FileMode mode) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setLayoutDirection(Qt::RightToLeft);
  dialog.setAcceptMode(accept);
  dialog.setFileMode(mode);
  dialog.setNameFilter(SourceFileFilter());
  dialog.setDefaultSuffix("KVR");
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

// The toolkit's own (non-native) file dialog, whose list of the folder's files is this
// program's: the toolkit lists only names that are UTF-8 and hands names back as Unicode strings,
// which cannot hold the bytes of one that is not. A name the toolkit can hold is left to it as
// before; a file picked from this list whose name it cannot hold is answered here as the toolkit
// answers for the others (it must exist to be opened; replacing it is asked first), by its bytes.
class TSourceFileDialog : public QFileDialog {
 public:
  TSourceFileDialog(QWidget* parent, AcceptMode accept, FileMode mode) : QFileDialog(parent) {
    Prepare(*this, accept, mode);
    nameBox_ = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (auto* buttons = findChild<QDialogButtonBox*>())
      okButton_ =
          buttons->button(accept == AcceptOpen ? QDialogButtonBox::Open : QDialogButtonBox::Save);
    auto* pages = findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    auto* folders = findChild<QFileSystemModel*>();
    if (!nameBox_ || !okButton_ || !pages || !folders) return;  // not the dialog known here

    view_ = new QTreeView;
    view_->setObjectName(QStringLiteral("fileList"));
    view_->setModel(&files_);
    view_->setRootIsDecorated(false);
    view_->setItemsExpandable(false);
    view_->setUniformRowHeights(true);
    view_->setAllColumnsShowFocus(true);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(mode == ExistingFiles ? QAbstractItemView::ExtendedSelection
                                                  : QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->header()->setStretchLastSection(false);
    view_->header()->setSectionResizeMode(TFolderList::colName, QHeaderView::Stretch);
    for (int column = TFolderList::colSize; column < TFolderList::kColumnCount; ++column)
      view_->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    view_->installEventFilter(this);
    page_ = new QWidget;
    auto* layout = new QVBoxLayout(page_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    pages->addWidget(page_);
    pages->setCurrentWidget(page_);
    // The toolkit's two views of its own list, and its new folder, which it names in that list.
    for (const char* name : {"listModeButton", "detailModeButton", "newFolderButton"})
      if (auto* button = findChild<QWidget*>(QString::fromLatin1(name))) button->hide();

    // After the toolkit's own look at the name box, which turns Open off for a name it cannot
    // find in its list.
    follow_ = {
        connect(folders, &QFileSystemModel::rootPathChanged, this,
                [this] { GuardEvent([&] { Reload(); }); }),
        connect(this, &QFileDialog::filterSelected, this,
                [this] { GuardEvent([&] { Reload(); }); }),
        connect(&watch_, &QFileSystemWatcher::directoryChanged, this,
                [this] { GuardEvent([&] { Reload(); }); }),
        connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { GuardEvent([&] { Picked(); }); }),
        connect(view_, &QAbstractItemView::doubleClicked, this,
                [this](const QModelIndex& index) { GuardEvent([&] { Activate(index); }); }),
        connect(nameBox_, &QLineEdit::textChanged, this, [this] { GuardEvent([&] { KeepOk(); }); }),
    };
    okButton_->installEventFilter(this);
    Reload();
  }

  ~TSourceFileDialog() override {
    // The toolkit's part of the dialog, and the list's view, go after this part's members:
    // nothing of theirs may reach them then.
    for (const QMetaObject::Connection& c : follow_) disconnect(c);
    if (okButton_) okButton_->removeEventFilter(this);
    if (view_) {
      view_->removeEventFilter(this);
      view_->setModel(nullptr);
    }
  }
  TSourceFileDialog(const TSourceFileDialog&) = delete;
  TSourceFileDialog& operator=(const TSourceFileDialog&) = delete;

  // The dialog starts at the file Path (bytes): its folder, and its name in the name box, which
  // stands for that very file while the folder shown is its own.
  void Start(const std::string& path) {
    if (path.empty()) return;
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos) {
      start_ = {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
    }
    selectFile(FileNameText(path));
  }

  // The files chosen, as the file system names them, in the order given.
  std::vector<std::string> ChosenFiles() const {
    if (chosenHere_) return chosen_;
    std::vector<std::string> files;
    for (const QString& f : InTypedOrder(*this, selectedFiles()))
      files.push_back(QFile::encodeName(f).toStdString());
    return files;
  }

 protected:
  void accept() override {
    if (!view_) return QFileDialog::accept();
    std::vector<std::string> chosen;
    bool beyondToolkit = false;
    for (const QString& name : TypedNames(nameBox_->text())) {
      const TName resolved = Resolve(name);
      chosen.push_back(resolved.path);
      beyondToolkit = beyondToolkit || resolved.beyondToolkit;
    }
    chosenHere_ = false;
    if (!beyondToolkit) return QFileDialog::accept();
    if (acceptMode() == AcceptOpen) {
      for (const std::string& file : chosen) {
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
          Tell(QMessageBox::Warning,
               QCoreApplication::translate(
                   "QFileDialog",
                   "%1\nFile not found.\nPlease verify the correct file name was given.")
                   .arg(FileNameText(file.substr(file.find_last_of('/') + 1))),
               QMessageBox::Ok);
          return;
        }
      }
    } else {
      if (chosen.size() != 1) return;
      struct stat st {};
      if (::stat(chosen.front().c_str(), &st) == 0 &&
          Tell(QMessageBox::Warning,
               QCoreApplication::translate("QFileDialog",
                                           "%1 already exists.\nDo you want to replace it?")
                   .arg(FileNameText(chosen.front().substr(chosen.front().find_last_of('/') + 1))),
               QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    }
    chosen_ = std::move(chosen);
    chosenHere_ = true;
    QDialog::accept();
  }

  void showEvent(QShowEvent* event) override {
    QFileDialog::showEvent(event);
    if (auto* pages = findChild<QStackedWidget*>(QStringLiteral("stackedWidget")); pages && page_)
      pages->setCurrentWidget(page_);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == view_ && event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // The row's own action, and no more: the key does not go on to the dialog's default
        // button, which would act on the name box as well.
        GuardEvent([&] { Activate(view_->currentIndex()); });
        return true;
      }
    }
    // The toolkit turns Open off again wherever it looks at the name box.
    if (watched == okButton_ && event->type() == QEvent::EnabledChange && !okButton_->isEnabled())
      QMetaObject::invokeMethod(
          this, [this] { GuardEvent([&] { KeepOk(); }); }, Qt::QueuedConnection);
    return QFileDialog::eventFilter(watched, event);
  }

 private:
  struct TPicked {
    std::string folder, name;  // bytes
    QString shown;
  };
  struct TName {
    std::string path;  // bytes
    bool beyondToolkit = false;
  };

  // The list follows the folder and the filter the toolkit's parts of the dialog choose.
  void Reload() {
    const QString folder = directory().absolutePath();
    if (!watch_.directories().isEmpty()) watch_.removePaths(watch_.directories());
    if (!folder.isEmpty()) watch_.addPath(folder);
    const std::string bytes = QFile::encodeName(folder).toStdString();
    const bool same = bytes == files_.Folder();
    files_.Load(bytes, TFolderList::FilterPatterns(selectedNameFilter()));
    // The rows picked stay picked when the folder is read again.
    if (same) {
      const QSignalBlocker quiet(view_->selectionModel());
      for (const TPicked& p : picked_)
        if (const int row = files_.RowOf(p.name); row >= 0 && p.folder == bytes)
          view_->selectionModel()->select(files_.index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    } else {
      picked_.clear();
    }
    KeepOk();
  }

  // The files picked in the list go into the name box, as the toolkit's list does it.
  void Picked() {
    picked_.clear();
    QStringList names;
    for (const QModelIndex& index : view_->selectionModel()->selectedRows(TFolderList::colName)) {
      const TFolderList::TEntry& entry = files_.Entry(index.row());
      if (entry.folder) continue;
      picked_.push_back({files_.Folder(), entry.bytes, entry.shown});
      names.push_back(entry.shown);
    }
    if (names.isEmpty()) return;
    if (names.size() > 1)
      for (QString& name : names) name = u'"' + name + u'"';
    nameBox_->setText(names.join(u' '));
  }

  // A double click or Return on a row: into a folder, or the file chosen.
  void Activate(const QModelIndex& index) {
    if (!index.isValid() || !(files_.flags(index) & Qt::ItemIsEnabled)) return;
    const TFolderList::TEntry& entry = files_.Entry(index.row());
    if (entry.folder) {
      setDirectory(FileNameText(files_.PathOf(entry.bytes)));
      return;
    }
    if (!view_->selectionModel()->isRowSelected(index.row(), {})) {
      view_->selectionModel()->select(
          index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    accept();
  }

  // What a name of the name box names: the file picked in the list (or the file the dialog
  // started at) that is shown so, in the folder shown; else the name as typed.
  TName Resolve(const QString& name) const {
    if (name.contains(u'/'))
      return {QFile::encodeName(QDir::cleanPath(directory().absoluteFilePath(name))).toStdString()};
    const std::string typed = QFile::encodeName(name).toStdString();
    auto stands = [&](const std::string& folder, const std::string& file) -> std::optional<TName> {
      if (folder != files_.Folder() || FileNameText(file) != name) return std::nullopt;
      return TName{files_.PathOf(file), file != typed};
    };
    for (const TPicked& p : picked_)
      if (auto r = stands(p.folder, p.name)) return *r;
    if (auto r = stands(start_.first, start_.second)) return *r;
    return {files_.PathOf(typed)};
  }

  // Open (or Save) stays on for names that only this list can give.
  void KeepOk() {
    if (!okButton_ || okButton_->isEnabled()) return;
    const QStringList names = TypedNames(nameBox_->text());
    if (names.isEmpty()) return;
    for (const QString& name : names)
      if (!Resolve(name).beyondToolkit) return;
    okButton_->setEnabled(true);
  }

  int Tell(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, windowTitle(), text, buttons, this);
    if (buttons & QMessageBox::No) box.setDefaultButton(QMessageBox::No);
    return ExecAbove(box);
  }

  TFolderList files_;
  QTreeView* view_ = nullptr;
  QWidget* page_ = nullptr;
  QLineEdit* nameBox_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QFileSystemWatcher watch_;
  std::vector<TPicked> picked_;
  std::pair<std::string, std::string> start_;  // folder, name (bytes)
  std::vector<std::string> chosen_;
  bool chosenHere_ = false;
  std::vector<QMetaObject::Connection> follow_;  // what the list follows
};

class TQtFileDialogs : public TFileDialogs {
 public:
  std::vector<std::string> OpenFiles(QWidget* parent) override {
    TSourceFileDialog dialog(parent, QFileDialog::AcceptOpen, QFileDialog::ExistingFiles);
    if (ExecAbove(dialog) != QDialog::Accepted) return {};
    return dialog.ChosenFiles();
  }

  std::optional<std::string> SaveFile(QWidget* parent, const std::string& start) override {
    TSourceFileDialog dialog(parent, QFileDialog::AcceptSave, QFileDialog::AnyFile);
    dialog.Start(start);
    if (ExecAbove(dialog) != QDialog::Accepted) return std::nullopt;
    const std::vector<std::string> chosen = dialog.ChosenFiles();
    if (chosen.empty()) return std::nullopt;
    return chosen.front();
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
