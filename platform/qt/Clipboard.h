// The system clipboard as a source and target of pictures.
//
// It is used on the user-interface thread.
#pragma once

#include "platform/Persistent.h"

namespace kv {

// The system clipboard as a picture source and target (Assign(TClipboard) in a picture or a
// bitmap reads the clipboard's image; assigning a graphic or picture to it stores an image).
class TClipboard : public TPersistent {
 public:
  bool HasPicture() const;
  void Assign(const TPersistent* source) override;

 protected:
  void AssignTo(TPersistent* dest) const override;
};

// The one clipboard object (needs a QGuiApplication).
TClipboard& Clipboard();

}  // namespace kv
