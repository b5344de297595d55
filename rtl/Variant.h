#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "rtl/DateTime.h"
#include "rtl/Exception.h"

namespace rtl {

// A variant of one type could not be turned into another.
class EVariantTypeCastError : public Exception {
 public:
  using Exception::Exception;
};
// An array operation had the wrong number of indices or an index out of range.
class EVariantArrayError : public Exception {
 public:
  using Exception::Exception;
};

enum class TVarType {
  varEmpty, varNull, varShortInt, varSmallint, varInteger, varInt64,
  varByte, varWord, varLongWord, varUInt64,
  varDouble, varBoolean, varString, varDate, varError, varArray
};

// Bounds of one array dimension, both inclusive.
struct TVarArrayBound {
  int LowBound = 0;
  int HighBound = -1;
  int ElementCount() const { return HighBound >= LowBound ? HighBound - LowBound + 1 : 0; }
};

// A value of one of the variant types; arrays hold variants and copy deeply.
class Variant {
 public:
  Variant() = default;  // empty
  Variant(std::int8_t v) : type_(TVarType::varShortInt), i_(v) {}
  Variant(std::int16_t v) : type_(TVarType::varSmallint), i_(v) {}
  Variant(std::int32_t v) : type_(TVarType::varInteger), i_(v) {}
  Variant(std::int64_t v) : type_(TVarType::varInt64), i_(v) {}
  Variant(long long v) : type_(TVarType::varInt64), i_(v) {}
  Variant(std::uint8_t v) : type_(TVarType::varByte), u_(v) {}
  Variant(std::uint16_t v) : type_(TVarType::varWord), u_(v) {}
  Variant(std::uint32_t v) : type_(TVarType::varLongWord), u_(v) {}
  Variant(std::uint64_t v) : type_(TVarType::varUInt64), u_(v) {}
  Variant(unsigned long long v) : type_(TVarType::varUInt64), u_(v) {}
  Variant(double v) : type_(TVarType::varDouble), d_(v) {}
  Variant(bool v) : type_(TVarType::varBoolean), b_(v) {}
  Variant(const char* v) : type_(TVarType::varString), s_(v ? v : "") {}
  Variant(std::string v) : type_(TVarType::varString), s_(std::move(v)) {}
  Variant(TDateTime v) : type_(TVarType::varDate), d_(v) {}

  static Variant Null();
  static Variant Error(std::int32_t code);

  Variant(const Variant& other);
  Variant& operator=(const Variant& other);
  Variant(Variant&&) noexcept;
  Variant& operator=(Variant&&) noexcept;
  ~Variant();

  TVarType VarType() const { return type_; }
  bool IsEmpty() const { return type_ == TVarType::varEmpty; }
  bool IsNull() const { return type_ == TVarType::varNull; }
  bool IsArray() const { return type_ == TVarType::varArray; }
  bool IsInteger() const;  // any of the integer types
  bool IsNumeric() const;  // integers and double

  // The error code of a varError value.
  std::int32_t ErrorCode() const;

  // Conversions; a value that has no such form raises EVariantTypeCastError
  // (a text that is no number, an array, an empty or null value where a
  // number is needed).
  std::int64_t AsInt64() const;
  double AsDouble() const;
  bool AsBoolean() const;
  TDateTime AsDateTime() const;
  // The plain text (VarToStr).
  std::string AsString() const;

  // ---- arrays
  int DimCount() const;  // 0 for a non-array
  TVarArrayBound Bounds(int dim) const;  // dims count from 1
  int ElementCount() const;  // all dimensions together
  const Variant& GetElement(std::initializer_list<int> indices) const;
  const Variant& GetElement(const std::vector<int>& indices) const;
  void PutElement(std::initializer_list<int> indices, Variant value);
  void PutElement(const std::vector<int>& indices, Variant value);

  // Same type and value (arrays element by element).
  friend bool operator==(const Variant& a, const Variant& b);

 private:
  struct Array;
  struct ArrayDeleter {
    void operator()(Array* a) const noexcept;
  };
  friend Variant VarArrayCreate(const std::vector<TVarArrayBound>& bounds);
  size_t Offset(const std::vector<int>& indices) const;

  TVarType type_ = TVarType::varEmpty;
  std::int64_t i_ = 0;
  std::uint64_t u_ = 0;
  double d_ = 0;
  bool b_ = false;
  std::string s_;
  std::unique_ptr<Array, ArrayDeleter> array_;
};

// An array of empty variants with the given bounds, one entry per dimension.
Variant VarArrayCreate(const std::vector<TVarArrayBound>& bounds);
// A one-dimensional array from 0 holding the values.
Variant VarArrayOf(const std::vector<Variant>& values);

// Plain text: empty and null give an empty text, booleans "True"/"False",
// integers decimal, doubles FloatToStr, date-times DateTimeToStr, texts as
// they are. Error codes and arrays raise EVariantTypeCastError.
std::string VarToStr(const Variant& v);
// The name of a variant type as the conversion errors show it ("Int64", ...).
std::string VarTypeAsText(TVarType t);

}  // namespace rtl
