// The 3DS writer.
#include "meshes/3ds/Writer3DS.h"

#include <cmath>
#include <stdexcept>

#include "meshes/3ds/Const3DS.h"

namespace kv::meshes {

using namespace tag3ds;

// Records where this chunk's header starts, then writes the two-byte tag and a zero placeholder
// for the four-byte size, so every header is six bytes long.
void TChunkWriter3DS::Begin(std::uint16_t tag) {
  open_.push_back(Size());
  U16LE(tag);
  U32LE(0);  // filled in by End
}

void TChunkWriter3DS::End() {
  // An End with no open Begin is a caller error and raises std::logic_error.
  if (open_.empty()) throw std::logic_error("TChunkWriter3DS: End without Begin");
  // The last chunk begun is the first one ended, so nested chunks close from the inside out. The
  // size field sits at start + 2, just past the tag. Example: a chunk begun at offset 10 with four
  // data bytes leaves Size() at 20, and 10 is written.
  const std::size_t start = open_.back();
  open_.pop_back();
  // The size counts the chunk's header too.
  U32LEAt(start + 2, std::uint32_t(Size() - start));
}

void TChunkWriter3DS::StringChunk(std::uint16_t tag, const std::string& s) {
  Begin(tag);
  ZString(s);
  End();
}

namespace {

// Writes the tagged chunk with one float-colour sub-chunk inside it, holding three little-endian
// floats. The inner chunk is ended first.
void Color(TChunkWriter3DS& w, std::uint16_t tag, const std::array<float, 3>& c) {
  w.Begin(tag);
  w.Begin(kColorF);
  for (float f : c) w.F32LE(f);
  w.End();
  w.End();
}

void Percent(TChunkWriter3DS& w, std::uint16_t tag, const TPercent3DS& p) {
  w.Begin(tag);
  if (p.AsFloat) {
    w.Begin(kFloatPercentage);
    w.F32LE(p.Value);
  } else {
    w.Begin(kIntPercentage);
    // The integer form stores the fraction times 100, rounded. Example: 0.456 becomes 45.6 and is
    // stored as 46.
    w.I16LE(std::int16_t(std::lround(p.Value * 100.0f)));
  }
  w.End();
  w.End();
}

void Map(TChunkWriter3DS& w, std::uint16_t tag, const std::string& fileName) {
  // Each map chunk holds a fixed integer percentage of 100, then the map's file name.
  w.Begin(tag);
  w.Begin(kIntPercentage);
  w.I16LE(100);
  w.End();
  w.StringChunk(kMatMapName, fileName);
  w.End();
}

}  // namespace

void WriteMaterial3DS(TChunkWriter3DS& w, const TMaterialDef3DS& m) {
  w.Begin(kMatEntry);
  w.StringChunk(kMatName, m.Name);
  Color(w, kMatAmbient, m.Ambient);
  Color(w, kMatDiffuse, m.Diffuse);
  Color(w, kMatSpecular, m.Specular);
  // Shininess and its strength are written only when they are set. Map chunks are written only
  // when a file name is given.
  if (m.Shininess) Percent(w, kMatShininess, *m.Shininess);
  if (m.ShinStrength) Percent(w, kMatShinStrength, *m.ShinStrength);
  if (!m.TextureMap.empty()) Map(w, kMatTexMap, m.TextureMap);
  if (!m.SelfIllumMap.empty()) Map(w, kMatSelfIllumMap, m.SelfIllumMap);
  w.End();
}

void WriteMesh3DS(TChunkWriter3DS& w, const TMeshDef3DS& m) {
  w.Begin(kNamedObject);
  // The object's name follows its header directly as a zero-terminated string, ahead of its
  // sub-chunks.
  w.ZString(m.Name);
  if (m.Hidden) {
    w.Begin(kObjHidden);
    w.End();
  }
  w.Begin(kTriObject);
  w.Begin(kPointArray);
  w.U16LE(std::uint16_t(m.Vertices.size()));
  for (const auto& v : m.Vertices)
    for (float f : v) w.F32LE(f);
  w.End();
  if (!m.TexVerts.empty()) {
    w.Begin(kTexVerts);
    w.U16LE(std::uint16_t(m.TexVerts.size()));
    for (const auto& t : m.TexVerts)
      for (float f : t) w.F32LE(f);
    w.End();
  }
  w.Begin(kMeshMatrix);
  for (float f : m.LocalAxes) w.F32LE(f);
  w.End();
  // The face array stays open while the material groups and smoothing masks are written, so those
  // become its sub-chunks. It is closed further down.
  w.Begin(kFaceArray);
  w.U16LE(std::uint16_t(m.Faces.size()));
  for (const TFaceDef3DS& f : m.Faces) {
    w.U16LE(f.A);
    w.U16LE(f.B);
    w.U16LE(f.C);
    // Each face takes four 16-bit words: the three vertex indices, then the edge flags.
    w.U16LE(f.Flags);
  }
  for (const TMatGroupDef3DS& g : m.MatGroups) {
    w.Begin(kMshMatGroup);
    w.ZString(g.Material);
    w.U16LE(std::uint16_t(g.Faces.size()));
    for (std::uint16_t f : g.Faces) w.U16LE(f);
    w.End();
  }
  if (!m.Smoothing.empty()) {
    w.Begin(kSmoothGroup);
    // Smoothing has no count prefix: one 32-bit mask is written per entry, in face order.
    for (std::uint32_t s : m.Smoothing) w.U32LE(s);
    w.End();
  }
  w.End();  // face array
  w.End();  // triangle mesh
  w.End();  // named object
}

void WriteNode3DS(TChunkWriter3DS& w, const TNodeDef3DS& n) {
  w.Begin(n.Tag);
  if (n.Id) {
    w.Begin(kNodeId);
    w.U16LE(*n.Id);
    w.End();
  }
  w.Begin(kNodeHeader);
  w.ZString(n.Name);
  // Two zero words sit between the node's name and its parent index.
  w.U16LE(0);
  w.U16LE(0);
  w.U16LE(n.Parent);
  w.End();
  if (!n.Instance.empty()) w.StringChunk(kInstanceName, n.Instance);
  w.End();
}

std::string WriteScene3DS(const TSceneDef3DS& scene) {
  TChunkWriter3DS w;
  w.Begin(kMain);
  w.Begin(kVersion);
  w.U32LE(3);
  w.End();
  w.Begin(kEditor);
  // Materials come before the master scale, and meshes after it, all inside the editor chunk.
  w.Begin(kMeshVersion);
  w.U32LE(3);
  w.End();
  for (const TMaterialDef3DS& m : scene.Materials) WriteMaterial3DS(w, m);
  w.Begin(kMasterScale);
  w.F32LE(1.0f);
  w.End();
  for (const TMeshDef3DS& m : scene.Meshes) WriteMesh3DS(w, m);
  w.End();  // editor
  if (!scene.Nodes.empty()) {
    w.Begin(kKeyframer);
    for (const TNodeDef3DS& n : scene.Nodes) WriteNode3DS(w, n);
    w.End();
  }
  w.End();  // main
  // The bytes are complete only because every Begin above has been matched by an End.
  return w.Bytes();
}

}  // namespace kv::meshes
