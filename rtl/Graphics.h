#pragma once

// Stand-ins for the GUI framework's graphics classes: colours, a font and a
// minimal bitmap with a stream form that round-trips.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "rtl/Classes.h"

namespace rtl {

// 0xAARRGGBB.
using TAlphaColor = TDistinct<std::uint32_t, "TAlphaColor", "System.UITypes">;
using TColor = TDistinct<std::int32_t, "TColor", "System.UITypes">;

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
RTL_ENUM(TFontStyle, "System.UITypes", fsBold, fsItalic, fsUnderline, fsStrikeOut)
RTL_SET_TYPE(TFontStyles, TFontStyle, "System.UITypes")

class TFont : public TPersistent {
  RTL_CLASS(TFont, TPersistent)
 public:
  double Size() const { return size_; }
  void SetSize(double size) { size_ = size; }
  const std::string& Family() const { return family_; }
  void SetFamily(const std::string& family) { family_ = family; }
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles style) { style_ = style; }
  void Assign(const TPersistent* source) override;

 private:
  double size_ = 12;
  std::string family_ = "Segoe UI";
  TFontStyles style_;
};

class EBitmapError : public Exception {
 public:
  using Exception::Exception;
};

class TBitmap : public TPersistent {
  RTL_CLASS(TBitmap, TPersistent)
 public:
  TBitmap() = default;
  TBitmap(int width, int height) { SetSize(width, height); }

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Resizes; every pixel becomes transparent (0). Raises EBitmapError for a
  // negative size.
  void SetSize(int width, int height);
  bool IsEmpty() const { return width_ == 0 || height_ == 0; }
  // Raise EBitmapError outside the bitmap.
  TAlphaColor Pixel(int x, int y) const;
  void SetPixel(int x, int y, TAlphaColor color);
  void Clear(TAlphaColor color);
  const std::vector<std::uint32_t>& Pixels() const { return pixels_; }

  // Stream form: "WBMP", width and height as 32-bit little-endian, then the
  // pixels row by row as 32-bit little-endian ARGB.
  void SaveToStream(std::ostream& out) const;
  // Raises EBitmapError for a truncated or foreign stream; the bitmap is
  // unchanged then.
  void LoadFromStream(std::istream& in);
  std::string SaveToBytes() const;
  void LoadFromBytes(const std::string& bytes);

  void Assign(const TPersistent* source) override;
  bool operator==(const TBitmap& other) const {
    return width_ == other.width_ && height_ == other.height_ && pixels_ == other.pixels_;
  }

 private:
  std::size_t Index(int x, int y) const;
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> pixels_;
};

}  // namespace rtl
