// Functions added to the expression engine: the custom function base, "Dtor", and the
// registry of what went into which engine.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/engine.h"
#include "platform/engine_loader.h"
#include "platform/expr_data.h"
#include "platform/expr_functions.h"

namespace zeb {
namespace {

// Its function center outlives a single test, so whatever a test adds here has to be removed
// again.
std::shared_ptr<IXIREngine> SharedEngine() {
  return ZEBEngineUtils::GetEngine("")->GetExpressionEngine();
}

// Compiles text with x a float variable (null when isNull) and evaluates it.
std::shared_ptr<IXIRData> Evaluate(const std::shared_ptr<IXIREngine>& engine,
                                   const std::string& text, bool isNull = false) {
  auto parser = engine->CreateParser();
  TXIRCompileOptions options;
  // Gives type 11 to whichever identifier the text names, so the text compiles before a value is
  // known.
  options.OnType = [](IXIRIdentifierNode&, int& type) { type = 11; };
  parser->Compile(text, options);
  parser->SetValueCallback([isNull](IXIRIdentifierNode&, IXIRData& value) {
    // A null x is made by leaving the value untouched. Otherwise x is 90, so Dtor(x) should give
    // 90 * pi / 180 = pi / 2.
    if (!isNull) value.SetAsFloat(90);
  });
  parser->Evaluate();
  return parser->Result();
}

// Arguments of given types only (for the check).
class TTypedArgs : public IXIRArguments {
 public:
  explicit TTypedArgs(std::vector<int> types) : FTypes(std::move(types)) {}
  int Count() const override { return static_cast<int>(FTypes.size()); }
  int DataType(int index) const override { return FTypes[index]; }
  IXIRNode* Node(int) const override { return nullptr; }
  // Node gives null and Value throws, so CheckParams can pass only if it decides from the count
  // and the types alone.
  IXIRData& Value(int) override { throw EXIRError("no values", 0); }

 private:
  std::vector<int> FTypes;
};

TEST(XIRFunctions, DtorChecksItsArgumentsAndConvertsDegrees) {
  auto dtor = std::make_shared<TORVADtorFunction>();
  EXPECT_EQ(dtor->GetName(), "Dtor");
  EXPECT_EQ(dtor->GetCategory(), "ORVA Functions");
  EXPECT_EQ(dtor->GetKindCode(), 3);
  EXPECT_EQ(dtor->GetParamCode(), 255);
  EXPECT_EQ(dtor->GetExtraCode(), 0);
  EXPECT_EQ(dtor->GetResultType(), 11);
  // CheckParams is called below before the function is registered with an engine, so the test
  // supplies the type center itself.
  dtor->SetTypeCenter(SharedEngine()->GetDataTypeCenter());
  struct TCase {
    std::vector<int> Types;
    int Expected;
  };
  // One argument of type 11, the result type, gives 1 and one of type 10 gives 2; type 12, two
  // arguments or none give 0.
  const TCase cases[] = {{{11}, 1}, {{10}, 2}, {{12}, 0}, {{11, 11}, 0}, {{}, 0}};
  for (const TCase& c : cases) {
    TTypedArgs args(c.Types);
    EXPECT_EQ(dtor->CheckParams(args), c.Expected);
  }

  // A fresh engine keeps this registration out of the shared one, whose function count another
  // test compares.
  auto engine = ZEBEngineUtils::GetEngine("")->CreateExpressionEngine();
  XIRFunctionCenter::RegisterFunction(dtor, engine);
  EXPECT_DOUBLE_EQ(Evaluate(engine, "Dtor(180)")->GetAsFloat(), M_PI);
  EXPECT_DOUBLE_EQ(Evaluate(engine, "Dtor(x)")->GetAsFloat(), M_PI / 2);
  EXPECT_TRUE(Evaluate(engine, "Dtor(x)", true)->GetIsNull());
  // A null or invalid argument passes into the result as a state, without an exception; a wrong
  // number of arguments throws.
  EXPECT_TRUE(Evaluate(engine, "Dtor(1/0)")->GetIsInvalid());
  EXPECT_THROW(Evaluate(engine, "Dtor(1, 2)"), EXIRError);
  XIRFunctionCenter::UnregisterFunctions(engine);
  EXPECT_THROW(Evaluate(engine, "Dtor(180)"), EXIRError);
}

TEST(XIRFunctions, NilEngineMeansTheSharedOne) {
  auto dtor = std::make_shared<TORVADtorFunction>();
  // Compared as a difference, because the shared engine may already hold functions of its own.
  int before = SharedEngine()->GetFunctionCenter()->Count();
  XIRFunctionCenter::RegisterFunction(dtor);
  EXPECT_EQ(SharedEngine()->GetFunctionCenter()->Count(), before + 1);
  EXPECT_EQ(XIRFunctionCenter::RegisteredFunctions().back(), dtor);
  EXPECT_DOUBLE_EQ(Evaluate(SharedEngine(), "Dtor(90)")->GetAsFloat(), M_PI / 2);
  XIRFunctionCenter::UnregisterFunctions(SharedEngine());
  EXPECT_EQ(SharedEngine()->GetFunctionCenter()->Count(), before);
  // Holds only if no earlier test left a function registered with the shared engine.
  EXPECT_TRUE(XIRFunctionCenter::RegisteredFunctions().empty());
}

TEST(XIRFunctions, UnregisterAllSkipsEnginesThatAreGone) {
  auto kept = ZEBEngineUtils::GetEngine("")->CreateExpressionEngine();
  auto gone = ZEBEngineUtils::GetEngine("")->CreateExpressionEngine();
  XIRFunctionCenter::RegisterFunction(std::make_shared<TORVADtorFunction>(), kept);
  XIRFunctionCenter::RegisterFunction(std::make_shared<TORVADtorFunction>(), gone);
  XIRFunctionCenter::RegisterFunction(std::make_shared<TORVADtorFunction>(), kept);
  // Taken after both registrations with kept, hence the expected drop of 2 below.
  int count = kept->GetFunctionCenter()->Count();
  // Drops the test's only reference while the registry still has an entry for this engine;
  // UnregisterAll must get past it and still clear both entries of kept, one registered before it
  // and one after.
  gone.reset();
  XIRFunctionCenter::UnregisterAll();
  EXPECT_EQ(kept->GetFunctionCenter()->Count(), count - 2);
  EXPECT_TRUE(XIRFunctionCenter::RegisteredFunctions(kept).empty());
}

}  // namespace
}  // namespace zeb
