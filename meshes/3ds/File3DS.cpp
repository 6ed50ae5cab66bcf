// The 3DS chunk database.
//
// Sections: reading fields of one chunk; the skip table; loading the tree; the keyframer's
// instance names; decoding payloads; the lists and records.
#include "meshes/3ds/File3DS.h"

#include <new>
#include <unordered_map>

#include "platform/ByteReader.h"

namespace kv::meshes {
namespace {

using namespace tag3ds;

// The single throw point for a bad chunk structure; [[noreturn]] lets callers use it inside a
// condition without a following return.
[[noreturn]] void InvalidChunk() { throw E3DSError(messages3ds::kInvalidChunk); }
// Fits the byte reader's fault-handler signature and ignores the fault kind and address, so every
// read that leaves its bounds becomes the same E3DSError.
[[noreturn]] void RaiseInvalidChunk(TByteFault, const void*) { InvalidChunk(); }

// Every field of a chunk is read inside the chunk, and every chunk inside its parent: a field or
// a child that would pass its end, or a tree nested past kMaxDepth, is the invalid-chunk-structure
// error, raised before anything is read or allocated for it.
constexpr TByteRules kChunkRules{&RaiseInvalidChunk, nullptr, UINT64_MAX, TFile3DS::kMaxDepth};

// ---- the skip table: what precedes a chunk's children ----

enum class TSkip : std::uint8_t { kNone, kName, kFaceArray, kFixed, kAll };

bool IsNodeTag(std::uint16_t tag) {
  // The six node kinds whose names and parents the reader follows; the ambient node has no
  // name of its own.
  switch (tag) {
    case kObjectNode:
    case kCameraNode:
    case kTargetNode:
    case kLightNode:
    case kLTargetNode:
    case kSpotlightNode:
      return true;
    default:
      return false;
  }
}

// Says what bytes come before a chunk's children: nothing, a zero-terminated name, a face list, a
// fixed number of bytes (written to fixed only in that case), or the whole body, which makes the
// chunk a leaf. A camera's 32 bytes are position (12) + target (12) + bank (4) + lens (4).
TSkip SkipKind(std::uint16_t tag, std::uint32_t& fixed) {
  switch (tag) {
    case kMain:
    case kMaterialLib:
    case kProject:
    case kEditor:
    case kMatEntry:
    case kTriObject:
    case kKeyframer:
    case kAmbientNode:
    case kXDataSection:
    case kXDataEntry:
    // Colour parents.
    case kMatAmbient:
    case kMatDiffuse:
    case kMatSpecular:
    case kSolidBackground:
    case kAmbientLight:
    // Percentage parents.
    case kMatShininess:
    case kMatShinStrength:
    case kMatTransparency:
    case kMatXpFall:
    case kMatRefBlur:
    case kMatSelfIllumPct:
    // Map parents.
    case kMatTexMap:
    case kMatSpecMap:
    case kMatOpacMap:
    case kMatReflMap:
    case kMatBumpMap:
    case kMatTex2Map:
    case kMatShinMap:
    case kMatSelfIllumMap:
      return TSkip::kNone;
    case kNamedObject:
      return TSkip::kName;
    case kFaceArray:
      // A count, then 8 bytes per face: with 3 faces, 24 bytes are skipped before the face list's
      // own children.
      return TSkip::kFaceArray;
    case kLight:  // position
      fixed = 12;
      return TSkip::kFixed;
    case kSpotlight:  // target, hotspot, falloff
      fixed = 20;
      return TSkip::kFixed;
    case kCamera:  // position, target, bank, lens
      fixed = 32;
      return TSkip::kFixed;
    // The node tags hold children at once. Every tag not listed here is read as a leaf, so its
    // payload is never parsed as chunks.
    default:
      return IsNodeTag(tag) ? TSkip::kNone : TSkip::kAll;
  }
}

}  // namespace

// ---- the ordering key ----

int TFile3DS::ChunkOrderKey(std::uint16_t tag) {
  // As a node's children stand in a file: id, header, instance, the full name made by the
  // reader, pivot, box, then the tracks in tag order; every other tag after them.
  switch (tag) {
    case kNodeId:
      return 0;
    case kNodeHeader:
      return 1;
    case kInstanceName:
      return 2;
    case kNodeFullName:
      return 3;
    case kPivot:
      return 4;
    case kBoundBox:
      return 5;
    default:
      // Each track gets its own key in tag order: the position track 0xB020 is 0xB020 - 0xB015 =
      // 11 past kTrackFirst, giving key 17, so rotation gets 18 and scale 19.
      if (tag >= kTrackFirst && tag <= kTrackLast) return 6 + (tag - kTrackFirst);
      return 100;
  }
}

// ---- the tree ----

TChunk3DS* TFile3DS::FindChunk(TChunk3DS* chunk, std::uint16_t tag) {
  // A depth-first search that checks the chunk itself before its children and returns the first
  // match. On a loaded tree the recursion depth is bounded by kMaxDepth.
  if (!chunk) return nullptr;
  if (chunk->Tag == tag) return chunk;
  for (TChunk3DS* c = chunk->Children; c; c = c->Sibling)
    if (TChunk3DS* found = FindChunk(c, tag)) return found;
  return nullptr;
}

// Walks siblings only, starting at chunk itself, and never descends. Pass Children to search a
// chunk's direct children, or a match's Sibling to find the next one.
TChunk3DS* TFile3DS::FindNextChunk(TChunk3DS* chunk, std::uint16_t tag) {
  for (; chunk; chunk = chunk->Sibling)
    if (chunk->Tag == tag) return chunk;
  return nullptr;
}

// Appends chunk together with any siblings already chained to it. The walk starts at LastChild, so
// appending stays short while that pointer is kept up to date.
void TFile3DS::AddChild(TChunk3DS* parent, TChunk3DS* chunk) {
  if (!parent->Children) {
    parent->Children = chunk;
  } else {
    // From the remembered last child on: a chunk linked in by hand after it is still passed.
    TChunk3DS* tail = parent->LastChild ? parent->LastChild : parent->Children;
    while (tail->Sibling) tail = tail->Sibling;
    tail->Sibling = chunk;
  }
  // chunk may carry its own sibling chain, and LastChild must point at its true end.
  TChunk3DS* last = chunk;
  while (last->Sibling) last = last->Sibling;
  parent->LastChild = last;
}

// Inserts one chunk (its Sibling is overwritten) before the first child whose key is not lower, so
// it goes ahead of children with an equal key. For example, with children id (0), header (1) and
// pivot (4), a full name (3) lands between header and pivot.
void TFile3DS::AddChildOrdered(TChunk3DS* parent, TChunk3DS* chunk) {
  TChunk3DS* current = parent->Children;
  if (!current) {
    parent->Children = chunk;
    parent->LastChild = chunk;
    return;
  }
  const int key = ChunkOrderKey(chunk->Tag);
  TChunk3DS* previous = nullptr;
  while (current->Sibling && key > ChunkOrderKey(current->Tag)) {
    previous = current;
    current = current->Sibling;
  }
  // The loop stopped only because current is the last child, so chunk becomes the new tail. In the
  // other branch current stays after chunk and LastChild is unchanged.
  if (key > ChunkOrderKey(current->Tag)) {  // after the last child
    chunk->Sibling = current->Sibling;
    current->Sibling = chunk;
    parent->LastChild = chunk;
  } else {  // before current
    chunk->Sibling = current;
    if (previous)
      previous->Sibling = chunk;
    else
      parent->Children = chunk;
  }
}

// Frees chunk, every sibling after it and all their subtrees. Recursion happens only per level of
// depth; siblings are handled by the loop, so a long sibling list does not deepen the stack.
void TFile3DS::FreeChunkTree(TChunk3DS* chunk) {
  while (chunk) {
    TChunk3DS* next = chunk->Sibling;
    FreeChunkTree(chunk->Children);
    delete chunk;
    chunk = next;
  }
}

// With stream_ null, a later ReadChunkData of an undecoded chunk throws kDatabaseNotCreated.
void TFile3DS::Clear() {
  FreeChunkTree(root_);
  root_ = nullptr;
  stream_ = nullptr;
  streamSize_ = 0;
  materials_ = {};
  objects_ = {};
}

// ---- loading ----

void TFile3DS::LoadFromStream(TStream& stream) {
  // Clears first, so a failed load leaves an empty database rather than the old one.
  Clear();
  try {
    // The stream is kept because payloads are decoded lazily from it by ReadChunkData long after
    // loading.
    stream_ = &stream;
    streamSize_ = stream.Size();
    auto root = std::make_unique<TChunk3DS>();
    stream.SetPosition(0);
    // A stream shorter than a header is the stream's own read error.
    TByteReader file(stream);
    root->Tag = file.U16LE();
    root->Size = file.U32LE();
    // A stream whose first tag is not one of the three roots is not an error: the database stays
    // empty (root_ null) and the unique_ptr frees the header.
    if (root->Tag != kMain && root->Tag != kMaterialLib && root->Tag != kProject) {
      stream_ = nullptr;
      return;  // not a 3DS file: an empty database
    }
    // Rejects a root smaller than its own header, an end below its size, or an end past the
    // stream.
    if (root->Size < kChunkHeaderSize3DS || root->End() < root->Size ||
        std::int64_t(root->End()) > streamSize_)
      InvalidChunk();
    TByteReader body(stream, kChunkHeaderSize3DS, root->End(), kChunkRules);
    // Handed to root_ before any child is read, so the Clear in the catch blocks frees a partly
    // built tree.
    root_ = root.release();
    // The first call gives the total size; ReadHeader later reports positions with a total of 0.
    if (OnProgress) OnProgress(0, std::int32_t(streamSize_));
    ReadChildren(root_, body);
    BuildNodeNames();
  } catch (const std::bad_alloc&) {
    Clear();
    throw E3DSError(messages3ds::kNotEnoughMemory);
  } catch (...) {
    Clear();
    throw;
  }
}

// Requires the six header bytes inside the parent before reading them. Position is the header's
// absolute offset in the stream, which ReadChunkData later uses to find the payload. Whether the
// chunk fits its parent is checked later by Sub.
std::unique_ptr<TChunk3DS> TFile3DS::ReadHeader(TByteReader& parent) {
  parent.Require(kChunkHeaderSize3DS);
  const std::uint64_t pos = parent.Position();
  if (OnProgress) OnProgress(std::int32_t(pos), 0);
  auto chunk = std::make_unique<TChunk3DS>();
  chunk->Position = std::uint32_t(pos);
  unsigned char header[kChunkHeaderSize3DS];
  parent.Read(header, kChunkHeaderSize3DS);
  chunk->Tag = LoadU16LE(header);
  chunk->Size = LoadU32LE(header + 2);
  // A size below the header's would step backwards; one past the stream reads nothing real.
  if (chunk->Size < kChunkHeaderSize3DS || pos + chunk->Size > std::uint64_t(streamSize_))
    InvalidChunk();
  return chunk;
}

// Leaves body at the first child by skipping whatever SkipKind says precedes the children.
void TFile3DS::SkipFixedPayload(TChunk3DS* chunk, TByteReader& body) {
  std::uint32_t fixed = 0;
  switch (SkipKind(chunk->Tag, fixed)) {
    case TSkip::kNone:
      break;
    case TSkip::kName:
      body.SkipZString();
      break;
    case TSkip::kFaceArray:
      // The 16-bit count is multiplied in 64 bits, so 65535 faces give 524280 bytes without
      // overflow; a skip past the body's end raises the invalid-chunk error under kChunkRules.
      body.Skip(std::uint64_t(body.U16LE()) * 8);
      break;
    case TSkip::kFixed:
      body.Skip(fixed);
      break;
    case TSkip::kAll:
      body.Skip(body.Left());
      break;
  }
}

// Sub takes the child's bytes out of body, so the loop goes on at the next sibling whatever the
// child's reading consumed.
void TFile3DS::ReadChildren(TChunk3DS* chunk, TByteReader& body) {
  SkipFixedPayload(chunk, body);
  while (!body.AtEnd()) {
    std::unique_ptr<TChunk3DS> child = ReadHeader(body);
    // A child cannot end past its parent, nor lie deeper than kMaxDepth.
    TByteReader childBody = body.Sub(child->Size - kChunkHeaderSize3DS);
    // Linked into the tree before its own children are read, so a throw deeper down still leaves
    // it owned by the tree that Clear frees.
    TChunk3DS* added = child.release();
    AddChild(chunk, added);
    if (added->Tag == kXDataEntry)
      ReadXDataChildren(added, childBody);
    else
      ReadChildren(added, childBody);
  }
}

// Unlike ReadChildren, a bad child here is not an error: reading stops and the rest of the entry's
// bytes are skipped.
void TFile3DS::ReadXDataChildren(TChunk3DS* chunk, TByteReader& body) {
  while (!body.AtEnd()) {
    std::unique_ptr<TChunk3DS> child = ReadHeader(body);
    // A foreign tag ends the entry; so does a child running past it, which cannot be read on
    // from (its bytes are not chunks of this entry).
    const std::uint64_t childBytes = child->Size - kChunkHeaderSize3DS;
    // For example, tag 0x8010, or a child claiming more bytes than the entry has left, ends the
    // entry quietly.
    if (child->Tag < kXDataFirst || child->Tag > kXDataLast || childBytes > body.Left()) {
      body.Skip(body.Left());
      return;
    }
    TByteReader childBody = body.Sub(childBytes);
    TChunk3DS* added = child.release();
    AddChild(chunk, added);
    ReadChildren(added, childBody);
  }
}

// ---- the keyframer's instance names ----

void TFile3DS::BuildNodeNames() {
  // id is 32-bit so it can hold a node's position; parent keeps the header's 16-bit index, with
  // kNoNode meaning no parent.
  struct TNode {
    TChunk3DS* chunk;
    std::shared_ptr<const std::string> name;  // shared by the full names of its instances
    std::string instance;
    std::uint32_t id = kNoNode;
    std::uint16_t parent = kNoNode;
  };
  TChunk3DS* keyframer = FindChunk(root_, kKeyframer);
  if (!keyframer) return;
  std::vector<TNode> nodes;
  bool anyParent = false;
  // Only the keyframer's direct children of the six node kinds take part; their order here is the
  // order parent indexes count in.
  for (TChunk3DS* c = keyframer->Children; c; c = c->Sibling) {
    if (!IsNodeTag(c->Tag)) continue;
    TNode node{c, {}, {}};
    if (TChunk3DS* header = FindNextChunk(c->Children, kNodeHeader)) {
      const auto& h = std::get<TNodeHeader3DS>(ReadChunkData(header));
      node.name = std::make_shared<const std::string>(h.Name);
      // The parent index is the header's last field; the 0xB030 chunk holds the node's own id.
      node.parent = h.Parent;
    }
    if (TChunk3DS* id = FindNextChunk(c->Children, kNodeId))
      node.id = std::get<std::uint16_t>(ReadChunkData(id));
    if (c->Tag == kObjectNode)
      if (TChunk3DS* inst = FindNextChunk(c->Children, kInstanceName))
        node.instance = std::get<std::string>(ReadChunkData(inst));
    anyParent = anyParent || node.parent != kNoNode;
    nodes.push_back(std::move(node));
  }
  // When any header names a parent, each node's id becomes its position among the node chunks (the
  // third node gets 2), replacing any value read from its kNodeId chunk.
  if (anyParent)
    for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i].id = std::uint32_t(i);
  // The first node of each id, found once: a search per node would make the keyframer's cost
  // grow with the square of its nodes.
  std::unordered_map<std::uint32_t, const TNode*> byId;
  byId.reserve(nodes.size());
  // emplace keeps the first node for an id that appears twice.
  for (const TNode& node : nodes) byId.emplace(node.id, &node);
  for (TNode& node : nodes) {
    if (node.parent == kNoNode) continue;
    const auto found = byId.find(node.parent);
    if (found == byId.end() || !found->second->name || found->second->name->empty()) continue;
    // An existing full-name chunk is reused, so running this twice adds no second chunk.
    TChunk3DS* fullChunk = FindNextChunk(node.chunk->Children, kNodeFullName);
    if (!fullChunk) {
      // The new chunk has no bytes in the stream; its value comes only from Made, and
      // AddChildOrdered puts it after the instance name and before the pivot.
      fullChunk = new TChunk3DS();
      fullChunk->Tag = kNodeFullName;
      AddChildOrdered(node.chunk, fullChunk);
    }
    // The parent's name string is shared, not copied. Data is reset so the next ReadChunkData
    // builds "parent.instance": parent "Arm" with instance "L" gives "Arm.L", and a node with no
    // instance name gives "Arm.".
    fullChunk->Made =
        std::make_unique<TMadeName3DS>(TMadeName3DS{found->second->name, std::move(node.instance)});
    fullChunk->Data.reset();
  }
}

// Gives an empty string for a null node or a node the reader gave no full name.
std::string TFile3DS::NodeFullName(TChunk3DS* node) {
  TChunk3DS* c = node ? FindNextChunk(node->Children, kNodeFullName) : nullptr;
  return c ? std::get<std::string>(ReadChunkData(c)) : std::string();
}

// ---- decoding payloads ----

const TChunkData3DS& TFile3DS::ReadChunkData(TChunk3DS* chunk) {
  if (chunk->Data) return *chunk->Data;
  // A made chunk is built from Made and never read from the stream.
  if (chunk->Made) {
    chunk->Data =
        std::make_unique<TChunkData3DS>(*chunk->Made->Parent + "." + chunk->Made->Instance);
    return *chunk->Data;
  }
  if (!stream_) throw E3DSError(messages3ds::kDatabaseNotCreated);
  // The reader covers only this chunk's payload, so a decode that runs past the chunk's end raises
  // the invalid-chunk error instead of reading a sibling.
  TByteReader r(*stream_, std::uint64_t(chunk->Position) + kChunkHeaderSize3DS, chunk->End(),
                kChunkRules);
  // An unknown tag leaves this value default-constructed; that empty payload is still cached and
  // counted.
  auto data = std::make_unique<TChunkData3DS>();
  try {
    switch (chunk->Tag) {
      case kNamedObject:
      case kMatName:
      case kMatMapName:
      case kInstanceName:
      case kNodeFullName:
        *data = r.ZString();
        break;
      case kColorF:
      case kLinColorF: {
        TColor3DS c;
        c.R = r.F32LE();
        c.G = r.F32LE();
        c.B = r.F32LE();
        *data = c;
        break;
      }
      case kColor24:
      case kLinColor24: {
        TColor3DS c;
        // Bytes are scaled to 0..1: 255 gives 1.0, 128 about 0.502.
        c.R = float(r.U8()) / 255.0f;
        c.G = float(r.U8()) / 255.0f;
        c.B = float(r.U8()) / 255.0f;
        *data = c;
        break;
      }
      case kIntPercentage:
        *data = r.I16LE();
        break;
      case kFloatPercentage:
      case kMasterScale:
        *data = r.F32LE();
        break;
      case kVersion:
      case kMeshVersion:
        *data = r.U32LE();
        break;
      case kNodeId:
        *data = r.U16LE();
        break;
      case kPointArray: {
        const std::uint16_t count = r.U16LE();
        // All the bytes are taken before the vector is sized, so a count larger than the chunk
        // (100 points need 1200 bytes) fails before anything is allocated for it.
        const std::string bytes = r.Bytes(std::uint64_t(count) * 12);
        const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
        std::vector<TPoint3DS> points(count);
        for (TPoint3DS& v : points) {
          v.X = LoadF32LE(p);
          v.Y = LoadF32LE(p + 4);
          v.Z = LoadF32LE(p + 8);
          p += 12;
        }
        *data = std::move(points);
        break;
      }
      case kTexVerts: {
        const std::uint16_t count = r.U16LE();
        const std::string bytes = r.Bytes(std::uint64_t(count) * 8);
        const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
        std::vector<TTexVert3DS> verts(count);
        for (TTexVert3DS& v : verts) {
          v.S = LoadF32LE(p);
          v.T = LoadF32LE(p + 4);
          p += 8;
        }
        *data = std::move(verts);
        break;
      }
      case kFaceArray: {
        const std::uint16_t count = r.U16LE();
        const std::string bytes = r.Bytes(std::uint64_t(count) * 8);
        const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
        std::vector<TFace3DS> faces(count);
        for (TFace3DS& f : faces) {
          f.V1 = LoadU16LE(p);
          f.V2 = LoadU16LE(p + 2);
          f.V3 = LoadU16LE(p + 4);
          f.Flags = LoadU16LE(p + 6);
          p += 8;
        }
        *data = std::move(faces);
        break;
      }
      case kSmoothGroup: {
        // The count comes from the bytes left, rounded down to whole entries: 10 bytes give 2
        // groups and the last 2 bytes are ignored.
        const std::string bytes = r.Bytes(r.Left() / 4 * 4);
        const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
        std::vector<std::uint32_t> groups(bytes.size() / 4);
        for (std::uint32_t& g : groups) {
          g = LoadU32LE(p);
          p += 4;
        }
        *data = std::move(groups);
        break;
      }
      case kMshMatGroup: {
        TMatGroup3DS g;
        g.Name = r.ZString();
        const std::uint16_t count = r.U16LE();
        const std::string bytes = r.Bytes(std::uint64_t(count) * 2);
        g.Faces.resize(count);
        for (std::size_t i = 0; i < count; ++i)
          g.Faces[i] = LoadU16LE(reinterpret_cast<const unsigned char*>(bytes.data()) + 2 * i);
        *data = std::move(g);
        break;
      }
      case kMeshMatrix: {
        TMeshMatrix3DS m;
        for (float& f : m) f = r.F32LE();
        *data = m;
        break;
      }
      case kNodeHeader: {
        TNodeHeader3DS h;
        h.Name = r.ZString();
        h.Flags1 = r.U16LE();
        h.Flags2 = r.U16LE();
        h.Parent = r.U16LE();
        *data = std::move(h);
        break;
      }
      default:
        break;  // no decoder: an empty payload
    }
  } catch (const std::bad_alloc&) {
    throw E3DSError(messages3ds::kNotEnoughMemory);
  }
  // Counts decodes from the stream only; cached and made values return earlier and are not
  // counted.
  ++decodeCount_;
  chunk->Data = std::move(data);
  return *chunk->Data;
}

// An integer percentage is scaled, so 75 gives 0.75, while a float one is returned as stored. The
// integer chunk wins when both are present, and a missing parent or child gives 0.
float TFile3DS::ReadPercentageChunk(TChunk3DS* chunk) {
  if (!chunk) return 0;
  if (TChunk3DS* c = FindNextChunk(chunk->Children, kIntPercentage))
    return float(std::get<std::int16_t>(ReadChunkData(c))) / 100.0f;
  if (TChunk3DS* c = FindNextChunk(chunk->Children, kFloatPercentage))
    return std::get<float>(ReadChunkData(c));
  return 0;
}

// ---- lists and records ----

void TFile3DS::CheckDatabase() const {
  if (!root_) throw E3DSError(messages3ds::kDatabaseNotCreated);
  if (root_->Tag != kMain && root_->Tag != kMaterialLib && root_->Tag != kProject)
    throw E3DSError(messages3ds::kWrongDatabase);
}

// A null chunk gives an empty string; a chunk whose payload is not a string makes std::get throw
// std::bad_variant_access.
std::string TFile3DS::StringOf(TChunk3DS* chunk) {
  return chunk ? std::get<std::string>(ReadChunkData(chunk)) : std::string();
}

// Rebuilt only when Rebuild is set: one entry per kMatEntry among the children of the first editor
// chunk found depth-first, or of the root when there is none. FirstByName keeps the first index of
// a repeated name.
TFile3DS::TNameList& TFile3DS::Materials() {
  if (materials_.Rebuild && root_) {
    materials_.Entries.clear();
    materials_.FirstByName.clear();
    TChunk3DS* parent = FindChunk(root_, kEditor);
    if (!parent) parent = root_;
    for (TChunk3DS* c = FindNextChunk(parent->Children, kMatEntry); c;
         c = FindNextChunk(c->Sibling, kMatEntry)) {
      materials_.Entries.push_back({StringOf(FindNextChunk(c->Children, kMatName)), c});
      materials_.FirstByName.emplace(materials_.Entries.back().Name, materials_.Entries.size() - 1);
    }
    materials_.Rebuild = false;
  }
  return materials_;
}

// Built like Materials from kNamedObject chunks, but with no by-name index.
TFile3DS::TNameList& TFile3DS::Objects() {
  if (objects_.Rebuild && root_) {
    objects_.Entries.clear();
    TChunk3DS* parent = FindChunk(root_, kEditor);
    if (!parent) parent = root_;
    for (TChunk3DS* c = FindNextChunk(parent->Children, kNamedObject); c;
         c = FindNextChunk(c->Sibling, kNamedObject))
      objects_.Entries.push_back({StringOf(c), c});
    objects_.Rebuild = false;
  }
  return objects_;
}

// Without a database the counts are 0, whereas MaterialChunk and ObjectChunk throw.
int TFile3DS::MaterialCount() { return root_ ? int(Materials().Entries.size()) : 0; }
int TFile3DS::ObjectCount() { return root_ ? int(Objects().Entries.size()) : 0; }

// Throws without a valid database; an index out of range gives null rather than an error.
TChunk3DS* TFile3DS::MaterialChunk(int index) {
  CheckDatabase();
  const auto& e = Materials().Entries;
  return index >= 0 && std::size_t(index) < e.size() ? e[std::size_t(index)].Chunk : nullptr;
}

TChunk3DS* TFile3DS::ObjectChunk(int index) {
  CheckDatabase();
  const auto& e = Objects().Entries;
  return index >= 0 && std::size_t(index) < e.size() ? e[std::size_t(index)].Chunk : nullptr;
}

// Indexing Entries is in range here because a non-null MaterialChunk proves the index valid.
std::string TFile3DS::MaterialName(int index) {
  return MaterialChunk(index) ? Materials().Entries[std::size_t(index)].Name : std::string();
}

std::string TFile3DS::ObjectName(int index) {
  return ObjectChunk(index) ? Objects().Entries[std::size_t(index)].Name : std::string();
}

// Tags are tried in this fixed order, not file order, so a float colour wins over a 24-bit one
// wherever each stands. Nothing found gives a default-constructed colour.
TColor3DS TFile3DS::ColorOf(TChunk3DS* parent) {
  if (!parent) return {};
  for (std::uint16_t tag : {kColorF, kLinColorF, kColor24, kLinColor24})
    if (TChunk3DS* c = FindNextChunk(parent->Children, tag))
      return std::get<TColor3DS>(ReadChunkData(c));
  return {};
}

std::string TFile3DS::MapNameOf(TChunk3DS* parent) {
  return parent ? StringOf(FindNextChunk(parent->Children, kMatMapName)) : std::string();
}

std::optional<TMaterial3DS> TFile3DS::GetMaterial(int index) {
  TChunk3DS* chunk = MaterialChunk(index);
  if (!chunk) return std::nullopt;
  TMaterial3DS m;
  TChunk3DS* c = chunk->Children;
  m.Name = Materials().Entries[std::size_t(index)].Name;
  m.Ambient = ColorOf(FindNextChunk(c, kMatAmbient));
  m.Diffuse = ColorOf(FindNextChunk(c, kMatDiffuse));
  m.Specular = ColorOf(FindNextChunk(c, kMatSpecular));
  m.Shininess = ReadPercentageChunk(FindNextChunk(c, kMatShininess));
  m.ShinStrength = ReadPercentageChunk(FindNextChunk(c, kMatShinStrength));
  m.Transparency = ReadPercentageChunk(FindNextChunk(c, kMatTransparency));
  m.TextureMap = MapNameOf(FindNextChunk(c, kMatTexMap));
  m.SelfIllumMap = MapNameOf(FindNextChunk(c, kMatSelfIllumMap));
  return m;
}

std::optional<TMaterial3DS> TFile3DS::GetMaterialByName(const std::string& name) {
  if (!root_) return std::nullopt;
  const auto& first = Materials().FirstByName;
  const auto found = first.find(name);
  return found == first.end() ? std::nullopt : GetMaterial(int(found->second));
}

namespace {

// Copies the decoded payload of T, then frees it: the mesh keeps its own copy.
template <typename T>
T TakeData(TFile3DS& file, TChunk3DS* chunk) {
  // The value is copied out before FreeChunkData runs, because the reference returned by
  // ReadChunkData belongs to the chunk's cache.
  T value = std::get<T>(file.ReadChunkData(chunk));
  file.FreeChunkData(chunk);
  return value;
}

}  // namespace

// An object with no triangle mesh, such as a light or a camera, gives nullopt rather than an
// error.
std::optional<TMesh3DS> TFile3DS::GetMesh(int index) {
  TChunk3DS* object = ObjectChunk(index);
  if (!object) return std::nullopt;
  TChunk3DS* tri = FindNextChunk(object->Children, kTriObject);
  if (!tri) return std::nullopt;
  TMesh3DS mesh;
  mesh.Name = Objects().Entries[std::size_t(index)].Name;
  mesh.Hidden = FindNextChunk(object->Children, kObjHidden) != nullptr;
  if (TChunk3DS* c = FindNextChunk(tri->Children, kPointArray))
    mesh.Vertices = TakeData<std::vector<TPoint3DS>>(*this, c);
  if (TChunk3DS* c = FindNextChunk(tri->Children, kTexVerts))
    mesh.TexVerts = TakeData<std::vector<TTexVert3DS>>(*this, c);
  if (TChunk3DS* c = FindNextChunk(tri->Children, kMeshMatrix))
    mesh.LocalAxes = TakeData<TMeshMatrix3DS>(*this, c);
  if (TChunk3DS* faces = FindNextChunk(tri->Children, kFaceArray)) {
    mesh.Faces = TakeData<std::vector<TFace3DS>>(*this, faces);
    if (TChunk3DS* c = FindNextChunk(faces->Children, kSmoothGroup))
      mesh.Smoothing = TakeData<std::vector<std::uint32_t>>(*this, c);
    for (TChunk3DS* c = FindNextChunk(faces->Children, kMshMatGroup); c;
         c = FindNextChunk(c->Sibling, kMshMatGroup))
      mesh.MatGroups.push_back(TakeData<TMatGroup3DS>(*this, c));
  }
  // Every index must name something that exists: the importer indexes with them directly.
  const std::size_t vertexCount = mesh.Vertices.size();
  // Texture coordinates may be absent, but if present there must be at least one per vertex: 8
  // vertices with 6 coordinates is the invalid-chunk error.
  if (!mesh.TexVerts.empty() && mesh.TexVerts.size() < vertexCount) InvalidChunk();
  // With 4 vertices, a face naming vertex 4 is rejected: valid indexes are 0 to 3.
  for (const TFace3DS& f : mesh.Faces)
    if (f.V1 >= vertexCount || f.V2 >= vertexCount || f.V3 >= vertexCount) InvalidChunk();
  if (!mesh.Smoothing.empty() && mesh.Smoothing.size() < mesh.Faces.size()) InvalidChunk();
  // Each material group's face index must name an existing face, checked the same way as vertex
  // indexes.
  for (const TMatGroup3DS& g : mesh.MatGroups)
    for (std::uint16_t f : g.Faces)
      if (f >= mesh.Faces.size()) InvalidChunk();
  return mesh;
}

}  // namespace kv::meshes
