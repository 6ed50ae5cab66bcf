// The chunk tags of 3DS files that this program reads or writes, the error class of the chunk
// database and its fixed messages. Plain C++, shared by the reader, the writer and the arm
// mesh generator.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kv::meshes {

// Chunk tags (16-bit). Only those that the reader treats specially or the writer emits.
namespace tag3ds {
// Roots.
inline constexpr std::uint16_t kMain = 0x4D4D;         // a 3DS scene
inline constexpr std::uint16_t kMaterialLib = 0xC23D;  // a material library
inline constexpr std::uint16_t kProject = 0x3DAA;      // the editor data of a project
// Editor data.
inline constexpr std::uint16_t kVersion = 0x0002;
inline constexpr std::uint16_t kEditor = 0x3D3D;
inline constexpr std::uint16_t kMeshVersion = 0x3D3E;
inline constexpr std::uint16_t kMasterScale = 0x0100;
inline constexpr std::uint16_t kSolidBackground = 0x1200;  // the background colour
inline constexpr std::uint16_t kAmbientLight = 0x2100;
// Colours and percentages (children of colour and percentage parents).
inline constexpr std::uint16_t kColorF = 0x0010;
inline constexpr std::uint16_t kColor24 = 0x0011;
inline constexpr std::uint16_t kLinColor24 = 0x0012;
inline constexpr std::uint16_t kLinColorF = 0x0013;
inline constexpr std::uint16_t kIntPercentage = 0x0030;
inline constexpr std::uint16_t kFloatPercentage = 0x0031;
// Named objects and their meshes.
inline constexpr std::uint16_t kNamedObject = 0x4000;
inline constexpr std::uint16_t kObjHidden = 0x4010;
inline constexpr std::uint16_t kTriObject = 0x4100;
inline constexpr std::uint16_t kPointArray = 0x4110;
inline constexpr std::uint16_t kPointFlagArray = 0x4111;
inline constexpr std::uint16_t kFaceArray = 0x4120;
inline constexpr std::uint16_t kMshMatGroup = 0x4130;
inline constexpr std::uint16_t kTexVerts = 0x4140;
inline constexpr std::uint16_t kSmoothGroup = 0x4150;
inline constexpr std::uint16_t kMeshMatrix = 0x4160;
inline constexpr std::uint16_t kLight = 0x4600;
inline constexpr std::uint16_t kSpotlight = 0x4610;
inline constexpr std::uint16_t kCamera = 0x4700;
// Materials.
inline constexpr std::uint16_t kMatEntry = 0xAFFF;
inline constexpr std::uint16_t kMatName = 0xA000;
inline constexpr std::uint16_t kMatAmbient = 0xA010;
inline constexpr std::uint16_t kMatDiffuse = 0xA020;
inline constexpr std::uint16_t kMatSpecular = 0xA030;
inline constexpr std::uint16_t kMatShininess = 0xA040;
inline constexpr std::uint16_t kMatShinStrength = 0xA041;
inline constexpr std::uint16_t kMatTransparency = 0xA050;
inline constexpr std::uint16_t kMatXpFall = 0xA052;
inline constexpr std::uint16_t kMatRefBlur = 0xA053;
inline constexpr std::uint16_t kMatSelfIllumPct = 0xA084;
inline constexpr std::uint16_t kMatTexMap = 0xA200;
inline constexpr std::uint16_t kMatSpecMap = 0xA204;
inline constexpr std::uint16_t kMatOpacMap = 0xA210;
inline constexpr std::uint16_t kMatReflMap = 0xA220;
inline constexpr std::uint16_t kMatBumpMap = 0xA230;
inline constexpr std::uint16_t kMatTex2Map = 0xA33A;
inline constexpr std::uint16_t kMatShinMap = 0xA33C;
inline constexpr std::uint16_t kMatSelfIllumMap = 0xA33D;
inline constexpr std::uint16_t kMatMapName = 0xA300;
// Keyframer.
inline constexpr std::uint16_t kKeyframer = 0xB000;
inline constexpr std::uint16_t kAmbientNode = 0xB001;
inline constexpr std::uint16_t kObjectNode = 0xB002;
inline constexpr std::uint16_t kCameraNode = 0xB003;
inline constexpr std::uint16_t kTargetNode = 0xB004;
inline constexpr std::uint16_t kLightNode = 0xB005;
inline constexpr std::uint16_t kLTargetNode = 0xB006;
inline constexpr std::uint16_t kSpotlightNode = 0xB007;
inline constexpr std::uint16_t kNodeHeader = 0xB010;
inline constexpr std::uint16_t kInstanceName = 0xB011;
inline constexpr std::uint16_t kPivot = 0xB013;
inline constexpr std::uint16_t kBoundBox = 0xB014;
inline constexpr std::uint16_t kPosTrack = 0xB020;
inline constexpr std::uint16_t kRotTrack = 0xB021;
inline constexpr std::uint16_t kSclTrack = 0xB022;
inline constexpr std::uint16_t kNodeId = 0xB030;
// The tags a node's tracks may have (the position, rotation and scale tracks among them).
inline constexpr std::uint16_t kTrackFirst = 0xB015;
inline constexpr std::uint16_t kTrackLast = 0xB02F;
// A node header's parent index, or a node id, that names no node.
inline constexpr std::uint16_t kNoNode = 0xFFFF;
// Extended data: an entry's children are read by their own rule (see TFile3DS).
inline constexpr std::uint16_t kXDataSection = 0x8000;
inline constexpr std::uint16_t kXDataEntry = 0x8001;
inline constexpr std::uint16_t kXDataFirst = 0x8002;  // first tag allowed under an entry
inline constexpr std::uint16_t kXDataLast = 0x800F;   // last tag allowed under an entry
// Made by the reader, never stored: the full name "parent.instance" of an instanced node.
inline constexpr std::uint16_t kNodeFullName = 0x80F0;
}  // namespace tag3ds

// Bytes of a chunk header: the tag (16-bit) and the size (32-bit, header included).
inline constexpr std::uint32_t kChunkHeaderSize3DS = 6;

// The messages of E3DSError. The second and fourth hold a carriage return as the original
// dialogs broke them.
namespace messages3ds {
inline constexpr const char* kNotEnoughMemory = "Not enough memory to complete operation.";
inline constexpr const char* kInvalidChunk =
    "An invalid Chunk structure was encountered while reading\rthe database. Usually caused by a "
    "corrupt database or file.";
inline constexpr const char* kDatabaseNotCreated =
    "The database passed as an argument has not be created yet.";
inline constexpr const char* kWrongDatabase =
    "The database passed as an argument is the wrong kind of\rdatabase for this function.";
inline constexpr const char* kWrongObjectType =
    "The Name passed to the functions exists but is not the type of object asked for.\rFor "
    "example asking for a mesh object with the GetCameraByName3DS function.";
inline constexpr const char* kBadIndex = "Invalid index %d.";
}  // namespace messages3ds

}  // namespace kv::meshes
