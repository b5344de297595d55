/*
 * Implements the reflection descriptions, Assign and the binary stream form of TFont and TBitmap.
 * TBitmap keeps its pixels row-major in one vector of width*height entries. SetSize, the published
 * Width and Height and LoadFromStream all check a new size against kMaxPixels before they
 * allocate. SaveToBytes and LoadFromBytes wrap the stream methods in string streams, so both forms
 * share one format.
 */
#include "rtl/Graphics.h"

#include <istream>
#include <ostream>
#include <sstream>

namespace rtl {

RTL_DESCRIBE(TFont, "FMX.Graphics") {
  c.Published()
      .Property("Family", &TFont::Family, &TFont::SetFamily)
      .Property("Size", &TFont::Size, &TFont::SetSize)
      .Property("Style", &TFont::Style, &TFont::SetStyle);
}

void TFont::Assign(const TPersistent* source) {
  if (auto f = dynamic_cast<const TFont*>(source)) {
    size_ = f->size_;
    family_ = f->family_;
    style_ = f->style_;
  } else {
    TPersistent::Assign(source);
  }
}

RTL_DESCRIBE(TBitmap, "FMX.Graphics") {
  c.Published()
      .Property("Width", &TBitmap::Width, +[](TBitmap& b, const int& w) { b.SetSize(w, b.Height()); })
      .Property("Height", &TBitmap::Height, +[](TBitmap& b, const int& h) { b.SetSize(b.Width(), h); });
}

namespace {
// Keeps a hostile header from asking for an absurd allocation.
constexpr std::uint64_t kMaxPixels = 1u << 28;

void Put32(std::ostream& out, std::uint32_t v) {
  // Writes the low byte first, so 0x11223344 becomes the bytes 44 33 22 11.
  const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
  out.write(b, 4);
}
bool Get32(std::istream& in, std::uint32_t& v) {
  unsigned char b[4];
  if (!in.read(reinterpret_cast<char*>(b), 4)) return false;
  // v is written only after all four bytes were read.
  v = b[0] | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
  return true;
}
}  // namespace

void TBitmap::SetSize(int width, int height) {
  // The product is taken in 64 bits so it cannot wrap: 70000x70000 gives 4.9e9, which is over
  // kMaxPixels (2^28) and raises.
  if (width < 0 || height < 0 || std::uint64_t(width) * std::uint64_t(height) > kMaxPixels)
    throw EBitmapError("Invalid bitmap size " + std::to_string(width) + "x" + std::to_string(height));
  width_ = width;
  height_ = height;
  pixels_.assign(std::size_t(width) * std::size_t(height), 0);
}

std::size_t TBitmap::Index(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_)
    throw EBitmapError("Pixel (" + std::to_string(x) + "," + std::to_string(y) + ") outside the bitmap");
  // Row-major: in a 5-wide bitmap, (2,1) is 1*5+2 = 7.
  return std::size_t(y) * std::size_t(width_) + std::size_t(x);
}

TAlphaColor TBitmap::Pixel(int x, int y) const { return pixels_[Index(x, y)]; }
void TBitmap::SetPixel(int x, int y, TAlphaColor color) { pixels_[Index(x, y)] = color; }
void TBitmap::Clear(TAlphaColor color) { pixels_.assign(pixels_.size(), color); }

void TBitmap::SaveToStream(std::ostream& out) const {
  out.write("WBMP", 4);
  Put32(out, std::uint32_t(width_));
  Put32(out, std::uint32_t(height_));
  // Pixels go out in vector order, that is row by row.
  for (std::uint32_t p : pixels_) Put32(out, p);
}

void TBitmap::LoadFromStream(std::istream& in) {
  char magic[4];
  std::uint32_t w = 0, h = 0;
  if (!in.read(magic, 4) || std::string(magic, 4) != "WBMP" || !Get32(in, w) || !Get32(in, h))
    throw EBitmapError("Not a bitmap stream");
  // Width and height are also bounded on their own, because a zero in the other dimension lets the
  // product pass; this keeps the int conversions below in range.
  if (std::uint64_t(w) * h > kMaxPixels || w > 0x7FFFFFFF || h > 0x7FFFFFFF)
    throw EBitmapError("Invalid bitmap size " + std::to_string(w) + "x" + std::to_string(h));
  // Reads into a local vector and commits width, height and pixels only at the end, so any failure
  // leaves the bitmap as it was.
  std::vector<std::uint32_t> pixels(std::size_t(w) * h);
  for (std::uint32_t& p : pixels)
    if (!Get32(in, p)) throw EBitmapError("Truncated bitmap stream");
  width_ = int(w);
  height_ = int(h);
  pixels_ = std::move(pixels);
}

std::string TBitmap::SaveToBytes() const {
  std::ostringstream out;
  SaveToStream(out);
  return out.str();
}

void TBitmap::LoadFromBytes(const std::string& bytes) {
  std::istringstream in(bytes);
  LoadFromStream(in);
}

void TBitmap::Assign(const TPersistent* source) {
  if (auto b = dynamic_cast<const TBitmap*>(source)) {
    width_ = b->width_;
    height_ = b->height_;
    pixels_ = b->pixels_;
  } else {
    TPersistent::Assign(source);
  }
}

}  // namespace rtl
