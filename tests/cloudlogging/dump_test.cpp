// Object dumps: fields and published properties through the type
// description, with visibility and nesting limits and cycles cut.

#include <nlohmann/json.hpp>

#include "rtl/Format.h"
#include "tests/cloudlogging/CloudKit.h"

namespace wisp::test {
namespace {

using json = nlohmann::ordered_json;

// The fields and properties cover a self pointer, a null pointer, a throwing getter, a private
// field and a property named like a field.
class TNode : public rtl::TObject {
  RTL_CLASS(TNode, rtl::TObject)
 public:
  int Count() const { return FCount; }
  TNode* Next() const { return FNext; }
  const std::string& Caption() const { return Title; }
  // Always throws; no expected dump has a "Fails" key, so a property whose read fails is left out.
  int Fails() const { throw rtl::Exception("cannot read"); }

  int FCount = 3;
  TNode* FNext = nullptr;
  TNode* FEmpty = nullptr;
  std::string Title = "root";
  bool FSecret = true;
};
RTL_DESCRIBE(TNode, "dump_test") {
  c.Private().Field("FSecret", &TNode::FSecret);
  c.Public()
      .Field("FCount", &TNode::FCount)
      .Field("FNext", &TNode::FNext)
      .Field("FEmpty", &TNode::FEmpty)
      .Field("Title", &TNode::Title);
  c.Published()
      .Property("Count", &TNode::Count)
      .Property("Title", &TNode::Caption)  // a field of this name comes first
      .Property("Fails", &TNode::Fails)
      .Property("Next", &TNode::Next);
}

// Builds the text a dump writes for an object already met: class name and address.
std::string Self(const TNode& ANode) {
  return rtl::Format("(TNode @ %p)", static_cast<const void*>(&ANode));
}

TEST(ObjectDump, SelfReferenceIsWrittenAsClassAndAddress) {
  TNode node;
  node.FNext = &node;
  // With visibility 2 the private FSecret is left out, and Title appears once, from the field,
  // since the property of that name comes later.
  const json dump = json::parse(DumpObjectToJson(&node, 2, 5));
  const json expected = {{"@Class", "TNode"}, {"FCount", "3"},    {"FNext", Self(node)},
                         {"FEmpty", "(empty)"}, {"Title", "root"}, {"Count", "3"},
                         {"Next", Self(node)}};
  EXPECT_EQ(dump, expected);
  // Expects %p to print the address in 16 characters.
  EXPECT_EQ(Self(node).size(), std::string("(TNode @ )").size() + 16);
}

TEST(ObjectDump, VisibilityAndNestingLimits) {
  TNode inner, outer;
  inner.Title = "inner";
  outer.FNext = &inner;

  // Visibility 0 includes the private field and nests the inner object, whose null FNext shows as
  // "(empty)".
  const json all = json::parse(DumpObjectToJson(&outer, 0, 5));
  EXPECT_EQ(all["FSecret"], "True");
  EXPECT_EQ(all["FNext"]["Title"], "inner");
  EXPECT_EQ(all["FNext"]["FNext"], "(empty)");
  // The same object met again through the property.
  EXPECT_EQ(all["Next"], rtl::Format("(TNode @ %p)", static_cast<const void*>(&inner)));

  // Visibility 3 keeps only published properties, and Title then comes from the property.
  const json published = json::parse(DumpObjectToJson(&outer, 3, 5));
  EXPECT_EQ(published.size(), 4u) << published;  // @Class, Count, Title, Next
  EXPECT_EQ(published["Title"], "root");

  // At depth 1 an object-valued field is left out, but a null pointer still shows as "(empty)".
  const json flat = json::parse(DumpObjectToJson(&outer, 2, 1));
  EXPECT_FALSE(flat.contains("FNext"));  // an object at the depth limit is left out
  EXPECT_EQ(flat["FEmpty"], "(empty)");

  // Depth 0 and a null object both give an empty string.
  EXPECT_EQ(DumpObjectToJson(&outer, 2, 0), "");
  EXPECT_EQ(DumpObjectToJson(nullptr, 2, 5), "");
}

class ObjectSend : public CloudTest {};

TEST_F(ObjectSend, CarriesTheCompressedDumpAsDataFormat3) {
  ConnectBroker();
  TNode node;
  node.FNext = &node;
  // The Info send falls below the minimum and the nil object sends nothing, so after "flat" the
  // next message is "end"; depth 0 gives data format 3 with empty data.
  CloudLog::Send("dump", &node, 2, 5, TgoLogLevel::Warning);
  CloudLog::Send("flat", &node, 2, 0, TgoLogLevel::Warning);
  CloudLog::Send("below", &node, 2, 5, TgoLogLevel::Info);
  CloudLog::Send("nil", static_cast<const rtl::TObject*>(nullptr), 2, 5, TgoLogLevel::Warning);
  CloudLog::Send("end", TgoLogLevel::Warning);

  const TLogged dump = broker.Next();
  EXPECT_EQ(dump.Record.DataFormat, 3);
  EXPECT_EQ(Text(ZDecompress(dump.Record.Data)), DumpObjectToJson(&node, 2, 5));
  const TLogged flat = broker.Next();
  EXPECT_EQ(flat.Record.MessageText, "flat");
  EXPECT_EQ(flat.Record.DataFormat, 3);
  EXPECT_TRUE(flat.Record.Data.empty());
  EXPECT_EQ(broker.Next().Record.MessageText, "end");
}

}  // namespace
}  // namespace wisp::test
