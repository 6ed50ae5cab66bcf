// TSearchWindow: the controls, flags and histories of the search and the replace window.
#include "ide/SearchWindow.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <utility>

#include "editor/qt/CodeEditWidget.h"
#include "ide/MainU.h"
#include "platform/Cp1256.h"
#include "platform/qt/EventGuard.h"
#include "platform/qt/QtText.h"
#include "widgets/ArDialogs.h"

namespace kv::ide {
using namespace kv::editor;
using namespace kv::widgets;

namespace searchwindows {

// E.g. options holding ssoMatchCase, flag ssoWholeWord and on true give both flags; on false
// clears only ssoWholeWord and keeps the rest.
TCodeSearchOptions WithFlag(TCodeSearchOptions options, TCodeSearchOptions flag, bool on) {
  return on ? TCodeSearchOptions(options | flag) : TCodeSearchOptions(options & ~flag);
}

TCodeSearchOptions WithDirection(TCodeSearchOptions options, int index) {
  // Backwards and entire scope are kept apart: each index sets at most one and clears the other;
  // an index outside 0 to 2 leaves the options as they were.
  switch (index) {
    case 0:
      return options & ~(ssoBackwards | ssoEntireScope);
    case 1:
      return (options | ssoBackwards) & ~ssoEntireScope;
    case 2:
      return (options | ssoEntireScope) & ~ssoBackwards;
    default:
      return options;
  }
}

QComboBox* MakeHistoryBox(QWidget* parent, const char* name) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  box->setEditable(true);
  // The lists are kept by hand: Enter searches, it does not file the text.
  box->setInsertPolicy(QComboBox::NoInsert);
  // The texts read left to right inside windows that read right to left; the line edit is set too,
  // as it is a widget of its own.
  box->setLayoutDirection(Qt::LeftToRight);
  box->lineEdit()->setLayoutDirection(Qt::LeftToRight);
  return box;
}

bool HistoryHas(const QComboBox* box, const QString& text) {
  // Exact, case-sensitive comparison: "Foo" and "foo" are kept as two entries.
  return box->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive) >= 0;
}

void AddToHistory(QComboBox* box, const QString& text) {
  if (!text.isEmpty() && !HistoryHas(box, text)) box->addItem(text);
}

void CopyHistory(const QComboBox* from, QComboBox* to) {
  if (from == to) return;
  // clear() also empties an editable box's edit text, so it is saved first and put back after the
  // list is refilled.
  const QString kept = to->currentText();
  QStringList items;
  for (int i = 0; i < from->count(); ++i) items << from->itemText(i);
  to->clear();
  to->addItems(items);
  to->setEditText(kept);
}

namespace {

class TEnterFilter : public QObject {
 public:
  TEnterFilter(QComboBox* box, std::function<void()> action)
      : QObject(box), box_(box), action_(std::move(action)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    // With the drop-down open, Enter picks a list entry, so the key passes on untouched; any other
    // key always passes.
    if ((key != Qt::Key_Return && key != Qt::Key_Enter) || box_->view()->isVisible()) return false;
    GuardEvent([&] { action_(); });
    // Eating the key keeps it from the dialog, where it would also press the default button.
    return true;
  }

 private:
  QComboBox* box_;
  std::function<void()> action_;
};

}  // namespace

void OnEnter(QComboBox* box, std::function<void()> action) {
  auto* filter = new TEnterFilter(box, std::move(action));
  box->installEventFilter(filter);
  // Installed on the line edit as well, since typed keys go to it rather than to the combo box.
  box->lineEdit()->installEventFilter(filter);
}

void ShowNotFound() { ArMessageDlg(Utf8ToCp1256(kArNotFound), mtInformation, Btn(mbOK), 0); }

}  // namespace searchwindows

using namespace searchwindows;

TSearchWindow::TSearchWindow(TMainForm& main, QWidget* parent) : QDialog(parent), main_(main) {
  setLayoutDirection(Qt::RightToLeft);
}

QLabel* TSearchWindow::MakeSearchText() {
  auto* label = new QLabel(Utf8(kArSearchFor), this);
  label->setObjectName("Label1");
  // Sets comboBox1_, so a derived constructor calls this before placing comboBox1_ in its layout.
  comboBox1_ = MakeHistoryBox(this, "ComboBox1");
  label->setBuddy(comboBox1_);
  return label;
}

QCheckBox* TSearchWindow::MakeOptions(const char* extraCaption) {
  groupBox1_ = new QGroupBox(Utf8(kArSearchOptions), this);
  groupBox1_->setObjectName("GroupBox1");
  auto* grid = new QGridLayout(groupBox1_);
  checkBox1_ = new QCheckBox(Utf8(kArMatchCase), groupBox1_);
  checkBox1_->setObjectName("CheckBox1");
  checkBox2_ = new QCheckBox(Utf8(kArWholeWord), groupBox1_);
  checkBox2_->setObjectName("CheckBox2");
  // Shown as the options start: without "selected only".
  checkBox3_ = new QCheckBox(Utf8(kArSelectedOnly), groupBox1_);
  checkBox3_->setObjectName("CheckBox3");
  // The extra box is tied to no option here; what it does is left to the caller it is returned to.
  QCheckBox* extra = extraCaption ? new QCheckBox(Utf8(extraCaption), groupBox1_) : nullptr;
  auto* label2 = new QLabel(Utf8(kArDirection), groupBox1_);
  label2->setObjectName("Label2");
  comboBox2_ = new QComboBox(groupBox1_);
  comboBox2_->setObjectName("ComboBox2");
  comboBox2_->addItems({Utf8(kArDirectionDown), Utf8(kArDirectionUp)});
  comboBox2_->setCurrentIndex(0);
  int row = 0;
  // A null extra is skipped, so the direction row lands on row 3 without an extra box and on row 4
  // with one.
  for (QCheckBox* box : {checkBox1_, checkBox2_, checkBox3_, extra})
    if (box) grid->addWidget(box, row++, 0, 1, 2);
  grid->addWidget(label2, row, 0);
  grid->addWidget(comboBox2_, row, 1);

  const std::pair<QCheckBox*, TCodeSearchOptions> flags[] = {
      {checkBox1_, ssoMatchCase}, {checkBox2_, ssoWholeWord}, {checkBox3_, ssoSelectedOnly}};
  for (const auto& entry : flags) {
    const TCodeSearchOptions flag = entry.second;
    // clicked fires only on a user's click, so setChecked from code leaves options_ as it is;
    // activated below likewise fires only on a user's choice.
    connect(entry.first, &QCheckBox::clicked, this, [this, flag](bool on) {
      GuardEvent([&] { options_ = WithFlag(options_, flag, on); });
    });
  }
  connect(comboBox2_, &QComboBox::activated, this,
          [this](int index) { GuardEvent([&] { options_ = WithDirection(options_, index); }); });
  return extra;
}

QHBoxLayout* TSearchWindow::MakeButtons(const char* first, const char* second) {
  auto* row = new QHBoxLayout;
  button1_ = new QPushButton(Utf8(first), this);
  button1_->setObjectName("Button1");
  // Button1 is the dialog's default; the others have autoDefault off so taking focus does not make
  // them the default.
  button1_->setDefault(true);
  button2_ = new QPushButton(Utf8(second), this);
  button2_->setObjectName("Button2");
  button2_->setAutoDefault(false);
  button3_ = new QPushButton(Utf8(kArClose), this);
  button3_->setObjectName("Button3");
  button3_->setAutoDefault(false);
  row->addWidget(button1_);
  row->addWidget(button2_);
  row->addWidget(button3_);
  row->addStretch(1);
  return row;
}

void TSearchWindow::SetTargetEditor(TCodeEdit* editor) {
  // The flag is kept apart from the QPointer: once the editor is destroyed, target_ reads null
  // while targeted_ stays true, so searches then do nothing instead of falling back to the active
  // editor.
  targeted_ = editor != nullptr;
  target_ = editor;
}

void TSearchWindow::SearchActiveEditor(const QString& text, const QString& by) {
  TCodeEdit* editor = targeted_ ? target_.data() : main_.ActiveEditor();
  if (!editor) return;
  // SearchReplace gives the count of matches; zero brings the not-found message.
  if (editor->SearchReplace(FromQString(text), FromQString(by), options_) == 0) ShowNotFound();
}

}  // namespace kv::ide
