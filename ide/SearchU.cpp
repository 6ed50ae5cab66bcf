// TSearchForm: the search window.
#include "ide/SearchU.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ide/MainU.h"
#include "platform/qt/EventGuard.h"
#include "platform/qt/QtText.h"

namespace kv::ide {

namespace {

// The fixed width FixHeight gives the window, folded or not.
constexpr int kSearchWidth = 380;

}  // namespace

using namespace searchwindows;

TSearchForm::TSearchForm(TMainForm& main, QWidget* parent) : TSearchWindow(main, parent) {
  setObjectName("SearchForm");
  setWindowTitle(Utf8(kArSearchCaption));
  // A tool window that stays on top and is not modal, so the code window keeps taking input while
  // it is open.
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setModal(false);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 6, 6, 6);
  column->setSpacing(6);

  auto* top = new QHBoxLayout;
  QLabel* label1 = MakeSearchText();
  button4_ = new QPushButton(Utf8(kArExpanded), this);
  button4_->setObjectName("Button4");
  button4_->setAutoDefault(false);
  button4_->setFixedWidth(27);
  top->addWidget(label1);
  top->addWidget(comboBox1_, 1);
  top->addWidget(button4_);
  column->addLayout(top);
  MakeOptions();
  column->addWidget(groupBox1_);
  column->addLayout(MakeButtons(kArFind, kArFindNext));
  // The second button made by MakeButtons is hidden from the start.
  button2_->hide();
  column->addStretch(1);
  // Sized after the whole layout is built, so the layout's minimum counts every control.
  FixHeight(kSearchExpandedHeight);

  connect(button1_, &QPushButton::clicked, this, [this] { GuardEvent([&] { Button1Click(); }); });
  OnEnter(comboBox1_, [this] { Button1Click(); });
  connect(button3_, &QPushButton::clicked, this, [this] { GuardEvent([&] { Button3Click(); }); });
  connect(button4_, &QPushButton::clicked, this, [this] { GuardEvent([&] { Button4Click(); }); });
}

void TSearchForm::FixHeight(int height) {
  // The layout is asked afresh: the controls just shown or hidden change what it needs.
  layout()->invalidate();
  // setFixedSize also stops resizing; e.g. folded with a layout needing 50 pixels, the height is
  // max(39, 50) = 50.
  setFixedSize(kSearchWidth, std::max(height, layout()->minimumSize().height()));
}

void TSearchForm::Button1Click() {
  // Does nothing unless a page is open and the main form has an active editor, even when a target
  // editor is set.
  if (main_.PageCount() == 0 || !main_.ActiveEditor()) return;
  const QString text = comboBox1_->currentText();
  if (!text.isEmpty() && !HistoryHas(comboBox1_, text)) {
    AddToHistory(comboBox1_, text);
    main_.ShareSearchHistory(*this);
  }
  SearchActiveEditor(text, QString());
}

void TSearchForm::Button4Click() {
  // A hidden Button1 marks the folded state, so the fold button toggles by it rather than by a
  // flag of its own.
  if (button1_->isHidden())
    ExpandOptions();
  else
    CollapseOptions();
}

// Leaves only the search row; the fold button's arrow then points the way to unfold.
void TSearchForm::CollapseOptions() {
  groupBox1_->hide();
  button1_->hide();
  button2_->hide();
  button3_->hide();
  FixHeight(kSearchCollapsedHeight);
  button4_->setText(Utf8(kArCollapsed));
}

void TSearchForm::ExpandOptions() {
  groupBox1_->show();
  button1_->show();
  button2_->show();
  button3_->show();
  FixHeight(kSearchExpandedHeight);
  button4_->setText(Utf8(kArExpanded));
}

}  // namespace kv::ide
