// Writes 3DS files: nested chunks whose sizes are filled in when each closes, and a scene of
// materials, named meshes and keyframer nodes made of them. Plain C++ over the platform's byte
// writer alone (platform/ByteWriter.h, which has no other tie to the platform), so that the arm
// mesh generator builds with it; tests and fuzz seeds build their files with it too.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "meshes/3ds/Const3DS.h"
#include "platform/ByteWriter.h"

namespace kv::meshes {

// Chunks written into a byte string through the byte writer, whose numbers the format keeps
// little-endian (U16LE, F32LE, ZString for its zero-terminated strings). Begin/End pair up;
// Bytes is complete only when every chunk has ended.
class TChunkWriter3DS : public TByteWriter {
 public:
  void Begin(std::uint16_t tag);
  // Fills in the size of the chunk begun last.
  void End();
  // A whole chunk holding one string.
  void StringChunk(std::uint16_t tag, const std::string& s);

 private:
  std::vector<std::size_t> open_;  // offsets of the headers not yet ended
};

// A percentage as stored: 0x0030 (integer, value x 100 rounded) or 0x0031 (the float value).
struct TPercent3DS {
  float Value = 0;  // fraction 0..1
  bool AsFloat = false;
};

struct TMaterialDef3DS {
  std::string Name;
  std::array<float, 3> Ambient{}, Diffuse{}, Specular{};
  std::optional<TPercent3DS> Shininess, ShinStrength;  // 0xA040, 0xA041
  std::string TextureMap;                              // 0xA200 with this file name, when not empty
  std::string SelfIllumMap;                            // 0xA33D with this file name, when not empty
};

struct TFaceDef3DS {
  std::uint16_t A = 0, B = 0, C = 0, Flags = 7;  // all three edges visible
};

struct TMatGroupDef3DS {
  std::string Material;
  std::vector<std::uint16_t> Faces;
};

struct TMeshDef3DS {
  std::string Name;
  std::vector<std::array<float, 3>> Vertices;
  std::vector<std::array<float, 2>> TexVerts;  // 0x4140 when not empty
  std::vector<TFaceDef3DS> Faces;
  std::vector<TMatGroupDef3DS> MatGroups;
  std::vector<std::uint32_t> Smoothing;  // 0x4150 when not empty
  // 0x4160: the local X, Y, Z axes and the origin. Identity at the origin by default.
  std::array<float, 12> LocalAxes{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  bool Hidden = false;
};

struct TNodeDef3DS {
  std::uint16_t Tag = tag3ds::kObjectNode;
  std::string Name;
  std::uint16_t Parent = tag3ds::kNoNode;
  std::string Instance;             // 0xB011 when not empty
  std::optional<std::uint16_t> Id;  // 0xB030
};

struct TSceneDef3DS {
  std::vector<TMaterialDef3DS> Materials;
  std::vector<TMeshDef3DS> Meshes;
  std::vector<TNodeDef3DS> Nodes;  // a keyframer section when not empty
};

// The pieces of a scene, for callers that assemble chunks of their own around them.
void WriteMaterial3DS(TChunkWriter3DS& w, const TMaterialDef3DS& m);
void WriteMesh3DS(TChunkWriter3DS& w, const TMeshDef3DS& m);
void WriteNode3DS(TChunkWriter3DS& w, const TNodeDef3DS& n);
// A whole file: main chunk, version 3, editor data (mesh version, master scale 1, materials,
// meshes), then the keyframer with the nodes.
std::string WriteScene3DS(const TSceneDef3DS& scene);

}  // namespace kv::meshes
