// The system clipboard as a source and target of pictures.
//
// It is used on the user-interface thread.
#pragma once

#include "platform/Persistent.h"

namespace kv {

// The system clipboard as a picture source and target (Assign(TClipboard) in a picture or a
// bitmap reads the clipboard's image; assigning a graphic or picture to it stores an image).
// It keeps nothing of its own: the clipboard is the application's, and whoever reads or writes
// it makes one of these where it does (needs a QGuiApplication).
class TClipboard : public TPersistent {
 public:
  bool HasPicture() const;
  void Assign(const TPersistent* source) override;

 protected:
  void AssignTo(TPersistent* dest) const override;
};

}  // namespace kv
