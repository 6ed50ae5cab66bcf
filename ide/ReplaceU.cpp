// TReplaceForm: the replace window.
#include "ide/ReplaceU.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ide/MainU.h"
#include "platform/qt/EventGuard.h"
#include "platform/qt/QtText.h"

namespace kv::ide {
using namespace kv::editor;

using namespace searchwindows;

// The two text rows sit in a grid whose second column takes the spare width; the options group
// gets the extra "ask before replacing" box, named here and checked at start.
TReplaceForm::TReplaceForm(TMainForm& main, QWidget* parent) : TSearchWindow(main, parent) {
  setObjectName("ReplaceForm");
  setWindowTitle(Utf8(kArReplaceCaption));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 6, 6, 6);
  auto* texts = new QGridLayout;
  QLabel* label1 = MakeSearchText();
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

  checkBox4_ = MakeOptions(kArAskBeforeReplacing);
  checkBox4_->setObjectName("CheckBox4");
  checkBox4_->setChecked(true);
  column->addWidget(groupBox1_);
  column->addLayout(MakeButtons(kArReplace, kArReplaceAllButton));
  setMinimumWidth(380);

  // Each click runs inside GuardEvent; Enter in either text box acts as Replace, while the close
  // button only rejects the dialog.
  connect(button1_, &QPushButton::clicked, this, [this] { GuardEvent([&] { Button1Click(); }); });
  connect(button2_, &QPushButton::clicked, this, [this] { GuardEvent([&] { Button2Click(); }); });
  connect(button3_, &QPushButton::clicked, this, [this] { GuardEvent([&] { reject(); }); });
  OnEnter(comboBox1_, [this] { Button1Click(); });
  OnEnter(comboBox3_, [this] { Button1Click(); });
}

void TReplaceForm::Button1Click() {
  done(QDialog::Accepted);
  // Sets ssoReplace and clears ssoReplaceAll so the two modes never hold together; ssoPrompt is
  // added as well.
  options_ = TCodeSearchOptions((options_ | ssoReplace | ssoPrompt) & ~ssoReplaceAll);
  // The window is already closed above, so with no page open the click only closes it.
  if (main_.PageCount() == 0) return;
  const QString text = comboBox1_->currentText();
  // Only a new, non-empty search text touches the history: it and the replacement both go into
  // ComboBox1's list, ComboBox3 then takes a copy of that list, and the main form passes it on.
  if (!text.isEmpty() && !HistoryHas(comboBox1_, text)) {
    AddToHistory(comboBox1_, text);
    AddToHistory(comboBox1_, comboBox3_->currentText());
    CopyHistory(comboBox1_, comboBox3_);
    main_.ShareSearchHistory(*this);
  }
  Replace();
}

void TReplaceForm::Button2Click() {
  done(QDialog::Accepted);
  // The mirror of Button1Click: replace all on, single replace off; the history is left as it is.
  options_ = TCodeSearchOptions((options_ | ssoReplaceAll | ssoPrompt) & ~ssoReplace);
  if (main_.PageCount() == 0) return;
  Replace();
}

// Each match goes through the editor frame's replace handler.
void TReplaceForm::Replace() {
  SearchActiveEditor(comboBox1_->currentText(), comboBox3_->currentText());
}

}  // namespace kv::ide
