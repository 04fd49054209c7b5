// Base class of client expression values: states, typed access, variants, equality, and a
// custom type made by a factory registered with the engine.

#include <gtest/gtest.h>

#include "base/variant.h"
#include "engine/engine.h"
#include "platform/engine_loader.h"
#include "platform/expr_data.h"

namespace zeb {
namespace {

// A text value that counts its SetAsString calls.
class TTextData : public TXIRCustomData {
 public:
  int GetDataType() const override { return 12; }
  std::string GetAsString() const override { return FText; }
  void SetAsString(std::string_view value) override {
    ++Sets;
    FText = value;
    SetIsNull(false);
  }
  int CompareValue(const IXIRData& other) const override {
    return FText.compare(other.GetAsString());
  }
  int Sets = 0;

 private:
  std::string FText;
};

std::string XirMessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EXIRError& e) {
    EXPECT_EQ(e.ErrorNumber(), 0);
    return e.Message();
  }
  return "none";
}

TEST(XIRCustomData, StatesFollowTheRules) {
  TTextData a, b;
  EXPECT_TRUE(a.GetIsNull());
  EXPECT_FALSE(a.GetIsInvalid());
  EXPECT_TRUE(a.GetAssigned());
  EXPECT_TRUE(a.GetAsVariant().IsNull());
  a.SetIsNull(true);
  a.SetIsInvalid(true);
  EXPECT_TRUE(a.GetIsNull());  // invalid does not clear null
  EXPECT_EQ(XirMessageOf([&] { a.GetAsVariant(); }), "节点值非法");
  a.SetIsNull(true);
  EXPECT_FALSE(a.GetIsInvalid());  // null clears invalid
  // Two nulls are equal unless nulls never are.
  EXPECT_TRUE(a.IsEqual(b, false));
  EXPECT_FALSE(a.IsEqual(b, true));
  b.SetAsString("x");
  EXPECT_FALSE(a.IsEqual(b, false));
  a.SetAsString("x");
  EXPECT_TRUE(a.IsEqual(b, true));
  // A null Variant makes a text value null without SetAsString.
  int sets = a.Sets;
  a.SetAsVariant(base::Variant::Null());
  EXPECT_TRUE(a.GetIsNull());
  EXPECT_EQ(a.Sets, sets);
  a.SetAsVariant(base::Variant("y"));
  EXPECT_EQ(a.GetAsVariant().AsString(), "y");
  // What the type does not override is not implemented.
  EXPECT_EQ(XirMessageOf([&] { a.GetAsBoolean(); }), "方法[GetAsBoolean]未实现");
  EXPECT_EQ(XirMessageOf([&] { a.SetAsInt64(1); }), "方法[SetAsInt64]未实现");
  EXPECT_EQ(XIRCustomData::CountLeadingBlanks(" \t\r\nx "), 4);
  EXPECT_EQ(XIRCustomData::CountLeadingBlanks(""), 0);
}

// The query language's table type (3) as a client type.
class TTableData : public TXIRCustomData {
 public:
  int GetDataType() const override { return 3; }
};
class TTableDataFactory : public TXIRCustomDataFactory {
 public:
  int GetDataType() const override { return 3; }
  std::shared_ptr<IXIRData> CreateData() override { return std::make_shared<TTableData>(); }
  bool SupportsType(int type) const override { return type == 3; }
};

TEST(XIRCustomData, FactoriesMakeValuesOfTheirType) {
  auto engine = ZEBEngineUtils::GetEngine("")->CreateExpressionEngine();
  auto types = engine->GetDataTypeCenter();
  EXPECT_EQ(types->CreateData(3), nullptr);
  types->RegisterDataFactory(std::make_shared<TTableDataFactory>());
  auto value = types->CreateData(3);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->GetDataType(), 3);
  EXPECT_TRUE(value->GetIsNull());
  // A variable of the type passes through a parser's callbacks untouched.
  auto parser = engine->CreateParser();
  TXIRCompileOptions options;
  options.OnType = [](IXIRIdentifierNode&, int& type) { type = 3; };
  parser->Compile("T", options);
  EXPECT_EQ(parser->ResultType(), 3);
  parser->SetValueCallback([](IXIRIdentifierNode&, IXIRData& v) { v.SetFlag(true); });
  parser->Evaluate();
  EXPECT_EQ(parser->Result()->GetDataType(), 3);
  EXPECT_TRUE(parser->Result()->GetFlag());
}

}  // namespace
}  // namespace zeb
