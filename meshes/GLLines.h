// Lines through nodes: TGLNodedLines keeps the ordered nodes (positions in local coordinates)
// and how the nodes and the line look; TGLLines draws the polyline through them. The nodes lie
// in one array that GL reads as a vertex array, so appending a node to a long path costs one
// append and nothing is compiled again. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "scene/GLColor.h"
#include "scene/GLObjects.h"

namespace kv::meshes {

enum TLineNodesAspect : std::uint8_t {
  lnaInvisible,  // the nodes are not drawn
  lnaCube,       // a small cube of NodeSize in NodeColor at each node
};

class TGLNodedLines : public scene::TGLImmaterialSceneObject {
 public:
  // Direct draw (the nodes are read each frame).
  explicit TGLNodedLines(TComponent* owner);
  ~TGLNodedLines() override;
  scene::TGLBaseSceneObject* NewInstance(TComponent* owner) const override {
    return new TGLNodedLines(owner);
  }
  // From other noded lines: the nodes and every property below, then the base's copy.
  void Assign(const TPersistent* source) override;

  // --- nodes ---
  int NodeCount() const { return static_cast<int>(nodes_.size()); }
  // The node at index (0..NodeCount-1); an index outside gives the origin.
  scene::TAffineVector Node(int index) const;
  // Replaces the node at index; an index outside changes nothing.
  void SetNode(int index, const scene::TAffineVector& position);
  // Appends a node at the position (W ignored) and signals a structure change.
  void AddNode(const scene::TVector& position);
  void AddNode(float x, float y, float z);
  // Removes the node at index (the later ones move up); an index outside removes nothing.
  void DeleteNode(int index);
  void ClearNodes();
  // The node positions as GL reads them: NodeCount triples of floats.
  const scene::TAffineVector* NodeData() const { return nodes_.data(); }

  // --- appearance ---
  // Colour of the line ((1, 1, 1, 1)); owned, changes are structure changes.
  scene::TGLColor* LineColor() const { return lineColor_.get(); }
  void SetLineColor(const scene::TGLColor* value);
  // Width in pixels (2); a value of 0 or less, which GL refuses, is stored as 1.
  float LineWidth() const { return lineWidth_; }
  void SetLineWidth(float value);
  // Smoothed, blended lines (false).
  bool AntiAliased() const { return antiAliased_; }
  void SetAntiAliased(bool value);
  // Colour of the node markers ((0, 0, 1, 1)).
  scene::TGLColor* NodeColor() const { return nodeColor_.get(); }
  void SetNodeColor(const scene::TGLColor* value);
  // Edge of a node marker (1).
  float NodeSize() const { return nodeSize_; }
  void SetNodeSize(float value);
  TLineNodesAspect NodesAspect() const { return nodesAspect_; }
  void SetNodesAspect(TLineNodesAspect value);

  // The box about the origin that holds every node (and its marker when nodes show).
  scene::TVector AxisAlignedDimensionsUnscaled() const override;
  // The node markers (the line itself is drawn by TGLLines).
  void BuildList(scene::TRenderContextInfo& rci) override;

 protected:
  // Runs draw with the line state on (lighting and texturing off, width, smoothing and blending
  // when anti-aliased, colour), and puts the state back afterwards, also when draw throws.
  void DrawInLineStyle(const std::function<void()>& draw) const;
  void DrawNodes() const;

 private:
  std::vector<scene::TAffineVector> nodes_;
  std::unique_ptr<scene::TGLColor> lineColor_;
  std::unique_ptr<scene::TGLColor> nodeColor_;
  float lineWidth_ = 2;
  bool antiAliased_ = false;
  float nodeSize_ = 1;
  TLineNodesAspect nodesAspect_ = lnaCube;
};

class TGLLines : public TGLNodedLines {
 public:
  using TGLNodedLines::TGLNodedLines;
  scene::TGLBaseSceneObject* NewInstance(TComponent* owner) const override {
    return new TGLLines(owner);
  }
  // One line strip through the nodes from the vertex array (nothing for fewer than two
  // nodes), then the node markers.
  void BuildList(scene::TRenderContextInfo& rci) override;
};

}  // namespace kv::meshes
