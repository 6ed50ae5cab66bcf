// What an editor frame needs of the window that holds it (kept apart from the editor's
// headers, so that the code window's declaration does not pull them in).
#pragma once

class QLabel;

namespace kv::editor {
struct TCodeEditResources;
}  // namespace kv::editor

namespace kv::ide {

// What a frame needs of the window that holds it.
class TEditorFrameHost {
 public:
  virtual ~TEditorFrameHost() = default;
  // The status bar's line, column and modified-state labels (Label4, Label5, Label6).
  virtual QLabel* LineLabel() const = 0;
  virtual QLabel* ColumnLabel() const = 0;
  virtual QLabel* ModifiedLabel() const = 0;
  // The replace window's "ask before replacing" box, and whether its options hold the replace
  // flag (the single Replace button) rather than replace-all.
  virtual bool ReplaceAsks() const = 0;
  virtual bool ReplaceFlagSet() const = 0;
  // What the window's editors share (their fonts and gutter images); it outlives the frames.
  virtual editor::TCodeEditResources& EditorResources() = 0;
};

}  // namespace kv::ide
