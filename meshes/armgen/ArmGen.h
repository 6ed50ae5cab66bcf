// The arm's link meshes: each link of the robot arm as a 3DS scene of boxes and cylinders about
// its own pivot (X the reach, Y the axle, Z up), with the four arm materials, and a dense
// variant for the benchmarks. Plain C++; deterministic (fixed segment counts, no time stamps).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "meshes/3ds/Writer3DS.h"

namespace kv::meshes::armgen {

// Sides of every cylinder.
inline constexpr int kSegments = 24;

struct TArmLink {
  std::string Resource;  // "obj01".."obj12"
  std::string Link;      // "Base", "Waist", ...
  TSceneDef3DS Scene;
};

// The eleven links in resource order (obj01..obj09, obj11, obj12; obj10 is never loaded and is
// not made).
std::vector<TArmLink> MakeArmLinks();
// Smoothed cylinders of about 60,000 vertices in all, in meshes of at most 60,000 vertices.
TSceneDef3DS MakeDenseScene();
// One line per link: resource, link, object names, material names, vertex count, face count,
// and the box of the vertices about the pivot (min x y z, max x y z), tab separated.
std::string ManifestLine(const TArmLink& link);
// The C++ source of the program's resource table holding the given files.
std::string ResourceSource(const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace kv::meshes::armgen
