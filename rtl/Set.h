/*
 * A fixed set of values of an enumeration or small ordinal type, held as one bit per ordinal in a
 * 256-bit bitset. Union, difference and intersection each combine the bits of a copy of the left
 * operand. The ordinal accessors ignore ordinals outside 0..255.
 */
#pragma once

// A set of an enumeration (or small ordinal) type, ordinals 0..255.

#include <bitset>
#include <cstddef>
#include <initializer_list>

namespace rtl {

template <class E>
class TSet {
 public:
  static constexpr std::size_t Capacity = 256;

  TSet() = default;
  TSet(std::initializer_list<E> elements) {
    for (E e : elements) Include(e);
  }

  bool Contains(E e) const { return bits_.test(Ord(e)); }
  TSet& Include(E e) {
    bits_.set(Ord(e));
    return *this;
  }
  TSet& Exclude(E e) {
    bits_.reset(Ord(e));
    return *this;
  }
  bool Empty() const { return bits_.none(); }
  std::size_t Count() const { return bits_.count(); }
  void Clear() { bits_.reset(); }

  // Ordinal access for the type description.
  bool ContainsOrdinal(int ord) const { return ord >= 0 && ord < int(Capacity) && bits_.test(ord); }
  void IncludeOrdinal(int ord) {
    if (ord >= 0 && ord < int(Capacity)) bits_.set(ord);
  }

  friend TSet operator+(TSet a, const TSet& b) {
    a.bits_ |= b.bits_;
    return a;
  }
  friend TSet operator-(TSet a, const TSet& b) {
    a.bits_ &= ~b.bits_;
    return a;
  }
  friend TSet operator*(TSet a, const TSet& b) {
    a.bits_ &= b.bits_;
    return a;
  }
  bool operator==(const TSet&) const = default;

 private:
  // Ordinals of 256 or more wrap modulo Capacity, so 260 shares bit 4 with ordinal 4. A negative
  // value converts to a huge unsigned number first, so -1 lands on bit 255.
  static std::size_t Ord(E e) { return static_cast<std::size_t>(e) % Capacity; }
  std::bitset<Capacity> bits_;
};

}  // namespace rtl
