// TSearchForm: the search window, and what both search windows share.
#include "ide/SearchU.h"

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
#include <QVBoxLayout>

#include "editor/CodeEditWidget.h"
#include "ide/MainU.h"
#include "ide/ReplaceU.h"
#include "platform/Cp1256.h"
#include "platform/qt/QtText.h"
#include "widgets/ArDialogs.h"

namespace kv {

namespace {

QString Utf8(const char* text) { return QString::fromUtf8(text); }

constexpr int kSearchWidth = 380;

}  // namespace

namespace searchwindows {

TCodeSearchOptions WithFlag(TCodeSearchOptions options, TCodeSearchOptions flag, bool on) {
  return on ? TCodeSearchOptions(options | flag) : TCodeSearchOptions(options & ~flag);
}

TCodeSearchOptions WithDirection(TCodeSearchOptions options, int index) {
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
  box->setLayoutDirection(Qt::LeftToRight);
  box->lineEdit()->setLayoutDirection(Qt::LeftToRight);
  return box;
}

bool HistoryHas(const QComboBox* box, const QString& text) {
  return box->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive) >= 0;
}

void AddToHistory(QComboBox* box, const QString& text) {
  if (!text.isEmpty() && !HistoryHas(box, text)) box->addItem(text);
}

void CopyHistory(const QComboBox* from, QComboBox* to) {
  if (from == to) return;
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
    if ((key != Qt::Key_Return && key != Qt::Key_Enter) || box_->view()->isVisible()) return false;
    action_();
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
  box->lineEdit()->installEventFilter(filter);
}

void ShowNotFound() { ArMessageDlg(Utf8ToCp1256(kArNotFound), mtInformation, Btn(mbOK), 0); }

}  // namespace searchwindows

using namespace searchwindows;

TSearchForm::TSearchForm(TMainForm& main, QWidget* parent) : QDialog(parent), main_(main) {
  setObjectName("SearchForm");
  setWindowTitle(Utf8(kArSearchCaption));
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setModal(false);
  setLayoutDirection(Qt::RightToLeft);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 6, 6, 6);
  column->setSpacing(6);

  auto* top = new QHBoxLayout;
  auto* label1 = new QLabel(Utf8(kArSearchFor), this);
  label1->setObjectName("Label1");
  comboBox1_ = MakeHistoryBox(this, "ComboBox1");
  label1->setBuddy(comboBox1_);
  button4_ = new QPushButton(Utf8(kArExpanded), this);
  button4_->setObjectName("Button4");
  button4_->setAutoDefault(false);
  button4_->setFixedWidth(27);
  top->addWidget(label1);
  top->addWidget(comboBox1_, 1);
  top->addWidget(button4_);
  column->addLayout(top);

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
  auto* label2 = new QLabel(Utf8(kArDirection), groupBox1_);
  label2->setObjectName("Label2");
  comboBox2_ = new QComboBox(groupBox1_);
  comboBox2_->setObjectName("ComboBox2");
  comboBox2_->addItems({Utf8(kArDirectionDown), Utf8(kArDirectionUp)});
  comboBox2_->setCurrentIndex(0);
  grid->addWidget(checkBox1_, 0, 0, 1, 2);
  grid->addWidget(checkBox2_, 1, 0, 1, 2);
  grid->addWidget(checkBox3_, 2, 0, 1, 2);
  grid->addWidget(label2, 3, 0);
  grid->addWidget(comboBox2_, 3, 1);
  column->addWidget(groupBox1_);

  auto* buttons = new QHBoxLayout;
  button1_ = new QPushButton(Utf8(kArFind), this);
  button1_->setObjectName("Button1");
  button1_->setDefault(true);
  button2_ = new QPushButton(Utf8(kArFindNext), this);
  button2_->setObjectName("Button2");
  button2_->setAutoDefault(false);
  button2_->hide();
  button3_ = new QPushButton(Utf8(kArClose), this);
  button3_->setObjectName("Button3");
  button3_->setAutoDefault(false);
  buttons->addWidget(button1_);
  buttons->addWidget(button2_);
  buttons->addWidget(button3_);
  buttons->addStretch(1);
  column->addLayout(buttons);
  column->addStretch(1);
  setFixedSize(kSearchWidth, kSearchExpandedHeight);

  connect(checkBox1_, &QCheckBox::clicked, this,
          [this](bool on) { options_ = WithFlag(options_, ssoMatchCase, on); });
  connect(checkBox2_, &QCheckBox::clicked, this,
          [this](bool on) { options_ = WithFlag(options_, ssoWholeWord, on); });
  connect(checkBox3_, &QCheckBox::clicked, this,
          [this](bool on) { options_ = WithFlag(options_, ssoSelectedOnly, on); });
  connect(comboBox2_, &QComboBox::activated, this,
          [this](int index) { options_ = WithDirection(options_, index); });
  connect(button1_, &QPushButton::clicked, this, [this] { Button1Click(); });
  OnEnter(comboBox1_, [this] { Button1Click(); });
  connect(button3_, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(button4_, &QPushButton::clicked, this, [this] { Button4Click(); });
}

void TSearchForm::Button1Click() {
  TCodeEdit* editor = main_.ActiveEditor();
  if (main_.PageCount() == 0 || !editor) return;
  const QString text = comboBox1_->currentText();
  if (!text.isEmpty() && !HistoryHas(comboBox1_, text)) {
    AddToHistory(comboBox1_, text);
    if (TReplaceForm* replace = main_.ReplaceForm()) {
      CopyHistory(comboBox1_, replace->ComboBox1());
      CopyHistory(comboBox1_, replace->ComboBox3());
    }
  }
  if (editor->SearchReplace(FromQString(text), std::string(), options_) == 0) ShowNotFound();
}

void TSearchForm::Button4Click() {
  if (button1_->isHidden())
    ExpandOptions();
  else
    CollapseOptions();
}

void TSearchForm::CollapseOptions() {
  groupBox1_->hide();
  button1_->hide();
  button2_->hide();
  button3_->hide();
  setFixedSize(kSearchWidth, kSearchCollapsedHeight);
  button4_->setText(Utf8(kArCollapsed));
}

void TSearchForm::ExpandOptions() {
  setFixedSize(kSearchWidth, kSearchExpandedHeight);
  groupBox1_->show();
  button1_->show();
  button2_->show();
  button3_->show();
  button4_->setText(Utf8(kArExpanded));
}

}  // namespace kv
