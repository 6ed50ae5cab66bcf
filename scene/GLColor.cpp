// Colour properties and face properties.
#include "scene/GLColor.h"

#include <algorithm>
#include <cstring>

#include "platform/Streams.h"
#include "scene/GLStateCache.h"
#include "scene/RenderContextInfo.h"

namespace kv::scene {

namespace {

// Compares the four floats bit for bit, so −0 and 0 differ and a NaN equals itself.
bool SameBits(const TColorVector& a, const TColorVector& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

// --- TGLColor ---

TGLColor::TGLColor(TPersistent* owner) : TGLUpdateAbleObject(owner) {}

TGLColor::TGLColor(TPersistent* owner, const TColorVector& color, TGLNotifyEvent changeEvent)
    : TGLUpdateAbleObject(owner) {
  // Initialize sets the colour without notifying the owner during construction.
  Initialize(color);
  OnNotifyChange = std::move(changeEvent);
}

void TGLColor::Initialize(const TColorVector& color) {
  color_ = color;
  // vUseDefaultColorSets is a constant false, so no default is ever kept and DefineProperties
  // always writes the colour.
  if (vUseDefaultColorSets) {
    hasDefault_ = true;
    default_ = color;
  }
}

void TGLColor::SetColor(const TColorVector& color) {
  // Unlike SetComponent, this notifies even when the colour is unchanged.
  color_ = color;
  NotifyChange(this);
}

void TGLColor::SetColorRGBA(float red, float green, float blue, float alpha) {
  color_ = {red, green, blue, alpha};
  NotifyChange(this);
}

void TGLColor::SetComponent(int index, float value) {
  // Indices 0 to 3 select red, green, blue and alpha, as the setters pass them. An equal value
  // sends no notice.
  float& c = (&color_.X)[index];
  if (c == value) return;
  c = value;
  NotifyChange(this);
}

void TGLColor::Assign(const TPersistent* source) {
  if (auto* c = dynamic_cast<const TGLColor*>(source)) {
    color_ = c->color_;
    NotifyChange(this);
  } else {
    TGLUpdateAbleObject::Assign(source);
  }
}

void TGLColor::NotifyChange(TObject* sender) {
  // A structure-owning owner first learns that its display list is out of date, then receives the
  // ordinary notice.
  if (auto* structure = dynamic_cast<TGLStructureOwner*>(GetOwner())) structure->StructureChanged();
  TGLUpdateAbleObject::NotifyChange(sender);
}

void TGLColor::DefineProperties(TFiler& filer) {
  filer.DefineBinaryProperty(
      "Color",
      [this](TStream& stream) {
        // The colour is read into a temporary, so a short read that raises leaves color_
        // unchanged.
        TColorVector read;
        stream.ReadBuffer(&read, sizeof read);
        color_ = read;
      },
      [this](TStream& stream) { stream.WriteBuffer(&color_, sizeof color_); },
      !(hasDefault_ && SameBits(color_, default_)));
}

// --- TGLFaceProperties ---

TGLFaceProperties::TGLFaceProperties(TPersistent* owner)
    : TGLUpdateAbleObject(owner),
      ambient_(std::make_unique<TGLColor>(this, TColorVector{0.2f, 0.2f, 0.2f, 1})),
      diffuse_(std::make_unique<TGLColor>(this, TColorVector{0.8f, 0.8f, 0.8f, 1})),
      specular_(std::make_unique<TGLColor>(this, TColorVector{0, 0, 0, 1})),
      emission_(std::make_unique<TGLColor>(this, TColorVector{0, 0, 0, 1})) {}

void TGLFaceProperties::Assign(const TPersistent* source) {
  auto* f = dynamic_cast<const TGLFaceProperties*>(source);
  if (!f) {
    TGLUpdateAbleObject::Assign(source);
    return;
  }
  // The colours change silently: the face properties notify once for all.
  ambient_->Initialize(f->ambient_->Color());
  diffuse_->Initialize(f->diffuse_->Color());
  specular_->Initialize(f->specular_->Color());
  emission_->Initialize(f->emission_->Color());
  shininess_ = f->shininess_;
  polygonMode_ = f->polygonMode_;
  NotifyChange(this);
}

void TGLFaceProperties::SetPolygonMode(TPolygonMode mode) {
  if (mode == polygonMode_) return;
  polygonMode_ = mode;
  NotifyChange(this);
}

void TGLFaceProperties::SetShininess(TShininess value) {
  if (value == shininess_) return;
  shininess_ = value;
  NotifyChange(this);
}

GLenum GLPolygonMode(TPolygonMode mode) {
  switch (mode) {
    case pmLines:
      return GL_LINE;
    case pmPoints:
      return GL_POINT;
    case pmFill:
      break;
  }
  // pmFill, and any value not listed, gives GL_FILL.
  return GL_FILL;
}

void TGLFaceProperties::Apply(TRenderContextInfo& rci, GLenum face) const {
  // GL refuses a shininess above 128 with an error that would surface far from here.
  rci.GLStates->SetGLMaterialColors(face, emission_->Color(), ambient_->Color(), diffuse_->Color(),
                                    specular_->Color(), std::min<int>(shininess_, 128));
  rci.GLStates->SetPolygonMode(face, GLPolygonMode(polygonMode_));
}

void TGLFaceProperties::ApplyNoLighting(TRenderContextInfo& rci, GLenum face) const {
  // The diffuse colour is set directly as the current colour, without going through the state
  // cache.
  glColor4fv(diffuse_->AsAddress());
  rci.GLStates->SetPolygonMode(face, GLPolygonMode(polygonMode_));
}

// --- ConvertWinColor ---

TColorVector ConvertWinColor(TColor color, float alpha) {
  // A negative value as a signed number is a system colour.
  if (static_cast<std::int32_t>(color) < 0) color = GetSysColor(int(color & 0xFF));
  constexpr float kInv255 = 0.00392156862745098f;
  // Each byte is scaled by 1/255. For example, 0x0080FF gives red 1, green 128/255 ≈ 0.502 and
  // blue 0.
  return {float(color & 0xFF) * kInv255, float((color >> 8) & 0xFF) * kInv255,
          float((color >> 16) & 0xFF) * kInv255, alpha};
}

}  // namespace kv::scene
