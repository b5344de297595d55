/*
 * Implements Variant as a tagged value: type_ selects which one of i_ (signed ints, error codes),
 * u_ (unsigned ints), d_ (doubles, dates), b_ or s_ holds the value, and array_ owns the elements
 * of an array variant. The As* conversions read the field that type_ selects and throw
 * EVariantTypeCastError through CastError when no conversion applies. Array variants store their
 * elements flat. Offset maps a list of indices, checked against each dimension's bounds, to the
 * flat position that GetElement and PutElement use. Equality needs identical types as well as
 * values.
 */
#include "rtl/Variant.h"

#include <cmath>
#include <limits>

#include "rtl/Convert.h"
#include "rtl/DateTimeFormat.h"
#include "rtl/Format.h"

namespace rtl {

struct Variant::Array {
  // The number of elements always equals the product of each bound's ElementCount, as set up by
  // VarArrayCreate.
  std::vector<TVarArrayBound> bounds;
  std::vector<Variant> elements;  // row-major: the last index varies fastest
};

void Variant::ArrayDeleter::operator()(Array* a) const noexcept { delete a; }

namespace {

// The message names both types via VarTypeAsText, e.g. "(String) into type (Int64)".
[[noreturn]] void CastError(TVarType from, const char* to) {
  throw EVariantTypeCastError("Could not convert variant of type (%s) into type (%s)",
                              VarTypeAsText(from), to);
}

// Signed integer types keep their value in i_, and the unsigned types below keep it in u_.
bool IsSigned(TVarType t) {
  return t == TVarType::varShortInt || t == TVarType::varSmallint || t == TVarType::varInteger ||
         t == TVarType::varInt64;
}

bool IsUnsigned(TVarType t) {
  return t == TVarType::varByte || t == TVarType::varWord || t == TVarType::varLongWord ||
         t == TVarType::varUInt64;
}

}  // namespace

Variant Variant::Null() {
  Variant v;
  v.type_ = TVarType::varNull;
  return v;
}

Variant Variant::Error(std::int32_t code) {
  Variant v;
  v.type_ = TVarType::varError;
  v.i_ = code;
  return v;
}

Variant::Variant(const Variant& other)
    : type_(other.type_), i_(other.i_), u_(other.u_), d_(other.d_), b_(other.b_), s_(other.s_) {
  // The array is deep-copied, so a copy never shares elements with its source.
  if (other.array_) array_.reset(new Array(*other.array_));
}

Variant& Variant::operator=(const Variant& other) {
  if (this != &other) {
    // The copy is built first and then moved in, so a throwing copy leaves *this unchanged.
    Variant copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Variant::~Variant() = default;
Variant::Variant(Variant&&) noexcept = default;
Variant& Variant::operator=(Variant&&) noexcept = default;

bool Variant::IsInteger() const { return IsSigned(type_) || IsUnsigned(type_); }
bool Variant::IsNumeric() const { return IsInteger() || type_ == TVarType::varDouble; }

std::int32_t Variant::ErrorCode() const {
  if (type_ != TVarType::varError) CastError(type_, "Error");
  return static_cast<std::int32_t>(i_);
}

std::int64_t Variant::AsInt64() const {
  if (IsSigned(type_)) return i_;
  switch (type_) {
    case TVarType::varByte:
    case TVarType::varWord:
    case TVarType::varLongWord:
    case TVarType::varUInt64:
      // An unsigned value above INT64_MAX, such as a varUInt64 holding 2^63, cannot be represented
      // and throws.
      if (u_ > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        CastError(type_, "Int64");
      return static_cast<std::int64_t>(u_);
    // True converts to -1, not 1, and AsDouble does the same.
    case TVarType::varBoolean: return b_ ? -1 : 0;
    case TVarType::varDouble:
    case TVarType::varDate:
      // The negated comparison also rejects NaN; in-range values round half away from zero, so 2.5
      // gives 3.
      if (!(std::fabs(d_) < 9.2e18)) CastError(type_, "Int64");
      return std::llround(d_);
    case TVarType::varString: {
      std::int64_t v;
      // An integer parse is tried first, so "12" stays exact; otherwise "3.7" parses as a float
      // and rounds to 4.
      if (TryStrToInt64(s_, v)) return v;
      double d;
      if (TryStrToFloat(s_, d) && std::fabs(d) < 9.2e18) return std::llround(d);
      CastError(type_, "Int64");
    }
    default: CastError(type_, "Int64");
  }
}

double Variant::AsDouble() const {
  if (IsSigned(type_)) return static_cast<double>(i_);
  if (IsUnsigned(type_)) return static_cast<double>(u_);
  switch (type_) {
    case TVarType::varDouble:
    case TVarType::varDate: return d_;
    case TVarType::varBoolean: return b_ ? -1 : 0;
    case TVarType::varString: {
      double d;
      if (!TryStrToFloat(s_, d)) CastError(type_, "Double");
      return d;
    }
    default: CastError(type_, "Double");
  }
}

bool Variant::AsBoolean() const {
  if (type_ == TVarType::varBoolean) return b_;
  if (type_ == TVarType::varString) {
    bool b;
    if (!TryStrToBool(s_, b)) CastError(type_, "Boolean");
    return b;
  }
  // Any non-zero number is true, including 0.5 and -1.
  if (IsNumeric()) return AsDouble() != 0;
  CastError(type_, "Boolean");
}

TDateTime Variant::AsDateTime() const {
  if (type_ == TVarType::varString) {
    TDateTime d;
    if (!TryStrToDateTime(s_, d)) CastError(type_, "Date");
    return d;
  }
  // Numbers are taken as a date serial through AsDouble.
  if (type_ == TVarType::varDate || IsNumeric()) return AsDouble();
  CastError(type_, "Date");
}

std::string Variant::AsString() const {
  if (IsSigned(type_)) return IntToStr(i_);
  if (IsUnsigned(type_)) return UIntToStr(u_);
  switch (type_) {
    case TVarType::varEmpty:
    // Empty and Null both convert to an empty string rather than throwing.
    case TVarType::varNull: return {};
    case TVarType::varDouble: return FloatToStr(d_);
    case TVarType::varBoolean: return BoolToStr(b_);
    case TVarType::varString: return s_;
    case TVarType::varDate: return DateTimeToStr(d_);
    default: CastError(type_, "String");
  }
}

int Variant::DimCount() const { return array_ ? static_cast<int>(array_->bounds.size()) : 0; }

TVarArrayBound Variant::Bounds(int dim) const {
  // Dimensions are counted from 1.
  if (dim < 1 || dim > DimCount()) throw EVariantArrayError("Variant array dimension %d out of range", dim);
  return array_->bounds[dim - 1];
}

int Variant::ElementCount() const {
  return array_ ? static_cast<int>(array_->elements.size()) : 0;
}

// Row-major layout: each step multiplies by the current dimension's element count and adds the
// index's distance from its low bound. With bounds 1..2 followed by a dimension of three elements
// from 0, the indices (2,1) give 0*2+1 = 1, then 1*3+1 = 4.
size_t Variant::Offset(const std::vector<int>& indices) const {
  if (!array_) throw EVariantArrayError("Variant is not an array");
  if (indices.size() != array_->bounds.size())
    throw EVariantArrayError("Variant array has %d dimensions, %d indices given", DimCount(),
                             static_cast<int>(indices.size()));
  size_t offset = 0;
  for (size_t k = 0; k < indices.size(); ++k) {
    const TVarArrayBound& b = array_->bounds[k];
    if (indices[k] < b.LowBound || indices[k] > b.HighBound)
      throw EVariantArrayError("Variant array index %d out of bounds", indices[k]);
    offset = offset * b.ElementCount() + (indices[k] - b.LowBound);
  }
  return offset;
}

const Variant& Variant::GetElement(std::initializer_list<int> indices) const {
  return GetElement(std::vector<int>(indices));
}
const Variant& Variant::GetElement(const std::vector<int>& indices) const {
  // Bounds and the number of indices are checked in Offset.
  return array_->elements[Offset(indices)];
}
void Variant::PutElement(std::initializer_list<int> indices, Variant value) {
  PutElement(std::vector<int>(indices), std::move(value));
}
void Variant::PutElement(const std::vector<int>& indices, Variant value) {
  array_->elements[Offset(indices)] = std::move(value);
}

bool operator==(const Variant& a, const Variant& b) {
  // Types must match exactly, so varInteger 1 and varInt64 1 are unequal.
  if (a.type_ != b.type_) return false;
  switch (a.type_) {
    case TVarType::varEmpty:
    case TVarType::varNull: return true;
    case TVarType::varDouble:
    case TVarType::varDate: return a.d_ == b.d_;
    case TVarType::varBoolean: return a.b_ == b.b_;
    case TVarType::varString: return a.s_ == b.s_;
    case TVarType::varArray:
      // Arrays are equal only if every dimension has the same bounds and every element compares
      // equal, recursively.
      if (a.array_->bounds.size() != b.array_->bounds.size()) return false;
      for (size_t k = 0; k < a.array_->bounds.size(); ++k)
        if (a.array_->bounds[k].LowBound != b.array_->bounds[k].LowBound ||
            a.array_->bounds[k].HighBound != b.array_->bounds[k].HighBound)
          return false;
      return a.array_->elements == b.array_->elements;
    // Integer and error types compare both integer fields.
    default: return a.i_ == b.i_ && a.u_ == b.u_;
  }
}

Variant VarArrayCreate(const std::vector<TVarArrayBound>& bounds) {
  if (bounds.empty()) throw EVariantArrayError("Variant array needs at least one dimension");
  size_t count = 1;
  for (const auto& b : bounds) {
    // HighBound may be LowBound-1, which gives an empty dimension; anything lower throws.
    if (b.HighBound < b.LowBound - 1) throw EVariantArrayError("Invalid variant array bounds");
    count *= static_cast<size_t>(b.ElementCount());
  }
  Variant v;
  v.type_ = TVarType::varArray;
  v.array_.reset(new Variant::Array());
  v.array_->bounds = bounds;
  // Elements start as default-constructed Variants.
  v.array_->elements.resize(count);
  return v;
}

Variant VarArrayOf(const std::vector<Variant>& values) {
  // Creates one dimension from 0 to n-1; an empty input gives bounds 0..-1, which is allowed as an
  // empty array.
  Variant v = VarArrayCreate({{0, static_cast<int>(values.size()) - 1}});
  for (size_t i = 0; i < values.size(); ++i) v.PutElement({static_cast<int>(i)}, values[i]);
  return v;
}

// Throws for types that AsString cannot convert, such as arrays and errors.
std::string VarToStr(const Variant& v) { return v.AsString(); }

std::string VarTypeAsText(TVarType t) {
  switch (t) {
    case TVarType::varEmpty: return "Empty";
    case TVarType::varNull: return "Null";
    case TVarType::varShortInt: return "ShortInt";
    case TVarType::varSmallint: return "SmallInt";
    case TVarType::varInteger: return "Integer";
    case TVarType::varInt64: return "Int64";
    case TVarType::varByte: return "Byte";
    case TVarType::varWord: return "Word";
    case TVarType::varLongWord: return "Cardinal";
    case TVarType::varUInt64: return "UInt64";
    case TVarType::varDouble: return "Double";
    case TVarType::varBoolean: return "Boolean";
    case TVarType::varString: return "String";
    case TVarType::varDate: return "Date";
    case TVarType::varError: return "Error";
    case TVarType::varArray: return "Array Variant";
  }
  // Reached only for a value that no case above lists.
  return "Unknown";
}

}  // namespace rtl
