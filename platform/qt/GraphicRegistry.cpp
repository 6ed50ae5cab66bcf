// The registries of graphic classes, by stored class name and by file extension.
#include "platform/qt/GraphicRegistry.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/Cp1256.h"
#include "platform/Exceptions.h"
#include "platform/qt/Bitmap.h"

namespace kv {

namespace {

// All four maps share one mutex; descriptions and extensionClasses are keyed by the same
// lower-case extension as extensions, and std::less<> lets a string_view be looked up without
// building a string.
struct Registry {
  std::mutex mutex;
  std::map<std::string, TGraphicFactory, std::less<>> classes;     // by class name
  std::map<std::string, TGraphicFactory, std::less<>> extensions;  // by lower-case extension
  std::map<std::string, std::string, std::less<>> descriptions;
  std::map<std::string, std::string, std::less<>> extensionClasses;  // class name per extension
};

// The function-local static makes the first call build and seed the registry once, even with
// several threads, with TBitmap under the class name "TBitmap" and the extension "bmp".
Registry& TheRegistry() {
  static Registry* registry = [] {
    auto* r = new Registry;  // lives to the end of the process: formats register at start-up
    TGraphicFactory bitmap = [] { return std::make_unique<TBitmap>(); };
    r->classes["TBitmap"] = bitmap;
    r->extensions["bmp"] = bitmap;
    r->descriptions["bmp"] = "Bitmaps";
    r->extensionClasses["bmp"] = "TBitmap";
    return r;
  }();
  return *registry;
}

}  // namespace

void RegisterGraphicClass(std::string_view className, TGraphicFactory factory) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.mutex);
  // A second registration under the same name replaces the factory; the extension tables are left
  // as they are.
  r.classes[std::string(className)] = std::move(factory);
}

void UnregisterGraphicClass(std::string_view className) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.mutex);
  if (auto it = r.classes.find(className); it != r.classes.end()) r.classes.erase(it);
  // Every extension recorded for this class goes, with its factory and description; erase hands
  // back the next entry, so the walk goes on without skipping any.
  for (auto it = r.extensionClasses.begin(); it != r.extensionClasses.end();) {
    if (it->second == className) {
      r.extensions.erase(it->first);
      r.descriptions.erase(it->first);
      it = r.extensionClasses.erase(it);
    } else {
      ++it;
    }
  }
}

std::unique_ptr<TGraphic> CreateGraphic(std::string_view className) {
  Registry& r = TheRegistry();
  TGraphicFactory factory;
  {
    std::lock_guard guard(r.mutex);
    auto it = r.classes.find(className);
    if (it == r.classes.end()) return nullptr;
    // The factory is copied under the lock and called after it is released, so a factory that uses
    // the registry itself does not block on the mutex; an unknown name gives null, not an
    // exception.
    factory = it->second;
  }
  return factory();
}

std::unique_ptr<TGraphic> CopyGraphic(const TGraphic& graphic) {
  // The copy is found through the graphic's ClassName, so a class registered only by extension, or
  // under another name, cannot be copied and raises.
  std::unique_ptr<TGraphic> copy = CreateGraphic(graphic.ClassName());
  if (!copy) throw EInvalidGraphic("Unknown picture class " + graphic.ClassName());
  copy->Assign(&graphic);
  return copy;
}

void RegisterGraphicFileFormat(std::string_view extension, std::string_view description,
                               TGraphicFactory factory) {
  // The factory is called once, outside the lock, only to learn its class name; with no factory
  // the name is empty and only the extension tables change. Extension "JPG" is stored as "jpg".
  const std::string className = factory ? factory()->ClassName() : std::string();
  Registry& r = TheRegistry();
  std::lock_guard guard(r.mutex);
  const std::string ext = AsciiLowerCase(extension);
  if (!className.empty()) r.classes[className] = factory;
  r.extensions[ext] = std::move(factory);
  r.descriptions[ext] = std::string(description);
  r.extensionClasses[ext] = className;
}

std::string GraphicFileFormatDescription(std::string_view extension) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.mutex);
  auto it = r.descriptions.find(AsciiLowerCase(extension));
  // An unregistered extension gives an empty description.
  return it == r.descriptions.end() ? std::string() : it->second;
}

std::vector<TGraphicFileFormat> RegisteredGraphicFileFormats() {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.mutex);
  std::vector<TGraphicFileFormat> formats;
  // The list is a copy taken under the lock, sorted by lower-case extension, so "bmp" comes before
  // "jpg".
  for (const auto& [ext, factory] : r.extensions) {
    auto d = r.descriptions.find(ext);
    formats.push_back({ext, d == r.descriptions.end() ? std::string() : d->second, factory});
  }
  return formats;
}

std::unique_ptr<TGraphic> CreateGraphicForExtension(std::string_view extension) {
  Registry& r = TheRegistry();
  TGraphicFactory factory;
  {
    std::lock_guard guard(r.mutex);
    // The extension is lower-cased before the lookup, so "BMP" finds the bitmap factory.
    auto it = r.extensions.find(AsciiLowerCase(extension));
    if (it == r.extensions.end()) return nullptr;
    factory = it->second;
  }
  return factory();
}

}  // namespace kv
