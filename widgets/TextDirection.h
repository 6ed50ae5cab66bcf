// Direction isolation: text of one direction set inside text of the other keeps its own order.
// A path inside an Arabic message or a right-to-left list reads from its first slash on, and a
// statement inside an Arabic sentence keeps its semicolon at its end.
#pragma once

#include <QString>

namespace kv::widgets {

// Text between a left-to-right isolate and its closing mark: paths, code.
QString IsolateLeftToRight(const QString& text);
// Text isolated in the direction of its first strong letter: a message that may be Arabic or
// English.
QString IsolateFirstStrong(const QString& text);

}  // namespace kv::widgets
