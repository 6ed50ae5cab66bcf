// The 3DS chunk database (TFile3DS): reads a 3DS scene, project or material library from a
// stream into a tree of chunk records, decodes a chunk's payload only when asked, and lists the
// materials and named objects of the tree with the records the importer reads. Every size,
// count and index read is checked against its chunk: a damaged file raises E3DSError with the
// invalid-chunk-structure text (or the stream's read error) and never reads outside its chunk.
// UI thread only; one database per load.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "meshes/3ds/Const3DS.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

namespace kv {
class TByteReader;
}  // namespace kv

namespace kv::meshes {

class E3DSError : public Exception {
 public:
  using Exception::Exception;
};

// Decoded payloads.
struct TPoint3DS {
  float X = 0, Y = 0, Z = 0;
};
struct TTexVert3DS {
  float S = 0, T = 0;
};
struct TFace3DS {
  std::uint16_t V1 = 0, V2 = 0, V3 = 0, Flags = 0;
};
struct TColor3DS {
  float R = 0, G = 0, B = 0;
};
struct TMatGroup3DS {
  std::string Name;
  std::vector<std::uint16_t> Faces;
};
struct TNodeHeader3DS {
  std::string Name;
  std::uint16_t Flags1 = 0, Flags2 = 0;
  std::uint16_t Parent = tag3ds::kNoNode;  // index of the parent node
};
using TMeshMatrix3DS = std::array<float, 12>;

// The payload of one chunk as its tag decodes it; monostate for tags without a decoder.
// strings: names (0x4000, 0xA000, 0xA300, 0xB011, 0x80F0); float: a float percentage or the
// master scale; int16: an integer percentage; uint16: a node id or a version word.
using TChunkData3DS =
    std::variant<std::monostate, std::string, float, std::int16_t, std::uint16_t, std::uint32_t,
                 TColor3DS, std::vector<TPoint3DS>, std::vector<TTexVert3DS>, std::vector<TFace3DS>,
                 std::vector<std::uint32_t>, TMatGroup3DS, TMeshMatrix3DS, TNodeHeader3DS>;

// The full name "parent.instance" of an instanced keyframer node, made by the reader. The
// parent's name is shared by all its instances: many instances of a long name cost no copies
// until a full name is asked for.
struct TMadeName3DS {
  std::shared_ptr<const std::string> Parent;  // never nil
  std::string Instance;
};

// One chunk record; owned by its parent (the root by the database). Children and siblings are
// freed by FreeChunkTree. Children are added through AddChild and AddChildOrdered, which keep
// LastChild.
struct TChunk3DS {
  std::uint16_t Tag = 0;
  std::uint32_t Size = 0;               // header included
  std::uint32_t Position = 0;           // stream offset of the header
  std::unique_ptr<TChunkData3DS> Data;  // empty until decoded
  TChunk3DS* Sibling = nullptr;
  TChunk3DS* Children = nullptr;
  // The last of the Children chain (nil while there are none), so that a file of many sibling
  // chunks is read in time linear in their number.
  TChunk3DS* LastChild = nullptr;
  // A chunk made by the reader (0x80F0): its payload is kept here, not on the stream.
  std::unique_ptr<TMadeName3DS> Made;  // nil for a chunk of the stream
  std::uint32_t End() const { return Position + Size; }
};

// What the importer reads of a mesh object (a named object holding a triangle mesh).
struct TMesh3DS {
  std::string Name;
  bool Hidden = false;
  std::vector<TPoint3DS> Vertices;
  std::vector<TTexVert3DS> TexVerts;     // empty, or one per vertex at least
  std::vector<TFace3DS> Faces;           // indices below the vertex count
  std::vector<std::uint32_t> Smoothing;  // empty, or one group mask per face
  std::vector<TMatGroup3DS> MatGroups;   // face indices below the face count
  std::optional<TMeshMatrix3DS> LocalAxes;
};

// What the importer reads of a material. Percentages as fractions 0..1 (0 when absent).
struct TMaterial3DS {
  std::string Name;
  TColor3DS Ambient, Diffuse, Specular;
  float Shininess = 0;     // 0xA040
  float ShinStrength = 0;  // 0xA041
  float Transparency = 0;
  std::string TextureMap;    // file name of 0xA200
  std::string SelfIllumMap;  // file name of 0xA33D, the light map
};

using TProgress3DS = std::function<void(std::int32_t, std::int32_t)>;

class TFile3DS {
 public:
  // Real files nest six deep at most; a deeper tree is damage, and the limit keeps the reader's
  // recursion off the end of the stack. The root chunk is depth 0.
  static constexpr int kMaxDepth = 32;

  TFile3DS() = default;
  ~TFile3DS() { Clear(); }
  TFile3DS(const TFile3DS&) = delete;
  TFile3DS& operator=(const TFile3DS&) = delete;

  // Reads the whole chunk tree of stream (which must outlive every later decode) and the
  // keyframer's instance names. A root other than 0x4D4D, 0xC23D or 0x3DAA leaves the database
  // empty without error. A damaged tree raises E3DSError (invalid chunk structure) or the
  // stream's read error and leaves the database empty.
  void LoadFromStream(TStream& stream);
  // Frees the tree and the lists.
  void Clear();
  TChunk3DS* Root() const { return root_; }
  // (position, 0) before each chunk read; (0, stream size) once at the start.
  TProgress3DS OnProgress;

  // Depth-first, pre-order: chunk itself, then its children recursively; nil when absent.
  static TChunk3DS* FindChunk(TChunk3DS* chunk, std::uint16_t tag);
  // The first of chunk and its following siblings with tag; nil when none.
  static TChunk3DS* FindNextChunk(TChunk3DS* chunk, std::uint16_t tag);
  // Appends chunk (owned by parent from now on) at the end of parent's children, in constant
  // time.
  static void AddChild(TChunk3DS* parent, TChunk3DS* chunk);
  // Inserts chunk among parent's children by the tags' ordering key.
  static void AddChildOrdered(TChunk3DS* parent, TChunk3DS* chunk);
  // The ordering key of a tag.
  static int ChunkOrderKey(std::uint16_t tag);
  // Frees chunk, its following siblings and all their children and data.
  static void FreeChunkTree(TChunk3DS* chunk);

  // The payload of chunk, decoded on the first call after load or after FreeChunkData.
  const TChunkData3DS& ReadChunkData(TChunk3DS* chunk);
  void FreeChunkData(TChunk3DS* chunk) { chunk->Data.reset(); }
  // How many payloads have been decoded from the stream (for tests of the lazy read).
  int DecodeCount() const { return decodeCount_; }
  // The value of chunk's child 0x0030 (/ 100) or else 0x0031; 0 when neither exists.
  float ReadPercentageChunk(TChunk3DS* chunk);

  // Materials (0xAFFF) and named objects (0x4000) of the tree, in file order. Counts are 0 for
  // an empty database. The getters raise E3DSError "database not created" for an empty
  // database; an index outside the list gives nil.
  int MaterialCount();
  int ObjectCount();
  TChunk3DS* MaterialChunk(int index);
  TChunk3DS* ObjectChunk(int index);
  // The name of the list entry; empty outside the list.
  std::string MaterialName(int index);
  std::string ObjectName(int index);
  // The material record by index (nullopt outside the list) and by name (nullopt when absent).
  std::optional<TMaterial3DS> GetMaterial(int index);
  std::optional<TMaterial3DS> GetMaterialByName(const std::string& name);
  // The mesh of the named object at index; nullopt outside the list or when the object holds
  // no triangle mesh. The mesh's payloads are freed again once copied. A texture-vertex count
  // below the vertex count, a face naming a missing vertex, a smoothing array shorter than the
  // faces or a material group naming a missing face raises E3DSError (invalid chunk structure).
  std::optional<TMesh3DS> GetMesh(int index);

  // The full name of a keyframer node chunk (its 0x80F0), empty when it has none.
  std::string NodeFullName(TChunk3DS* node);

 private:
  struct TNameEntry {
    std::string Name;
    TChunk3DS* Chunk;
  };
  struct TNameList {
    std::vector<TNameEntry> Entries;
    // Each name's first entry, so that the importer's lookup per material group costs no pass
    // over the list.
    std::unordered_map<std::string, std::size_t> FirstByName;
    bool Rebuild = true;
  };
  // The children of chunk from its body (the bytes after its header), which ends where the
  // chunk does; a deeper body than the reader's depth limit is the invalid-chunk error.
  void ReadChildren(TChunk3DS* chunk, TByteReader& body);
  void ReadXDataChildren(TChunk3DS* chunk, TByteReader& body);
  // The header of the next child of parent, checked against parent's end and the stream's.
  std::unique_ptr<TChunk3DS> ReadHeader(TByteReader& parent);
  void SkipFixedPayload(TChunk3DS* chunk, TByteReader& body);
  void BuildNodeNames();
  void CheckDatabase() const;
  TNameList& Materials();
  TNameList& Objects();
  std::string StringOf(TChunk3DS* chunk);
  TColor3DS ColorOf(TChunk3DS* parent);
  std::string MapNameOf(TChunk3DS* parent);

  TChunk3DS* root_ = nullptr;  // owned
  TStream* stream_ = nullptr;  // not owned; the stream of the last load
  std::int64_t streamSize_ = 0;
  TNameList materials_, objects_;
  int decodeCount_ = 0;
};

}  // namespace kv::meshes
