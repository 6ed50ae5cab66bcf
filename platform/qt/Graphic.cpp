// The base of every picture kind: transparency, change notice, files through the streams.
#include "platform/qt/Graphic.h"

#include "platform/AtomicFile.h"

namespace kv {

void TGraphic::SetTransparent(bool value) {
  if (value == transparent_) return;
  transparent_ = value;
  Changed();
}

void TGraphic::Changed() { OnChange(this); }

void TGraphic::LoadFromFile(const std::string& fileName) {
  TFileStream stream(fileName, FileMode::OpenRead);
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& fileName) const {
  TMemoryStream stream;
  SaveToStream(stream);
  SaveFileAtomically(fileName, stream.View());
}

}  // namespace kv
