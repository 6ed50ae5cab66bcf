// The arm's link meshes.
#include "meshes/armgen/ArmGen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace kv::meshes::armgen {
namespace {

using TVec = std::array<float, 3>;

// Diffuse colour, shininess %, strength % (negative: none).
TMaterialDef3DS Material(const std::string& name, TVec diffuse, float shininess, float strength) {
  // Built by value: the caller keeps it or copies it into a scene's material list.
  TMaterialDef3DS m;
  m.Name = name;
  m.Diffuse = diffuse;
  // Ambient is a quarter of the diffuse colour, so Orange gets 0.2375, 0.125, 0.02. The specular
  // colour is the same light grey for every material.
  for (int i = 0; i < 3; ++i) m.Ambient[std::size_t(i)] = diffuse[std::size_t(i)] / 4;
  m.Specular = {0.9f, 0.9f, 0.9f};
  // Percentages become fractions, so shininess 10 is stored as 0.1. A negative shininess leaves
  // Shininess as TMaterialDef3DS has it, while ShinStrength is always set.
  if (shininess >= 0) m.Shininess = TPercent3DS{shininess / 100};
  m.ShinStrength = TPercent3DS{strength / 100};
  return m;
}

// Each material is made once, on first use. Meshes refer to it only by Name, so the scene holding
// a mesh must list the same material.
const TMaterialDef3DS& Orange() {
  static const TMaterialDef3DS m = Material("Orange", {0.95f, 0.50f, 0.08f}, 10, 70);
  return m;
}
const TMaterialDef3DS& Dark() {
  static const TMaterialDef3DS m = Material("Dark", {0.20f, 0.21f, 0.24f}, 20, 60);
  return m;
}
const TMaterialDef3DS& Steel() {
  static const TMaterialDef3DS m = Material("Steel", {0.70f, 0.72f, 0.76f}, 0, 50);
  return m;
}
const TMaterialDef3DS& Black() {
  static const TMaterialDef3DS m = Material("Black", {0.08f, 0.08f, 0.08f}, -1, 80);
  return m;
}

// Builds one mesh: triangles wound counter-clockwise seen from outside, each with its group.
class TMeshMaker {
 public:
  // Every face goes into one material group, index 0, named after the material. Vertex and face
  // indices are 16-bit, so a mesh must stay below 65,536 of each.
  TMeshMaker(const std::string& name, const TMaterialDef3DS& material) {
    mesh_.Name = name;
    mesh_.MatGroups.push_back({material.Name, {}});
  }
  // Returns the new vertex's position in Vertices, for use in Face.
  std::uint16_t Vertex(TVec v) {
    mesh_.Vertices.push_back(v);
    return std::uint16_t(mesh_.Vertices.size() - 1);
  }
  // The face's index is recorded before it is appended, so it equals the face's position;
  // Smoothing keeps one entry per face, in the same order.
  void Face(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint32_t group) {
    mesh_.MatGroups[0].Faces.push_back(std::uint16_t(mesh_.Faces.size()));
    mesh_.Faces.push_back({a, b, c, 7});
    mesh_.Smoothing.push_back(group);
  }
  // Splits the quad along the diagonal a-c, keeping its winding in both triangles.
  void Quad(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d, std::uint32_t g) {
    Face(a, b, c, g);
    Face(a, c, d, g);
  }
  // Moves the mesh out, leaving the maker empty: call it once, last.
  TMeshDef3DS Take() { return std::move(mesh_); }

 private:
  TMeshDef3DS mesh_;
};

// An axis-aligned box, its faces in group 0.
TMeshDef3DS Box(const std::string& name, const TMaterialDef3DS& mat, TVec lo, TVec hi) {
  TMeshMaker m(name, mat);
  // Bit 0 of i picks the X bound, bit 1 Y and bit 2 Z, so v[5] is (hi X, lo Y, hi Z).
  std::uint16_t v[8];
  for (int i = 0; i < 8; ++i)
    v[i] = m.Vertex({(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]});
  // Each quad's normal points outward: for -Z on a unit box, (v2 - v0) x (v3 - v0) = (0, 1, 0) x
  // (1, 1, 0) = (0, 0, -1).
  m.Quad(v[0], v[2], v[3], v[1], 0);  // -Z
  m.Quad(v[4], v[5], v[7], v[6], 0);  // +Z
  m.Quad(v[0], v[1], v[5], v[4], 0);  // -Y
  m.Quad(v[2], v[6], v[7], v[3], 0);  // +Y
  m.Quad(v[0], v[4], v[6], v[2], 0);  // -X
  m.Quad(v[1], v[3], v[7], v[5], 0);  // +X
  return m.Take();
}

// A cylinder along Z (axis 2) or Y (axis 1) through centre (the other two coordinates), from
// a to b along the axis: sides in group 1, caps in group 0.
TMeshDef3DS Cylinder(const std::string& name, const TMaterialDef3DS& mat, int axis, TVec centre,
                     float radius, float a, float b, int segments = kSegments, int rings = 1) {
  // The cylinder has (rings + 1) x segments side vertices and 2 x (segments + 1) cap vertices; by
  // default that is 48 + 50 = 98 vertices and 96 faces.
  TMeshMaker m(name, mat);
  // The two directions across the axis, ordered so that (u, w, axis) is right-handed.
  const int u = axis == 2 ? 0 : 2;
  // Axis Z gives the order (X, Y, Z); axis Y gives (Z, X, Y).
  const int w = axis == 2 ? 1 : 0;
  // Point s of a circle lies at angle 2 pi s / segments. The centre's coordinate along the axis is
  // replaced by along, so only its other two coordinates count.
  auto point = [&](int s, float along, float r) {
    const double t = 2 * std::numbers::pi * s / segments;
    TVec p = centre;
    p[std::size_t(u)] += float(r * std::cos(t));
    p[std::size_t(w)] += float(r * std::sin(t));
    p[std::size_t(axis)] = along;
    return p;
  };
  // Sides: rings + 1 circles, each of segments vertices.
  std::vector<std::uint16_t> side;
  // Circle k lies at a + (b - a) k / rings, and its vertex s has index k x segments + s. With one
  // ring the circles are at a and b.
  for (int k = 0; k <= rings; ++k)
    for (int s = 0; s < segments; ++s)
      side.push_back(m.Vertex(point(s, a + (b - a) * k / rings, radius)));
  // Going round with s and then up a ring keeps the side quads facing outward when b is greater
  // than a. s1 wraps the last segment back to vertex 0.
  for (int k = 0; k < rings; ++k)
    for (int s = 0; s < segments; ++s) {
      const int s1 = (s + 1) % segments;
      m.Quad(side[std::size_t(k * segments + s)], side[std::size_t(k * segments + s1)],
             side[std::size_t((k + 1) * segments + s1)], side[std::size_t((k + 1) * segments + s)],
             1);
    }
  // Caps: a centre and a circle of their own.
  for (int end = 0; end < 2; ++end) {
    // The caps' rim vertices are separate from the sides' vertices, so the flat caps do not share
    // vertices with the rounded sides.
    const float along = end ? b : a;
    TVec c = centre;
    c[std::size_t(axis)] = along;
    const std::uint16_t mid = m.Vertex(c);
    std::vector<std::uint16_t> rim;
    for (int s = 0; s < segments; ++s) rim.push_back(m.Vertex(point(s, along, radius)));
    for (int s = 0; s < segments; ++s) {
      const std::uint16_t p = rim[std::size_t(s)], q = rim[std::size_t((s + 1) % segments)];
      // The end at b is wound so that its normal points along +axis and the end at a the other
      // way; both face outward when b is greater than a.
      if (end)
        m.Face(mid, p, q, 0);
      else
        m.Face(mid, q, p, 0);
    }
  }
  return m.Take();
}

TArmLink Link(const char* resource, const char* link, std::vector<TMaterialDef3DS> materials,
              std::vector<TMeshDef3DS> meshes) {
  // The scene starts empty and takes the materials and meshes in the order given.
  TArmLink l{resource, link, {}};
  l.Scene.Materials = std::move(materials);
  l.Scene.Meshes = std::move(meshes);
  return l;
}

// Axis numbers for Cylinder: coordinate 2 is Z and 1 is Y.
constexpr int kZ = 2, kY = 1;

}  // namespace

std::vector<TArmLink> MakeArmLinks() {
  std::vector<TArmLink> links;
  // Each link lists only the materials its own meshes use.
  links.push_back(
      Link("obj01", "Arm1", {Orange(), Steel()},
           {Cylinder("Arm1Hub", Orange(), kY, {0, 0, 0}, 12, 0.6f, 39.6f),
            Box("Arm1Beam", Orange(), {-7, 13.7f, 0}, {7, 25.7f, 32.6f}),
            Cylinder("ElbowHub", Steel(), kY, {-0.338f, 0, 32.567f}, 9, 13.7f, 25.7f)}));
  links.push_back(Link("obj02", "Arm2", {Orange(), Steel()},
                       {Cylinder("Arm2Hub", Orange(), kY, {0, 0, 0}, 8, -6, 6),
                        Box("Arm2Beam", Orange(), {-5, -5, 0}, {5, 5, 60.9f}),
                        Cylinder("WristHub", Steel(), kY, {-0.54f, 0, 60.942f}, 6, -6, 7.9f)}));
  links.push_back(Link("obj03", "Base", {Dark()},
                       {Box("Foot", Dark(), {-60, -60, 0}, {60, 60, 6}),
                        Cylinder("Pedestal", Dark(), kZ, {0, 0, 0}, 42, 6, 40)}));
  links.push_back(
      Link("obj04", "Finger1", {Steel()}, {Box("Jaw1", Steel(), {-2, -1, 0}, {2, 0, 9})}));
  links.push_back(
      Link("obj05", "Finger2", {Steel()}, {Box("Jaw2", Steel(), {-2, 0, 0}, {2, 1, 9})}));
  links.push_back(Link("obj06", "Hand", {Dark()},
                       {Cylinder("Flange", Dark(), kZ, {0, 0, 0}, 5, 0, 2),
                        Box("Palm", Dark(), {-4, -4, 2}, {4, 4, 6})}));
  // Radius and length of each joint cap. The cap is centred on the pivot, so Joint1Cap runs from
  // -2 to 2 along Y with radius 13.
  const float caps[3][2] = {{13, 4}, {10, 3}, {7, 3}};
  for (int j = 0; j < 3; ++j) {
    const std::string name = "Joint" + std::to_string(j + 1);
    const float half = caps[j][1] / 2;
    // name outlives the Link call, so its c_str stays valid while TArmLink copies it into a
    // string.
    links.push_back(
        Link(j == 0   ? "obj07"
             : j == 1 ? "obj08"
                      : "obj09",
             name.c_str(), {Black()},
             {Cylinder(name + "Cap", Black(), kY, {0, 0, 0}, caps[j][0], -half, half)}));
  }
  links.push_back(Link("obj11", "Waist", {Orange(), Dark()},
                       {Cylinder("Turntable", Orange(), kZ, {0, 0, 0}, 38, 40, 56),
                        Box("ShoulderBlock", Dark(), {-25, -24, 56}, {-1, 12, 72})}));
  links.push_back(Link("obj12", "Wrist", {Steel()},
                       {Cylinder("WristAxle", Steel(), kY, {0, 0, 0}, 5.5f, -5, 5),
                        Cylinder("Neck", Steel(), kZ, {0, 0, 0}, 4.5f, 0, 9.6f)}));
  return links;
}

TSceneDef3DS MakeDenseScene() {
  // Four cylinders of 120 sides and 124 rings: 4 x (125 x 120 + 2 x 121) = 60,968 vertices.
  TSceneDef3DS scene;
  scene.Materials = {Orange(), Steel()};
  // The meshes alternate Orange and Steel and stand 30 apart along X. Each holds 125 x 120 + 2 x
  // 121 = 15,242 vertices, within the 16-bit indices.
  for (int i = 0; i < 4; ++i)
    scene.Meshes.push_back(Cylinder("Dense" + std::to_string(i + 1), i % 2 ? Steel() : Orange(), kZ,
                                    {float(30 * i), 0, 0}, 12, 0, 100, 120, 124));
  return scene;
}

std::string ManifestLine(const TArmLink& link) {
  std::string objects, materials;
  std::size_t vertices = 0, faces = 0;
  // The bounds start beyond any vertex, so the first vertex replaces them; a link without vertices
  // would print these values.
  TVec lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  for (const TMeshDef3DS& m : link.Scene.Meshes) {
    // Object names are joined with commas in mesh order; material names below are joined the same
    // way.
    objects += (objects.empty() ? "" : ",") + m.Name;
    vertices += m.Vertices.size();
    faces += m.Faces.size();
    for (const TVec& v : m.Vertices)
      for (std::size_t i = 0; i < 3; ++i) {
        lo[i] = std::min(lo[i], v[i]);
        hi[i] = std::max(hi[i], v[i]);
      }
  }
  for (const TMaterialDef3DS& m : link.Scene.Materials)
    materials += (materials.empty() ? "" : ",") + m.Name;
  char box[200];
  std::snprintf(box, sizeof box, "%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f", lo[0], lo[1], lo[2], hi[0],
                hi[1], hi[2]);
  // For Base this gives obj03, Base, Foot,Pedestal, Dark, then 8 + 98 = 106 vertices and 12 + 96 =
  // 108 faces, then a box from -60, -60, 0 to 60, 60, 40.
  return link.Resource + "\t" + link.Link + "\t" + objects + "\t" + materials + "\t" +
         std::to_string(vertices) + "\t" + std::to_string(faces) + "\t" + box + "\n";
}

std::string ResourceSource(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string out =
      "// The program's raw resources: made by the arm mesh generator at build time.\n"
      "#include \"platform/Resources.h\"\n\nnamespace kv {\nnamespace {\n\n";
  for (const auto& [name, bytes] : files) {
    // Each file becomes an array k_<name>, so every name must be usable in a C++ identifier. Its
    // bytes are written 20 to a line, each followed by a comma.
    out += "const unsigned char k_" + name + "[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (i % 20 == 0) out += "\n   ";
      out += ' ';
      // Converting through unsigned char first makes bytes above 127 print as 128 to 255 rather
      // than as negative numbers.
      out += std::to_string(unsigned(static_cast<unsigned char>(bytes[i])));
      out += ',';
    }
    out += "\n};\n\n";
  }
  // The table entries follow the order of files, and each one takes its length from the array's
  // sizeof.
  out += "const TResourceEntry kEntries[] = {\n";
  for (const auto& [name, bytes] : files)
    out += "    {\"" + name + "\", k_" + name + ", sizeof k_" + name + "},\n";
  out +=
      "};\n\n}  // namespace\n\nconst TResourceTable& ProgramResources() {\n"
      "  static const TResourceTable table{kEntries, sizeof kEntries / sizeof kEntries[0]};\n"
      "  return table;\n}\n\n}  // namespace kv\n";
  return out;
}

}  // namespace kv::meshes::armgen
