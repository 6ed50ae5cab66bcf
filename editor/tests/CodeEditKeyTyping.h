// Real Qt key events for the editor tests: one key, or a text typed key by key as a keyboard
// would send it (letters, digits, blank and the usual punctuation; other characters arrive as
// text with no key, as an input method sends them).
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

namespace kv::test {

inline void PressKey(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
                     const QString& text = {}) {
  QKeyEvent e(QEvent::KeyPress, key, mods, 0, 0, 0, text);
  QApplication::sendEvent(w, &e);
}

inline void TypeKeys(QWidget* w, const QString& text) {
  for (const QChar ch : text) {
    const char16_t u = ch.unicode();
    int key = u;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    if (u >= 'a' && u <= 'z') {
      key = Qt::Key_A + (u - 'a');
    } else if (u >= 'A' && u <= 'Z') {
      key = Qt::Key_A + (u - 'A');
      mods = Qt::ShiftModifier;
    } else if (u == '?' || u == '(' || u == ')' || u == ':' || u == '"') {
      mods = Qt::ShiftModifier;
    } else if (u > 0x7E) {
      key = 0;
    }
    PressKey(w, key, mods, QString(ch));
  }
}

}  // namespace kv::test
