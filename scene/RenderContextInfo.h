// The record handed to every render routine of the scene graph: what the frame being drawn
// knows (scene, buffer, camera, viewport, clipping, switches). Zero-filled at the start of
// each scene render; the pointers are not owned.
#pragma once

#include <cstdint>

#include "scene/VectorTypes.h"

namespace kv::scene {

class TGLWorld;
class TGLWorldBuffer;
class TGLMaterialLibrary;
class TGLStateCache;
class TPersistentObjectList;

enum TDrawState : std::uint8_t { dsRendering = 0, dsPicking = 1, dsPrinting = 2 };

enum TGLObjectsSorting : std::uint8_t {
  osInherited,
  osNone,
  osRenderFarthestFirst,
  osRenderBlendedLast,
  osRenderNearestFirst,
};

enum TGLVisibilityCulling : std::uint8_t { vcInherited, vcNone, vcObjectBased, vcHierarchical };

struct TRenderContextClippingInfo {
  TVector origin;
  TVector clippingDirection;
  float viewPortRadius;
  float farClippingDistance;
  TFrustum frustum;
};

struct TGLSize {
  int cx, cy;
};

struct TRenderContextInfo {
  TGLWorld* scene;
  TGLWorldBuffer* buffer;
  TVector cameraPosition;
  TVector cameraDirection;  // W = 0
  TVector cameraUp;
  // The DepthOfView of the buffer's camera: how far the axes of an object reach.
  float cameraDepthOfView;
  TGLSize viewPortSize;
  int renderDPI;
  TGLMaterialLibrary* materialLibrary;
  TGLMaterialLibrary* lightmapLibrary;
  int fogDisabledCounter;
  int lightingDisabledCounter;
  TDrawState drawState;
  TGLObjectsSorting objectsSorting;
  TGLVisibilityCulling visibilityCulling;
  TGLStateCache* GLStates;  // the buffer's
  TRenderContextClippingInfo rcci;
  TMatrix* modelViewMatrix;  // the buffer's
  bool bufferFaceCull;
  bool bufferLighting;
  bool bufferFog;
  bool bufferDepthTest;
  bool proxySubObject;
  bool ignoreMaterials;
  bool ignoreBlendingRequests;
  bool amalgamating;
  // The buffer's after-effects list (not owned): effects of the frame queue there what renders
  // after the whole tree. Nil outside a buffer's frame.
  TPersistentObjectList* afterEffects;
};

}  // namespace kv::scene
