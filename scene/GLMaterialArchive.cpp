// The material library's archive: every library material with its colours, blending,
// options, texture offset and scale, second texture and the pictures of its textures as
// bitmap files, counted records in the binary value format. Loading reads into a separate
// collection and changes the library only once the whole archive has been read.
#include <algorithm>
#include <bit>
#include <cstring>
#include <map>

#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "scene/GLMaterial.h"

namespace kv::scene {

namespace {

static_assert(std::endian::native == std::endian::little,
              "archives store floats as little-endian bytes");

constexpr std::int32_t kArchiveVersion = 2;

// Set once at start-up by the picture bridge, read by every archive operation after that.
TGLArchiveImageCodec& Codec() {
  static TGLArchiveImageCodec codec;
  return codec;
}

void WriteFloats(TVirtualWriter& w, const TVector& v, int count) {
  w.Write(&v.X, sizeof(float) * std::size_t(count));
}

void ReadFloats(TVirtualReader& r, TVector& v, int count) {
  r.Read(&v.X, sizeof(float) * std::size_t(count));
}

void WriteColour(TVirtualWriter& w, const TGLColor* c, int count) {
  WriteFloats(w, c->Color(), count);
}

// Into the colour's storage, alpha kept unless read.
void ReadColour(TVirtualReader& r, TGLColor* c, int count) {
  TVector v = c->Color();
  ReadFloats(r, v, count);
  c->Initialize(v);
}

void WriteFace(TVirtualWriter& w, TGLFaceProperties* f) {
  WriteColour(w, f->Ambient(), 3);
  WriteColour(w, f->Diffuse(), 4);
  WriteColour(w, f->Emission(), 3);
  WriteColour(w, f->Specular(), 3);
  const TShininess s = f->Shininess();
  w.Write(&s, 1);
  w.WriteInteger(f->PolygonMode());
}

void ReadColours(TVirtualReader& r, TGLFaceProperties* f) {
  ReadColour(r, f->Ambient(), 3);
  ReadColour(r, f->Diffuse(), 4);
  ReadColour(r, f->Emission(), 3);
  ReadColour(r, f->Specular(), 3);
}

[[noreturn]] void InvalidValue() { throw EReadError("Invalid property value"); }

void ReadFace(TVirtualReader& r, TGLFaceProperties* f) {
  ReadColours(r, f);
  TShininess s;
  r.Read(&s, 1);
  f->SetShininess(s);
  const std::int32_t mode = r.ReadInteger();
  if (mode < pmFill || mode > pmPoints) InvalidValue();
  f->SetPolygonMode(static_cast<TPolygonMode>(mode));
}

// The image rule and its bytes.
bool ImageBytes(TGLTexture& texture, std::string& bytes) {
  return Codec().SaveImage && Codec().SaveImage(texture, bytes);
}

// The bytes of one image string where they lie in the archive's stream: reads stop at its
// end, so that a picture reads exactly as it would from a copy of its own bytes.
class TStreamWindow : public TStream {
 public:
  TStreamWindow(TStream& stream, std::int64_t size)
      : stream_(stream), start_(stream.Position()), size_(size) {}
  // The string's length was checked against the stream, so a short read inside it is the
  // stream failing: EReadError, as reading the string whole would raise.
  std::int64_t Read(void* buffer, std::int64_t count) override {
    const std::int64_t n = std::min(count, size_ - position_);
    if (n <= 0) return 0;
    stream_.ReadBuffer(buffer, n);
    position_ += n;
    return n;
  }
  std::int64_t Write(const void*, std::int64_t) override {
    throw EWriteError("Stream write error");
  }
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override {
    const std::int64_t base = origin == SeekOrigin::Beginning ? 0
                              : origin == SeekOrigin::Current ? position_
                                                              : size_;
    if (base + offset < 0) throw EStreamError("Invalid stream position");
    position_ = base + offset;
    stream_.Seek(start_ + std::min(position_, size_), SeekOrigin::Beginning);
    return position_;
  }
  void SetSize(std::int64_t) override { throw EWriteError("Stream write error"); }
  std::int64_t Size() override { return size_; }

 private:
  TStream& stream_;
  const std::int64_t start_, size_;
  std::int64_t position_ = 0;  // the inner stream stands at start_ + position_ (up to the end)
};

// An image string: read by the picture codec where it lies in the stream, and the stream left
// after it whatever the codec read.
std::unique_ptr<TPersistent> ReadImage(TVirtualReader& reader) {
  if (!Codec().LoadImage) {
    reader.ReadString();  // a string is due first; else the read type error
    throw EReadError("Bitmap image is not valid");
  }
  const std::int64_t length = reader.ReadStringLength();
  if (length < 0) {
    // A string of another form, converted as ReadString converts it.
    TStringStream bytes(reader.ReadString());
    return Codec().LoadImage(bytes);
  }
  TStream& stream = *reader.Stream();
  const std::int64_t end = stream.Position() + length;
  std::unique_ptr<TPersistent> graphic;
  {
    TStreamWindow window(stream, length);
    graphic = Codec().LoadImage(window);
  }
  stream.SetPosition(end);
  return graphic;
}

void WriteCoordinates(TVirtualWriter& w, const TGLCoordinates* c) {
  WriteFloats(w, c->AsVector(), 3);
}

void ReadCoordinates(TVirtualReader& r, TGLCoordinates* c) {
  TVector v = c->AsVector();
  ReadFloats(r, v, 3);
  c->SetVectorSilently(v);
}

}  // namespace

void SetGLArchiveImageCodec(const TGLArchiveImageCodec& codec) { Codec() = codec; }

void TGLMaterialLibrary::SaveToStream(TStream* stream) {
  TBinaryWriter writer(stream);
  WriteToFiler(writer);
}

void TGLMaterialLibrary::LoadFromStream(TStream* stream) {
  TBinaryReader reader(stream);
  ReadFromFiler(reader);
}

void TGLMaterialLibrary::WriteToFiler(TVirtualWriter& writer) {
  writer.WriteInteger(kArchiveVersion);
  writer.WriteInteger(materials_->Count());
  std::string bytes;  // every picture's file in turn, in one buffer
  for (int i = 0; i < materials_->Count(); ++i) {
    TGLLibMaterial* lib = materials_->Items(i);
    TGLMaterial& m = lib->Material();
    writer.WriteString(lib->Name());
    const bool hasImage = ImageBytes(*m.Texture(), bytes);
    writer.WriteBoolean(hasImage);
    if (hasImage) writer.WriteString(bytes);
    WriteFace(writer, m.FrontProperties());
    WriteFace(writer, m.BackProperties());
    writer.WriteInteger(m.BlendingMode());
    writer.WriteInteger(1);
    const TMaterialOptions options = m.MaterialOptions();
    writer.Write(&options, 1);
    WriteCoordinates(writer, lib->TextureOffset());
    WriteCoordinates(writer, lib->TextureScale());
    writer.WriteString(lib->Texture2Name());
    TGLTextureEx* ex = m.TextureEx();
    writer.WriteInteger(ex->Count());
    for (int k = 0; k < ex->Count(); ++k) {
      TGLTextureExItem* item = ex->Items(k);
      const bool itemImage = ImageBytes(*item->Texture(), bytes);
      writer.WriteBoolean(itemImage);
      if (itemImage) writer.WriteString(bytes);
      writer.WriteInteger(item->TextureIndex());
      WriteCoordinates(writer, item->TextureOffset());
      WriteCoordinates(writer, item->TextureScale());
    }
  }
}

namespace {

TGLLibMaterial* AddTextureMaterialTo(TGLLibMaterials& materials, const std::string& name,
                                     const TPersistent* graphic) {
  TGLLibMaterial* lib = materials.Add();
  lib->SetName(name);
  TGLTexture* t = lib->Material().Texture();
  t->SetMinFilter(miLinearMipmapLinear);
  t->SetMagFilter(maLinear);
  t->SetTextureMode(tmModulate);
  t->SetDisabled(false);
  t->Image()->Assign(graphic);
  return lib;
}

}  // namespace

TGLLibMaterial* TGLMaterialLibrary::AddTextureMaterial(const std::string& name,
                                                       const TPersistent* graphic) {
  return AddTextureMaterialTo(*materials_, name, graphic);
}

namespace {

// A material of the library that a record names, while the archive is read: the record is
// read into a copy of it, and only what the record carries goes back into it at the end.
struct TKeptMaterial {
  TGLLibMaterial* original;
  std::unique_ptr<TPersistent> picture;  // the record's image, when it had one
};

// What a record of the given archive version carries, from the copy into its original: the
// original stays the object its users hold, and its textures keep every setting the archive
// does not hold (filters, mode, gamma, brightness, quality, colour, scale, the extra textures
// it had). The record's extra textures move over, after the original's own.
void CommitKept(TGLLibMaterial& copy, TKeptMaterial& kept, std::int32_t version) {
  TGLLibMaterial& original = *kept.original;
  TGLMaterial& from = copy.Material();
  TGLMaterial& to = original.Material();
  to.FrontProperties()->Assign(from.FrontProperties());
  if (kept.picture) to.Texture()->Image()->Assign(kept.picture.get());
  if (version >= 1) {
    to.BackProperties()->Assign(from.BackProperties());
    to.SetBlendingMode(from.BlendingMode());
    to.SetMaterialOptions(from.MaterialOptions());
    original.TextureOffset()->SetVectorSilently(copy.TextureOffset()->AsVector());
    original.TextureScale()->SetVectorSilently(copy.TextureScale()->AsVector());
    original.SetTexture2Name(copy.Texture2Name());
  }
  TGLTextureEx* added = from.TextureEx();
  while (added->Count() > 0) added->Items(0)->SetCollection(to.TextureEx());
  original.CalculateTextureMatrix();
  to.NotifyChange(&to);
}

}  // namespace

void TGLMaterialLibrary::ReadFromFiler(TVirtualReader& reader) {
  const std::int32_t version = reader.ReadInteger();
  if (version < 0 || version > kArchiveVersion)
    throw EFilerException(std::string("TGLMaterialLibrary : unknown archive version ") +
                          std::to_string(version));
  // Everything is read into this collection first. With KeepMaterialsOnLoad, a material of
  // the library that a record names is copied into it (without its extra textures, so that
  // the copy holds the record's alone) and updated there; what the records carried goes back
  // into the originals at the end, the new materials are appended.
  TGLLibMaterials loaded(this);
  std::map<TGLLibMaterial*, TKeptMaterial> kept;  // by copy
  auto findTarget = [&](const std::string& name) -> TGLLibMaterial* {
    if (!KeepMaterialsOnLoad) return nullptr;
    if (TGLLibMaterial* copy = loaded.GetLibMaterialByName(name)) return copy;
    TGLLibMaterial* original = materials_->GetLibMaterialByName(name);
    if (!original) return nullptr;
    TGLLibMaterial* copy = loaded.Add();
    copy->Assign(original);
    copy->Material().TextureEx()->Clear();
    kept[copy].original = original;
    return copy;
  };

  const std::int32_t count = reader.ReadInteger();
  for (std::int32_t i = 0; i < count; ++i) {
    const std::string name = reader.ReadString();
    TGLLibMaterial* target = findTarget(name);
    if (reader.ReadBoolean()) {
      std::unique_ptr<TPersistent> graphic = ReadImage(reader);
      if (!target) {
        target = AddTextureMaterialTo(loaded, name, graphic.get());
      } else {
        // Taken by the copy now, so that a picture its image refuses fails the load here.
        target->Material().Texture()->Image()->Assign(graphic.get());
        if (auto it = kept.find(target); it != kept.end()) it->second.picture = std::move(graphic);
      }
    } else if (!target) {
      target = loaded.Add();
      target->SetName(name);
    }
    TGLMaterial& m = target->Material();
    ReadColours(reader, m.FrontProperties());
    if (version >= 1) {
      TShininess s;
      reader.Read(&s, 1);
      m.FrontProperties()->SetShininess(s);
      const std::int32_t mode = reader.ReadInteger();
      if (mode < pmFill || mode > pmPoints) InvalidValue();
      m.FrontProperties()->SetPolygonMode(static_cast<TPolygonMode>(mode));
      ReadFace(reader, m.BackProperties());
      const std::int32_t blending = reader.ReadInteger();
      if (blending < bmOpaque || blending > bmModulate) InvalidValue();
      m.SetBlendingMode(static_cast<TBlendingMode>(blending));
      // The option set is one byte; more stored bytes are skipped.
      const std::int32_t size = reader.ReadInteger();
      if (size < 0) throw EReadError("Stream read error");
      if (size > 0) {
        TMaterialOptions options;
        reader.Read(&options, 1);
        if (size > 1) {
          if (reader.Remaining() < size - 1) throw EReadError("Stream read error");
          reader.Stream()->Seek(size - 1, SeekOrigin::Current);
        }
        m.SetMaterialOptions(options & (moIgnoreFog | moNoLighting));
      }
      ReadCoordinates(reader, target->TextureOffset());
      ReadCoordinates(reader, target->TextureScale());
      target->SetTexture2Name(reader.ReadString());
    }
    if (version >= 2) {
      const std::int32_t extra = reader.ReadInteger();
      for (std::int32_t k = 0; k < extra; ++k) {
        TGLTextureExItem* item = m.TextureEx()->Add();
        if (reader.ReadBoolean()) {
          const std::unique_ptr<TPersistent> graphic = ReadImage(reader);
          item->Texture()->Image()->Assign(graphic.get());
          item->Texture()->SetDisabled(false);
        }
        item->SetTextureIndex(reader.ReadInteger());
        ReadCoordinates(reader, item->TextureOffset());
        ReadCoordinates(reader, item->TextureScale());
        item->CalculateTextureMatrix();
      }
    }
    target->CalculateTextureMatrix();
    m.NotifyChange(&m);
  }

  // Commit: nothing below reads the archive.
  if (!KeepMaterialsOnLoad) materials_->Clear();
  std::vector<TGLLibMaterial*> added;
  for (int i = 0; i < loaded.Count(); ++i) {
    TGLLibMaterial* item = loaded.Items(i);
    auto it = kept.find(item);
    if (it != kept.end())
      CommitKept(*item, it->second, version);
    else
      added.push_back(item);
  }
  // Their names are free in the library: with KeepMaterialsOnLoad a name it holds is a copy.
  for (TGLLibMaterial* item : added) item->SetCollection(materials_.get());
}

}  // namespace kv::scene
