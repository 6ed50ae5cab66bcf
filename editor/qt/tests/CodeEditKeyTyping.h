// Real Qt key and mouse events for the editor tests: one key, or a text typed key by key as a
// keyboard would send it (letters, digits, blank and the usual punctuation; other characters
// arrive as text with no key, as an input method sends them); a mouse event or a left-button
// drag on a widget.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QString>
#include <QWidget>

namespace kv::editor::test {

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

inline void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button,
                  Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, mods);
  QApplication::sendEvent(w, &e);
}

// Press at From, move through the middle to To, release there.
inline void Drag(QWidget* w, QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  Mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, mods);
  Mouse(w, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton, mods);
  Mouse(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, mods);
  Mouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, mods);
}

}  // namespace kv::editor::test
