// The start-up call that registers every picture kind of the imaging subsystem with the
// platform's picture layer, and the finalisation that takes them out again. This unit stands
// above every other of imaging/: it alone knows all the picture classes.
#pragma once

namespace kv::imaging {

// In order: the PNG picture, then the image library's 39 extensions (ImageLib.h's registry).
// A second call does nothing. On the user-interface thread, at start-up.
void RegisterImagingFormats();
// The library's classes leave the picture layer.
void UnregisterImagingFormats();

}  // namespace kv::imaging
