// What the persistence engine asks of the platform layer: references that
// learn of destruction, the published property list with redeclarations,
// sets as bit masks, text into characters.
#include <gtest/gtest.h>

#include <memory>

#include "tests/rtti/Fixture.h"

using namespace fixture;

namespace {
class TRedeclared : public TBase {
  RTL_CLASS(TRedeclared, TBase)
 public:
  int Count2() const { return 7; }
};
}  // namespace

RTL_DESCRIBE(TRedeclared, "fixture") {
  // "count" redeclares TBase's Count in lower case with a getter returning 7 and no setter. Extra
  // uses the same getter.
  c.Published().Property("count", &TRedeclared::Count2).Property("Extra", &TRedeclared::Count2);
}

TEST(EngineSupport, WeakReferencesBecomeNoneWhenTheObjectGoes) {
  auto a = std::make_unique<TBase>();
  // The three references are made in different ways: one by constructor, two by assignment, and
  // copy by copy construction. Each must still be cleared when the object is destroyed.
  rtl::TWeakRef one(a.get()), two;
  two = a.get();
  rtl::TWeakRef copy = one;
  EXPECT_EQ(copy.Get(), a.get());
  a.reset();
  EXPECT_EQ(one.Get(), nullptr);
  EXPECT_EQ(two.Get(), nullptr);
  EXPECT_EQ(copy.Get(), nullptr);
  TBase b;
  one = &b;
  // The reference is cleared while b is still alive. An empty TWeakRef tests false.
  one = nullptr;  // let go before b goes
  EXPECT_FALSE(one);
}

TEST(EngineSupport, PublishedPropertiesTakeTheMostDerivedDeclaration) {
  std::vector<std::string> names;
  const rtl::TPropertyInfo* count = nullptr;
  // The published list keeps one entry per name, ignoring case. The public Hidden is left out.
  for (const rtl::TPropertyInfo* p : TRedeclared::StaticClass()->GetPublishedProperties()) {
    names.push_back(p->Name());
    if (p->Name() == "count") count = p;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"count", "Extra", "Caption"}));  // no "Hidden"
  ASSERT_TRUE(count);
  TRedeclared r;
  // The value is 7, so the surviving "count" uses TRedeclared's getter, not TBase's.
  EXPECT_EQ(count->GetValue(static_cast<rtl::TObject*>(&r)).AsInteger(), 7);
}

TEST(EngineSupport, SetsAsBitMasksAndTextAsCharacters) {
  auto* set = rtl::TypeInfoOf<TShades>()->As<rtl::TSetTypeInfo>();
  TShades s{shRed, shBlue};
  // Each element sets the bit at its ordinal: shRed is 0, giving 1, and shBlue is 2, giving 4, so
  // the mask is 1 + 4 = 5. Mask 2 is bit 1, which is shGreen.
  EXPECT_EQ(set->ToMask(&s), 5u);
  EXPECT_TRUE(set->FromMask(&s, 2));
  EXPECT_EQ(s, (TShades{shGreen}));
  // Mask 8 is bit 3, but the highest ordinal is 2. FromMask returns false and leaves s as it was.
  EXPECT_FALSE(set->FromMask(&s, 8));  // no fourth shade
  EXPECT_EQ(s, (TShades{shGreen}));

  EXPECT_EQ(rtl::TValue::From(std::string("z")).AsType<char>(), 'z');
  // The two UTF-8 bytes become the single char16_t é.
  EXPECT_EQ(rtl::TValue::From(std::string("\xC3\xA9")).AsType<char16_t>(), u'\u00e9');
  // An empty string reads as '\0'. A string of two characters cannot become one char and throws.
  EXPECT_EQ(rtl::TValue::From(std::string()).AsType<char>(), '\0');
  EXPECT_THROW(rtl::TValue::From(std::string("ab")).AsType<char>(), rtl::EInvalidCast);
}
