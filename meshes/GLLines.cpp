// Noded lines and the line strip through their nodes.
#include "meshes/GLLines.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "scene/GLContext.h"
#include "scene/GLMatrixScope.h"

namespace kv::meshes {
using namespace kv::scene;

TGLNodedLines::TGLNodedLines(TComponent* owner)
    : TGLImmaterialSceneObject(owner),
      lineColor_(std::make_unique<TGLColor>(this, TColorVector{1, 1, 1, 1})),
      nodeColor_(std::make_unique<TGLColor>(this, TColorVector{0, 0, 1, 1})) {
  SetObjectStyle(ObjectStyle() | osDirectDraw);
}

TGLNodedLines::~TGLNodedLines() = default;

void TGLNodedLines::Assign(const TPersistent* source) {
  // Copies only from other noded lines that are not this object; the base's Assign always runs
  // afterwards.
  if (const auto* src = dynamic_cast<const TGLNodedLines*>(source); src && src != this) {
    nodes_ = src->nodes_;
    lineColor_->Initialize(src->lineColor_->Color());
    nodeColor_->Initialize(src->nodeColor_->Color());
    lineWidth_ = src->lineWidth_;
    antiAliased_ = src->antiAliased_;
    nodeSize_ = src->nodeSize_;
    nodesAspect_ = src->nodesAspect_;
    StructureChanged();
  }
  TGLImmaterialSceneObject::Assign(source);
}

TAffineVector TGLNodedLines::Node(int index) const {
  if (index < 0 || index >= NodeCount()) return NullVector;
  return nodes_[static_cast<std::size_t>(index)];
}

void TGLNodedLines::SetNode(int index, const TAffineVector& position) {
  if (index < 0 || index >= NodeCount()) return;
  TAffineVector& node = nodes_[static_cast<std::size_t>(index)];
  // Uses exact float comparison: an identical position returns without signalling a structure
  // change.
  if (node.X == position.X && node.Y == position.Y && node.Z == position.Z) return;
  node = position;
  StructureChanged();
}

void TGLNodedLines::AddNode(const TVector& position) {
  AddNode(position.X, position.Y, position.Z);
}

void TGLNodedLines::AddNode(float x, float y, float z) {
  // Every append signals a structure change, even a duplicate of an existing node.
  nodes_.push_back({x, y, z});
  StructureChanged();
}

void TGLNodedLines::DeleteNode(int index) {
  if (index < 0 || index >= NodeCount()) return;
  nodes_.erase(nodes_.begin() + index);
  StructureChanged();
}

void TGLNodedLines::ClearNodes() {
  // Clearing an empty list returns without signalling a change.
  if (nodes_.empty()) return;
  nodes_.clear();
  StructureChanged();
}

void TGLNodedLines::SetLineColor(const TGLColor* value) {
  // A null colour is ignored; the value is copied into the owned colour, and an identical RGBA
  // changes nothing.
  if (!value) return;
  const TColorVector& c = value->Color();
  const TColorVector& old = lineColor_->Color();
  if (c.X == old.X && c.Y == old.Y && c.Z == old.Z && c.W == old.W) return;
  lineColor_->Initialize(c);
  StructureChanged();
}

void TGLNodedLines::SetLineWidth(float value) {
  // Zero or a negative width is stored as 1, e.g. -3 becomes 1.
  SetAndChange(lineWidth_, value > 0 ? value : 1.0f);
}

void TGLNodedLines::SetAntiAliased(bool value) { SetAndChange(antiAliased_, value); }

void TGLNodedLines::SetNodeColor(const TGLColor* value) {
  if (!value) return;
  const TColorVector& c = value->Color();
  const TColorVector& old = nodeColor_->Color();
  if (c.X == old.X && c.Y == old.Y && c.Z == old.Z && c.W == old.W) return;
  nodeColor_->Initialize(c);
  StructureChanged();
}

void TGLNodedLines::SetNodeSize(float value) { SetAndChange(nodeSize_, value); }

void TGLNodedLines::SetNodesAspect(TLineNodesAspect value) { SetAndChange(nodesAspect_, value); }

TVector TGLNodedLines::AxisAlignedDimensionsUnscaled() const {
  TVector d{0, 0, 0, 0};
  // Takes the largest absolute coordinate per axis, so the box is symmetric about the origin:
  // nodes (2, -5, 0) and (-3, 1, 0) give (3, 5, 0).
  for (const TAffineVector& n : nodes_) {
    d.X = std::max(d.X, std::fabs(n.X));
    d.Y = std::max(d.Y, std::fabs(n.Y));
    d.Z = std::max(d.Z, std::fabs(n.Z));
  }
  // Visible markers add half their size on every axis; with size 1, (3, 5, 0) becomes (3.5, 5.5,
  // 0.5). fabs also handles a negative size.
  if (nodesAspect_ != lnaInvisible && !nodes_.empty()) {
    const float h = std::fabs(nodeSize_) * 0.5f;
    d = {d.X + h, d.Y + h, d.Z + h, 0};
  }
  return d;
}

void TGLNodedLines::DrawInLineStyle(const std::function<void()>& draw) const {
  const TGLFunctions& gl = GL();
  TGLAttribPush pushed(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_LINE_BIT | GL_ENABLE_BIT |
                       GL_COLOR_BUFFER_BIT);
  gl.Disable(GL_LIGHTING);
  gl.Disable(GL_TEXTURE_2D);
  gl.LineWidth(lineWidth_);
  // Blending is switched on for smoothed lines and for a translucent line colour alike.
  if (antiAliased_ || lineColor_->Alpha() < 1) {
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  if (antiAliased_) gl.Enable(GL_LINE_SMOOTH);
  gl.Color4fv(lineColor_->AsAddress());
  draw();
}

void TGLNodedLines::DrawNodes() const {
  // Draws no markers when nodes are invisible or there are none.
  if (nodesAspect_ == lnaInvisible || nodes_.empty()) return;
  const TGLFunctions& gl = GL();
  TGLAttribPush pushed(GL_CURRENT_BIT | GL_ENABLE_BIT);
  gl.Disable(GL_LIGHTING);
  gl.Disable(GL_TEXTURE_2D);
  gl.Color4fv(nodeColor_->AsAddress());
  // The cube edge is nodeSize, centred on the node, so each corner lies ±h from it on each axis.
  const float h = nodeSize_ * 0.5f;
  // The six faces of a cube about each node, as quads of corner sign triples.
  static constexpr float kFaces[6][4][3] = {
      {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}},
      {{-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}},
      {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}},
      {{-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}},
      {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
      {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}},
  };
  gl.Begin(GL_QUADS);
  // All cubes go in one Begin/End pair, 24 vertices per node.
  for (const TAffineVector& n : nodes_)
    for (const auto& face : kFaces)
      for (const auto& c : face) gl.Vertex3f(n.X + c[0] * h, n.Y + c[1] * h, n.Z + c[2] * h);
  gl.End();
}

// The base object draws only the markers.
void TGLNodedLines::BuildList(TRenderContextInfo&) { DrawNodes(); }

void TGLLines::BuildList(TRenderContextInfo&) {
  // With fewer than two nodes there is no strip, but any single node's marker is still drawn.
  if (NodeCount() >= 2) {
    DrawInLineStyle([this] {
      const TGLFunctions& gl = GL();
      gl.EnableClientState(GL_VERTEX_ARRAY);
      // GL reads nodes_ in place as tightly packed float triples, so nothing is copied or
      // compiled.
      gl.VertexPointer(3, GL_FLOAT, 0, NodeData());
      gl.DrawArrays(GL_LINE_STRIP, 0, NodeCount());
      // The vertex array is switched off again so that later drawing does not read this object's
      // node pointer.
      gl.DisableClientState(GL_VERTEX_ARRAY);
    });
  }
  DrawNodes();
}

}  // namespace kv::meshes
