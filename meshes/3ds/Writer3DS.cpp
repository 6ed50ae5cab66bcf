// The 3DS writer.
#include "meshes/3ds/Writer3DS.h"

#include <bit>
#include <cmath>
#include <stdexcept>

#include "meshes/3ds/Const3DS.h"

namespace kv::meshes {

using namespace tag3ds;

void TChunkWriter3DS::Begin(std::uint16_t tag) {
  open_.push_back(bytes_.size());
  U16(tag);
  U32(0);  // filled in by End
}

void TChunkWriter3DS::End() {
  if (open_.empty()) throw std::logic_error("TChunkWriter3DS: End without Begin");
  const std::size_t start = open_.back();
  open_.pop_back();
  const std::uint32_t size = std::uint32_t(bytes_.size() - start);
  for (int i = 0; i < 4; ++i) bytes_[start + 2 + std::size_t(i)] = char((size >> (8 * i)) & 0xFF);
}

void TChunkWriter3DS::U16(std::uint16_t v) {
  U8(std::uint8_t(v & 0xFF));
  U8(std::uint8_t(v >> 8));
}

void TChunkWriter3DS::U32(std::uint32_t v) {
  U16(std::uint16_t(v & 0xFFFF));
  U16(std::uint16_t(v >> 16));
}

void TChunkWriter3DS::F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }

void TChunkWriter3DS::String(const std::string& s) {
  bytes_ += s;
  U8(0);
}

void TChunkWriter3DS::StringChunk(std::uint16_t tag, const std::string& s) {
  Begin(tag);
  String(s);
  End();
}

namespace {

void Color(TChunkWriter3DS& w, std::uint16_t tag, const std::array<float, 3>& c) {
  w.Begin(tag);
  w.Begin(kColorF);
  for (float f : c) w.F32(f);
  w.End();
  w.End();
}

void Percent(TChunkWriter3DS& w, std::uint16_t tag, const TPercent3DS& p) {
  w.Begin(tag);
  if (p.AsFloat) {
    w.Begin(kFloatPercentage);
    w.F32(p.Value);
  } else {
    w.Begin(kIntPercentage);
    w.I16(std::int16_t(std::lround(p.Value * 100.0f)));
  }
  w.End();
  w.End();
}

void Map(TChunkWriter3DS& w, std::uint16_t tag, const std::string& fileName) {
  w.Begin(tag);
  w.Begin(kIntPercentage);
  w.I16(100);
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
  if (m.Shininess) Percent(w, kMatShininess, *m.Shininess);
  if (m.ShinStrength) Percent(w, kMatShinStrength, *m.ShinStrength);
  if (!m.TextureMap.empty()) Map(w, kMatTexMap, m.TextureMap);
  if (!m.SelfIllumMap.empty()) Map(w, kMatSelfIllumMap, m.SelfIllumMap);
  w.End();
}

void WriteMesh3DS(TChunkWriter3DS& w, const TMeshDef3DS& m) {
  w.Begin(kNamedObject);
  w.String(m.Name);
  if (m.Hidden) {
    w.Begin(kObjHidden);
    w.End();
  }
  w.Begin(kTriObject);
  w.Begin(kPointArray);
  w.U16(std::uint16_t(m.Vertices.size()));
  for (const auto& v : m.Vertices)
    for (float f : v) w.F32(f);
  w.End();
  if (!m.TexVerts.empty()) {
    w.Begin(kTexVerts);
    w.U16(std::uint16_t(m.TexVerts.size()));
    for (const auto& t : m.TexVerts)
      for (float f : t) w.F32(f);
    w.End();
  }
  w.Begin(kMeshMatrix);
  for (float f : m.LocalAxes) w.F32(f);
  w.End();
  w.Begin(kFaceArray);
  w.U16(std::uint16_t(m.Faces.size()));
  for (const TFaceDef3DS& f : m.Faces) {
    w.U16(f.A);
    w.U16(f.B);
    w.U16(f.C);
    w.U16(f.Flags);
  }
  for (const TMatGroupDef3DS& g : m.MatGroups) {
    w.Begin(kMshMatGroup);
    w.String(g.Material);
    w.U16(std::uint16_t(g.Faces.size()));
    for (std::uint16_t f : g.Faces) w.U16(f);
    w.End();
  }
  if (!m.Smoothing.empty()) {
    w.Begin(kSmoothGroup);
    for (std::uint32_t s : m.Smoothing) w.U32(s);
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
    w.U16(*n.Id);
    w.End();
  }
  w.Begin(kNodeHeader);
  w.String(n.Name);
  w.U16(0);
  w.U16(0);
  w.U16(n.Parent);
  w.End();
  if (!n.Instance.empty()) w.StringChunk(kInstanceName, n.Instance);
  w.End();
}

std::string WriteScene3DS(const TSceneDef3DS& scene) {
  TChunkWriter3DS w;
  w.Begin(kMain);
  w.Begin(kVersion);
  w.U32(3);
  w.End();
  w.Begin(kEditor);
  w.Begin(kMeshVersion);
  w.U32(3);
  w.End();
  for (const TMaterialDef3DS& m : scene.Materials) WriteMaterial3DS(w, m);
  w.Begin(kMasterScale);
  w.F32(1.0f);
  w.End();
  for (const TMeshDef3DS& m : scene.Meshes) WriteMesh3DS(w, m);
  w.End();  // editor
  if (!scene.Nodes.empty()) {
    w.Begin(kKeyframer);
    for (const TNodeDef3DS& n : scene.Nodes) WriteNode3DS(w, n);
    w.End();
  }
  w.End();  // main
  return w.Bytes();
}

}  // namespace kv::meshes
