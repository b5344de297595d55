/*
 * Checks how an object reports its class through a TObject reference: the runtime class name, its
 * description and qualified name, and the parent link. InheritsFrom is checked both with a
 * description and with a template type. TObject sits at the root, with no parent.
 */
#include <gtest/gtest.h>

#include "tests/rtti/Fixture.h"

using namespace fixture;
using rtl::TTypeKind;

TEST(ObjectModel, ClassNameTypeAndInheritance) {
  TDerived d;
  rtl::TObject& o = d;
  EXPECT_EQ(o.ClassName(), "TDerived");
  EXPECT_EQ(o.ClassType(), TDerived::StaticClass());
  EXPECT_EQ(o.ClassType()->QualifiedName(), "fixture.TDerived");
  EXPECT_EQ(o.ClassType()->ClassParent(), TBase::StaticClass());
  EXPECT_TRUE(o.InheritsFrom(rtl::TPersistent::StaticClass()));
  EXPECT_TRUE(o.InheritsFrom<rtl::TObject>());
  EXPECT_FALSE(o.InheritsFrom<rtl::TComponent>());
  EXPECT_FALSE(TBase().InheritsFrom<TDerived>());
  EXPECT_EQ(rtl::TObject::StaticClass()->ClassParent(), nullptr);
  EXPECT_EQ(rtl::TObject::StaticClass()->QualifiedName(), "System.TObject");
}
