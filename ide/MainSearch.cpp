// The code window's side of search and replace: the two windows, opening them at the caret's
// word, find again, and what the editor frames ask of the replace window.
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>

#include "editor/qt/CodeEditWidget.h"
#include "ide/MainU.h"
#include "ide/ReplaceU.h"
#include "ide/SearchU.h"
#include "platform/qt/DialogStacking.h"
#include "platform/qt/QtText.h"

namespace kv::ide {
using namespace kv::editor;

namespace {

// Gives the replace window back to the active editor however its dialog ends.
struct TRestoreTarget {
  TReplaceForm* form;
  ~TRestoreTarget() { form->SetTargetEditor(nullptr); }
};

}  // namespace

void TMainForm::BuildSearchForms() {
  searchForm_ = new TSearchForm(*this, this);
  replaceForm_ = new TReplaceForm(*this, this);
}

void TMainForm::SearchMenu() {
  TCodeEdit* editor = ActiveEditor();
  if (PageCount() == 0 || !editor) return;
  searchForm_->ComboBox1()->setEditText(ToQString(editor->GetWordAtCursor()));
  // Under the caret, a little to its right, kept on the screen.
  const TPoint pixel = editor->RowColumnToPixels(editor->CaretXY());
  QPoint at = editor->viewport()->mapToGlobal(QPoint(pixel.X + 10, pixel.Y + editor->LineHeight()));
  if (const QScreen* screen = editor->screen()) {
    const QRect room = screen->availableGeometry();
    at.setX(std::clamp(at.x(), room.left(),
                       std::max(room.left(), room.right() - searchForm_->width())));
    at.setY(std::clamp(at.y(), room.top(),
                       std::max(room.top(), room.bottom() - searchForm_->height())));
  }
  searchForm_->move(at);
  searchForm_->show();
  searchForm_->raise();
  searchForm_->activateWindow();
  searchForm_->ComboBox1()->setFocus();
}

void TMainForm::ReplaceMenu() {
  TCodeEdit* editor = ActiveEditor();
  if (PageCount() == 0 || !editor) return;
  replaceForm_->ComboBox1()->setEditText(ToQString(editor->GetWordAtCursor()));
  replaceForm_->ComboBox1()->setFocus();
  // Its event loop may make another module the active one: it replaces in this one.
  replaceForm_->SetTargetEditor(editor);
  const TRestoreTarget untarget{replaceForm_};
  ExecAbove(*replaceForm_);
}

void TMainForm::ShareSearchHistory(const TSearchForm& from) {
  if (!replaceForm_) return;
  searchwindows::CopyHistory(from.ComboBox1(), replaceForm_->ComboBox1());
  searchwindows::CopyHistory(from.ComboBox1(), replaceForm_->ComboBox3());
}

void TMainForm::ShareSearchHistory(const TReplaceForm& from) {
  if (searchForm_) searchwindows::CopyHistory(from.ComboBox1(), searchForm_->ComboBox1());
}

void TMainForm::SearchAgainMenu() {
  if (PageCount() > 0) searchForm_->Button1Click();
}

bool TMainForm::ReplaceAsks() const { return replaceForm_->CheckBox4()->isChecked(); }

bool TMainForm::ReplaceFlagSet() const { return replaceForm_->Options() & ssoReplace; }

void TMainForm::SetReplaceState(bool asks, bool replaceFlag) {
  replaceForm_->CheckBox4()->setChecked(asks);
  const TCodeSearchOptions options = replaceForm_->Options();
  replaceForm_->SetOptions(replaceFlag ? TCodeSearchOptions(options | ssoReplace)
                                       : TCodeSearchOptions(options & ~ssoReplace));
}

}  // namespace kv::ide
