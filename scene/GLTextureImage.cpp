// Texture images: the registry of image kinds, and the blank and float-data kinds.
#include "scene/GLTextureImage.h"

#include <algorithm>
#include <charconv>
#include <typeinfo>

#include "platform/Cp1256.h"
#include "platform/Paths.h"
#include "scene/GLUtils.h"

namespace kv::scene {

namespace {

// Built on the first call and never destroyed, so a registration from another file's static
// initialiser, or a lookup during shutdown, still finds the list; the two core kinds are always
// its first entries.
std::vector<TGLTextureImageClass>& ImageClasses() {
  static std::vector<TGLTextureImageClass>* classes = [] {
    auto* list = new std::vector<TGLTextureImageClass>;  // lives to the end of the process
    list->push_back({"TGLBlankImage", [](TPersistent* owner) -> std::unique_ptr<TGLTextureImage> {
                       return std::make_unique<TGLBlankImage>(owner);
                     }});
    list->push_back(
        {"TGLFloatDataImage", [](TPersistent* owner) -> std::unique_ptr<TGLTextureImage> {
           return std::make_unique<TGLFloatDataImage>(owner);
         }});
    return list;
  }();
  return *classes;
}

// StrToInt: decimal with an optional sign; EConvertError otherwise.
int StrToInt(const std::string& s) {
  // std::from_chars accepts a leading '-' but not '+', so a '+' is skipped first; an empty string,
  // an overflow or any trailing character ("12 ", "0x10") throws.
  int v = 0;
  const char* b = s.data();
  const char* e = b + s.size();
  if (b != e && *b == '+') ++b;
  auto [p, ec] = std::from_chars(b, e, v);
  if (b == e || ec != std::errc() || p != e)
    throw EConvertError("'" + s + "' is not a valid integer value");
  return v;
}

// The value of the first "name=value" line whose name equals name without regard to case.
std::string ValueOf(const std::string& text, const std::string& name) {
  // Lines end at CR, LF or CRLF, and sections are not tracked, so the first matching name anywhere
  // wins; a missing name gives "", which StrToInt rejects. Example: "[S]\r\nwidth=8" with name
  // "Width" gives "8".
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos && AsciiLowerCase(line.substr(0, eq)) == AsciiLowerCase(name))
      return line.substr(eq + 1);
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      ++end;
    pos = end + 1;
  }
  return "";
}

}  // namespace

TGLTextureImage::TGLTextureImage(TPersistent* owner)
    : TGLUpdateAbleObject(owner), ownerTexture_(dynamic_cast<TGLTextureImageOwner*>(owner)) {
  if (owner && !ownerTexture_) throw EConvertError("Invalid class typecast");
}

void TGLTextureImage::NotifyChange(TObject*) {
  // Without an owner texture there is nobody to tell.
  if (ownerTexture_) ownerTexture_->NotifyImageChange();
}

void TGLTextureImage::Invalidate() {
  ReleaseBitmap32();
  NotifyChange(this);
}

std::string TGLTextureImage::TextureNeeded(const std::string& name) {
  // The handler works on a copy, so the caller's name is never changed; each caller decides
  // whether to use the answer.
  std::string copy = name;
  if (OnTextureNeeded) OnTextureNeeded(this, copy);
  return copy;
}

void TGLTextureImage::LoadFromFile(const std::string& fileName) { TextureNeeded(fileName); }

void RegisterGLTextureImageClass(const TGLTextureImageClass& imageClass) {
  ImageClasses().push_back(imageClass);
}

const TGLTextureImageClass* FindGLTextureImageClass(const std::string& name) {
  for (const TGLTextureImageClass& c : ImageClasses())
    if (c.ClassName == name) return &c;
  return nullptr;
}

std::vector<TGLTextureImageClass> GetGLTextureImageClasses() { return ImageClasses(); }

// --- TGLBlankImage, TGLFloatDataImage ---

TGLBlankImage::TGLBlankImage(TPersistent* owner) : TGLTextureImage(owner) {}

TGLBlankImage::~TGLBlankImage() = default;

void TGLBlankImage::Assign(const TPersistent* source) {
  // Each kind takes only its own kind.
  if (source && typeid(*source) == typeid(*this)) {
    // typeid compares the dynamic types exactly, so a TGLFloatDataImage source given to a
    // TGLBlankImage is not taken here and goes to the base Assign.
    auto* b = static_cast<const TGLBlankImage*>(source);
    width_ = b->width_;
    height_ = b->height_;
    Invalidate();
    return;
  }
  TGLTextureImage::Assign(source);
}

void TGLBlankImage::SetWidth(int value) {
  // The comparison is made before clamping: with width 1, SetWidth(-3) stores 1 again and still
  // invalidates.
  if (value == width_) return;
  width_ = std::max(value, 1);
  Invalidate();
}

void TGLBlankImage::SetHeight(int value) {
  if (value == height_) return;
  height_ = std::max(value, 1);
  Invalidate();
}

std::string TGLBlankImage::FriendlyDescription() const {
  return "Blank Image (" + std::to_string(width_) + " x " + std::to_string(height_) + ")";
}

// The target is ignored. The bitmap is built on the first call and kept until ReleaseBitmap32,
// which Invalidate calls, so after a size change the next call builds one of the new size.
TGLBitmap32* TGLBlankImage::GetBitmap32(GLenum) {
  if (!bitmap_) {
    auto b = std::make_unique<TGLBitmap32>();
    b->SetWidth(width_);
    b->SetHeight(height_);
    bitmap_ = std::move(b);
  }
  return bitmap_.get();
}

void TGLBlankImage::SaveToFile(const std::string& fileName) {
  // Section() is virtual, so a float-data image writes its own section; 256 x 128 gives
  // "[BlankImage]\r\nWidth=256\r\nHeight=128".
  SaveStringToFile(fileName, "[" + std::string(Section()) + "]\r\nWidth=" + std::to_string(width_) +
                                 "\r\nHeight=" + std::to_string(height_));
}

void TGLBlankImage::LoadFromFile(const std::string& fileName) {
  // The file opened is the OnTextureNeeded answer with its case matched to the file on disk; the
  // error message names the file name as it was passed in.
  const std::string name = ResolveFileNameCase(TextureNeeded(fileName));
  if (!FileExists(name)) throw ETexture("Could not open file: " + fileName);
  const std::string text = LoadStringFromFile(name);
  // Sizes come from outside: a size below 1 becomes 1, as the setters keep it.
  width_ = std::max(StrToInt(ValueOf(text, "Width")), 1);
  height_ = std::max(StrToInt(ValueOf(text, "Height")), 1);
}

std::string WithTrailingBackslash(const std::string& path) {
  if (!path.empty() && path.back() == '\\') return path;
  return path + "\\";
}

bool TGLTextureImage::CubeMapFacesUsable() const { throw EConvertError("Invalid class typecast"); }

}  // namespace kv::scene
