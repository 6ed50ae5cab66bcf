// TReplaceForm: the replace window.
#include "ide/ReplaceU.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/CodeEditWidget.h"
#include "ide/MainU.h"
#include "ide/SearchU.h"
#include "platform/qt/QtText.h"

namespace kv {

namespace {

QString Utf8(const char* text) { return QString::fromUtf8(text); }

}  // namespace

using namespace searchwindows;

TReplaceForm::TReplaceForm(TMainForm& main, QWidget* parent) : QDialog(parent), main_(main) {
  setObjectName("ReplaceForm");
  setWindowTitle(Utf8(kArReplaceCaption));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
  setLayoutDirection(Qt::RightToLeft);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 6, 6, 6);
  auto* texts = new QGridLayout;
  auto* label1 = new QLabel(Utf8(kArSearchFor), this);
  label1->setObjectName("Label1");
  comboBox1_ = MakeHistoryBox(this, "ComboBox1");
  label1->setBuddy(comboBox1_);
  auto* label3 = new QLabel(Utf8(kArReplaceWith), this);
  label3->setObjectName("Label3");
  comboBox3_ = MakeHistoryBox(this, "ComboBox3");
  label3->setBuddy(comboBox3_);
  texts->addWidget(label1, 0, 0);
  texts->addWidget(comboBox1_, 0, 1);
  texts->addWidget(label3, 1, 0);
  texts->addWidget(comboBox3_, 1, 1);
  texts->setColumnStretch(1, 1);
  column->addLayout(texts);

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
  checkBox4_ = new QCheckBox(Utf8(kArAskBeforeReplacing), groupBox1_);
  checkBox4_->setObjectName("CheckBox4");
  checkBox4_->setChecked(true);
  auto* label2 = new QLabel(Utf8(kArDirection), groupBox1_);
  label2->setObjectName("Label2");
  comboBox2_ = new QComboBox(groupBox1_);
  comboBox2_->setObjectName("ComboBox2");
  comboBox2_->addItems({Utf8(kArDirectionDown), Utf8(kArDirectionUp)});
  comboBox2_->setCurrentIndex(0);
  grid->addWidget(checkBox1_, 0, 0, 1, 2);
  grid->addWidget(checkBox2_, 1, 0, 1, 2);
  grid->addWidget(checkBox3_, 2, 0, 1, 2);
  grid->addWidget(checkBox4_, 3, 0, 1, 2);
  grid->addWidget(label2, 4, 0);
  grid->addWidget(comboBox2_, 4, 1);
  column->addWidget(groupBox1_);

  auto* buttons = new QHBoxLayout;
  button1_ = new QPushButton(Utf8(kArReplace), this);
  button1_->setObjectName("Button1");
  button1_->setDefault(true);
  button2_ = new QPushButton(Utf8(kArReplaceAllButton), this);
  button2_->setObjectName("Button2");
  button2_->setAutoDefault(false);
  button3_ = new QPushButton(Utf8(kArClose), this);
  button3_->setObjectName("Button3");
  button3_->setAutoDefault(false);
  buttons->addWidget(button1_);
  buttons->addWidget(button2_);
  buttons->addWidget(button3_);
  buttons->addStretch(1);
  column->addLayout(buttons);
  setMinimumWidth(380);

  connect(checkBox1_, &QCheckBox::clicked, this,
          [this](bool on) { options_ = WithFlag(options_, ssoMatchCase, on); });
  connect(checkBox2_, &QCheckBox::clicked, this,
          [this](bool on) { options_ = WithFlag(options_, ssoWholeWord, on); });
  connect(checkBox3_, &QCheckBox::clicked, this,
          [this](bool on) { options_ = WithFlag(options_, ssoSelectedOnly, on); });
  connect(comboBox2_, &QComboBox::activated, this,
          [this](int index) { options_ = WithDirection(options_, index); });
  connect(button1_, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(button2_, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(button3_, &QPushButton::clicked, this, [this] { reject(); });
  OnEnter(comboBox1_, [this] { Button1Click(); });
  OnEnter(comboBox3_, [this] { Button1Click(); });
}

void TReplaceForm::Button1Click() {
  done(QDialog::Accepted);
  options_ = TCodeSearchOptions((options_ | ssoReplace | ssoPrompt) & ~ssoReplaceAll);
  if (main_.PageCount() == 0) return;
  const QString text = comboBox1_->currentText();
  if (!text.isEmpty() && !HistoryHas(comboBox1_, text)) {
    AddToHistory(comboBox1_, text);
    AddToHistory(comboBox1_, comboBox3_->currentText());
    CopyHistory(comboBox1_, comboBox3_);
    if (TSearchForm* search = main_.SearchForm()) CopyHistory(comboBox1_, search->ComboBox1());
  }
  Replace();
}

void TReplaceForm::Button2Click() {
  done(QDialog::Accepted);
  options_ = TCodeSearchOptions((options_ | ssoReplaceAll | ssoPrompt) & ~ssoReplace);
  if (main_.PageCount() == 0) return;
  Replace();
}

void TReplaceForm::Replace() {
  TCodeEdit* editor = main_.ActiveEditor();
  if (!editor) return;
  // Each match goes through the editor frame's replace handler.
  if (editor->SearchReplace(FromQString(comboBox1_->currentText()),
                            FromQString(comboBox3_->currentText()), options_) == 0)
    ShowNotFound();
}

}  // namespace kv
