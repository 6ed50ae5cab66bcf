// The material library archive's pictures through the picture layer's bitmap: installed by
// the picture bridge.
#pragma once

namespace kv::scene {

// A texture's picture is archived when the texture is enabled and holds a persistent image
// with a graphic: the graphic as a bitmap file. Reading takes bitmap files only (the picture
// layer's "Bitmap image is not valid" otherwise); no bytes make an empty bitmap.
void InstallGLMaterialArchiveImages();

}  // namespace kv::scene
