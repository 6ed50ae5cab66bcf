// TOutMemo: the output pane with its guarded input.
#include "ide/OutMemo.h"

#include <QAbstractTextDocumentLayout>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTextBlock>

#include "platform/qt/EventGuard.h"

namespace kv::ide {

TOutMemo::TOutMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName("OutMemo");
  setLayoutDirection(Qt::LeftToRight);
  setReadOnly(true);
  setUndoRedoEnabled(false);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QPalette p = palette();
  p.setColor(QPalette::Base, Qt::white);
  p.setColor(QPalette::Text, Qt::black);
  setPalette(p);
  drawTimer_.setSingleShot(true);
  drawTimer_.setInterval(kOutMemoDrawMs);
  connect(&drawTimer_, &QTimer::timeout, this, [this] { GuardEvent([&] { Flush(); }); });
}

void TOutMemo::Flush() {
  drawTimer_.stop();
  if (sizeStale_) {
    sizeStale_ = false;
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
    ensureCursorVisible();
    viewport()->update();
  }
  setUpdatesEnabled(true);
}

void TOutMemo::Append(const QString& text) {
  if (!drawTimer_.isActive()) {
    setUpdatesEnabled(false);
    drawTimer_.start();
  }
  // The last line's length so far, and the text with a break wherever a line reaches the limit.
  qsizetype line = document()->lastBlock().length() - 1;
  QString broken;
  qsizetype from = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QChar('\n')) {
      line = 0;
      continue;
    }
    if (line == kOutMemoMaxLine) {
      broken += QStringView(text).mid(from, i - from);
      broken += QChar('\n');
      from = i;
      line = 0;
    }
    ++line;
  }
  if (from != 0) broken += QStringView(text).mid(from);
  // A caret at the end moves on with the text. Nothing is laid out here: the edit block spares
  // the inserting cursor its place on screen, and the layout's signals are held back with the
  // drawing (each would lay out the new line and resize the scroll bars) until Flush brings
  // size, scroll bars and view up to date once, for a pane not drawn before then.
  const QTextCursor caret = textCursor();
  const bool caretAtEnd = !caret.hasSelection() && caret.atEnd();
  QTextCursor cursor(document());
  {
    const QSignalBlocker quiet(document()->documentLayout());
    cursor.beginEditBlock();
    const auto closeBlock = qScopeGuard([&] { cursor.endEditBlock(); });
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(from == 0 ? text : broken);
  }
  sizeStale_ = true;
  if (!caretAtEnd) setTextCursor(cursor);
}

bool TOutMemo::LastLineEmpty() const { return document()->lastBlock().text().isEmpty(); }

void TOutMemo::BeginInput() {
  Flush();
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  inputStart_ = cursor.position();
  inputMode_ = true;
  setReadOnly(false);
  setContextMenuPolicy(Qt::NoContextMenu);
  QPalette p = palette();
  p.setColor(QPalette::Base, QColor(192, 192, 192));
  setPalette(p);
  setTextCursor(cursor);
}

void TOutMemo::EndInput() {
  inputMode_ = false;
  setReadOnly(true);
  setContextMenuPolicy(Qt::DefaultContextMenu);
  QPalette p = palette();
  p.setColor(QPalette::Base, Qt::white);
  p.setColor(QPalette::Text, Qt::black);
  setPalette(p);
}

QString TOutMemo::InputText() const {
  QTextCursor cursor(document());
  cursor.setPosition(std::min(inputStart_, document()->characterCount() - 1));
  cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  return cursor.selectedText().replace(QChar(0x2029), QChar('\n'));
}

void TOutMemo::ClampForEdit() {
  QTextCursor cursor = textCursor();
  const int start = std::min(cursor.selectionStart(), cursor.selectionEnd());
  const int end = std::max(cursor.selectionStart(), cursor.selectionEnd());
  if (start >= inputStart_) return;
  if (end > inputStart_) {
    cursor.setPosition(inputStart_);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
  } else {
    cursor.movePosition(QTextCursor::End);
  }
  setTextCursor(cursor);
}

void TOutMemo::keyPressEvent(QKeyEvent* event) {
  if (!inputMode_) {
    QPlainTextEdit::keyPressEvent(event);
    return;
  }
  GuardEvent([&] {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      if (OnEnter) OnEnter();
      return;
    }
    const bool edits = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete ||
                       event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Paste) ||
                       event->matches(QKeySequence::DeleteEndOfWord) ||
                       event->matches(QKeySequence::DeleteStartOfWord) ||
                       (!event->text().isEmpty() && event->text().at(0).isPrint());
    if (edits) {
      ClampForEdit();
      const QTextCursor cursor = textCursor();
      // Nothing before the input start may go: Backspace (or a word delete) at the start does
      // nothing.
      if (!cursor.hasSelection() && cursor.position() <= inputStart_ &&
          (event->key() == Qt::Key_Backspace || event->matches(QKeySequence::DeleteStartOfWord)))
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
  });
}

void TOutMemo::inputMethodEvent(QInputMethodEvent* event) {
  GuardEvent([&] {
    if (inputMode_) ClampForEdit();
    QPlainTextEdit::inputMethodEvent(event);
  });
}

void TOutMemo::insertFromMimeData(const QMimeData* source) {
  GuardEvent([&] {
    if (!inputMode_) return;
    ClampForEdit();
    if (source->hasText()) textCursor().insertText(source->text());
  });
}

void TOutMemo::dropEvent(QDropEvent* event) {
  // Dropped text is copied in at the caret's guarded place; nothing is moved out of the output.
  if (!inputMode_ || !event->mimeData()->hasText()) {
    event->ignore();
    return;
  }
  GuardEvent([&] {
    ClampForEdit();
    textCursor().insertText(event->mimeData()->text());
    event->setDropAction(Qt::CopyAction);
    event->accept();
  });
}

}  // namespace kv::ide
