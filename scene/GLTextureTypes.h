// The enumerations of texture settings, shared by the RGBA buffer's upload and the texture.
// Each is stored by its ordinal; the GL value of each filter and mode comes from the tables of
// scene/GLTexture.h.
#pragma once

#include <cstdint>

namespace kv::scene {

enum TGLTextureImageAlpha : std::uint8_t {
  tiaDefault,
  tiaAlphaFromIntensity,
  tiaSuperBlackTransparent,
  tiaLuminance,
  tiaLuminanceSqrt,
  tiaOpaque,
  tiaTopLeftPointColorTransparent,
  tiaInverseLuminance,
  tiaInverseLuminanceSqrt,
};

enum TGLMagFilter : std::uint8_t { maNearest, maLinear };

// The first two build no mipmaps.
enum TGLMinFilter : std::uint8_t {
  miNearest,
  miLinear,
  miNearestMipmapNearest,
  miLinearMipmapNearest,
  miNearestMipmapLinear,
  miLinearMipmapLinear,
};

enum TGLTextureMode : std::uint8_t { tmDecal, tmModulate, tmBlend, tmReplace };

enum TGLTextureWrap : std::uint8_t { twBoth, twNone, twVertical, twHorizontal };

// The last two are the float formats.
enum TGLTextureFormat : std::uint8_t {
  tfDefault,
  tfRGB,
  tfRGBA,
  tfRGB16,
  tfRGBA16,
  tfAlpha,
  tfLuminance,
  tfLuminanceAlpha,
  tfIntensity,
  tfNormalMap,
  tfRGBAFloat16,
  tfRGBAFloat32,
};

enum TGLTextureCompression : std::uint8_t {
  tcDefault,
  tcNone,
  tcStandard,
  tcHighQuality,
  tcHighSpeed,
};

enum TGLTextureFilteringQuality : std::uint8_t { tfIsotropic, tfAnisotropic };

enum TGLTextureMappingMode : std::uint8_t {
  tmmUser,
  tmmObjectLinear,
  tmmEyeLinear,
  tmmSphere,
  tmmCubeMapReflection,
  tmmCubeMapNormal,
  tmmCubeMapLight0,
  tmmCubeMapCamera,
};

}  // namespace kv::scene
