// The registries of graphic classes: by the class name a stored picture names, and by extension.
//
// Formats register at start-up; the registries live to the end of the process and may be read
// from any thread. The bitmap ("TBitmap", extension "bmp", "Bitmaps") is there from the start.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qt/Graphic.h"

namespace kv {

using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;

// Picture classes by the class name under which form resources store them ("TBitmap",
// "TPngPicture"). Registration happens at start-up; a second registration of a name replaces the
// first.
void RegisterGraphicClass(std::string_view className, TGraphicFactory factory);
// Removes the class by name, and every file extension registered for it.
void UnregisterGraphicClass(std::string_view className);
// A new, empty graphic of the named class, or null when the name is not registered.
std::unique_ptr<TGraphic> CreateGraphic(std::string_view className);
// A copy of a graphic through its registered class (EInvalidGraphic when not registered).
std::unique_ptr<TGraphic> CopyGraphic(const TGraphic& graphic);

// Graphic classes by file extension, without the dot, compared without regard to case. The
// class the factory makes is also registered by its name, so the stored form finds it. A second
// registration of an extension replaces the first.
void RegisterGraphicFileFormat(std::string_view extension, std::string_view description,
                               TGraphicFactory factory);
// A new, empty graphic of the class registered for the extension, or null when none is.
std::unique_ptr<TGraphic> CreateGraphicForExtension(std::string_view extension);
// The description registered with the extension ("" when none).
std::string GraphicFileFormatDescription(std::string_view extension);
struct TGraphicFileFormat {
  std::string Extension;  // lower case, no dot
  std::string Description;
  TGraphicFactory Factory;
};
// Every registered file format, in the registry's order (by extension).
std::vector<TGraphicFileFormat> RegisteredGraphicFileFormats();

}  // namespace kv
