// Data-source variables ("@ds.field" in texts), the variable handler, the component-state
// handler and the logging of commands made through data components.

#include <gtest/gtest.h>

#include "data_source_fixture.h"
#include "engine/command.h"
#include "platform/command_log.h"
#include "platform/data_components_vars.h"
#include "platform/data_source_expr.h"

namespace zeb::test {
namespace {

using Strings = std::vector<std::string>;

// A component with a published Boolean property "Enabled".
class TAction : public TZEBComponent {
 public:
  using TZEBComponent::TZEBComponent;
  bool HasBoolProperty(std::string_view name) const override { return name == "Enabled"; }
  void SetBoolProperty(std::string_view, bool value) override { Enabled = value; }
  // Starts false, so a test that finds true knows that a handler has written it.
  bool Enabled = false;
};

class DataSourceVars : public ::testing::Test {
 protected:
  // The expression engine is set before a test evaluates anything. The components are created with
  // the form as owner, and the raw pointers are only borrowed. dsMain shows A through pxA and dsB
  // shows B through pxB; neither is activated here, so a test that needs records does that itself.
  void SetUp() override {
    ZEBDataExprs::SetExpressionEngine(Engine()->GetExpressionEngine());
    Model = DataSourceModel();
    Form = std::make_unique<TZEBForm>(nullptr, "frmVars");
    ProxyA = new TZEBViewProxy(Form.get(), "pxA");
    ProxyA->SetView(ViewOf(Model, "A"));
    Ds = new TZEBDBDataSource(Form.get(), "dsMain");
    Ds->Providers().Add()->SetView(ProxyA);
    ProxyB = new TZEBViewProxy(Form.get(), "pxB");
    ProxyB->SetView(ViewOf(Model, "B"));
    DsB = new TZEBDBDataSource(Form.get(), "dsB");
    DsB->Providers().Add()->SetView(ProxyB);
    Owner = new TZEBComponent(Form.get(), "frame");
  }
  void TearDown() override { Form.reset(); }

  // Each call makes a new handler, without value or change callback, so the result reflects the
  // state at the call and nothing kept from before.
  std::string Resolve(const std::string& text) {
    auto handler = TZEBDataSourceVarHandler::Create(Owner, nullptr, nullptr, nullptr, text);
    return handler->ResolveText();
  }

  std::shared_ptr<IZEBModel> Model;
  std::unique_ptr<TZEBForm> Form;
  TZEBViewProxy* ProxyA = nullptr;
  TZEBViewProxy* ProxyB = nullptr;
  TZEBDBDataSource* Ds = nullptr;
  TZEBDBDataSource* DsB = nullptr;
  TZEBComponent* Owner = nullptr;
};

TEST_F(DataSourceVars, CodesResolveToADataSourceAViewAndAFieldPath) {
  struct Case {
    std::string Code;
    TZEBDBDataSource* DataSource;
    TZEBViewProvider* Provider;
    std::string FieldPath;
  };
  auto* other = new TZEBForm(nullptr, "frmOther");  // found as a screen form
  auto* dsOther = new TZEBDBDataSource(other, "dsOther");
  // A code without a view part falls to the data source's provider, and the bare data source name
  // yields no provider. dsOther was given no provider, so its path X is kept with a null one. An
  // unresolved code comes back whole as the path, while text without the leading @ leaves the path
  // empty.
  const std::vector<Case> cases = {
      {"@dsMain.Name", Ds, ProxyA, "Name"},
      {"@DSMAIN.pxA.Name", Ds, ProxyA, "Name"},
      {"@dsMain.pxA", Ds, ProxyA, ""},
      {"@dsMain", Ds, nullptr, ""},
      {"@dsB.~AID.Name", DsB, ProxyB, "~AID.Name"},
      {"@frmVars.dsMain.Name", Ds, ProxyA, "Name"},
      {"@frmOther.dsOther.X", dsOther, nullptr, "X"},
      {"@nothing.Name", nullptr, nullptr, "@nothing.Name"},
      {"dsMain.Name", nullptr, nullptr, ""},
  };
  for (const auto& c : cases) {
    TZEBDBVarCodeInfo info;
    const bool resolved = ZEBDB::ParseVarCode(Owner, c.Code, info);
    EXPECT_EQ(resolved, c.DataSource != nullptr) << c.Code;
    EXPECT_EQ(info.DataSource, c.DataSource) << c.Code;
    EXPECT_EQ(info.Provider, c.Provider) << c.Code;
    EXPECT_EQ(info.FieldPath, c.FieldPath) << c.Code;
  }
  TZEBDBVarCodeInfo info;
  // The callback gets a code that nothing else resolved; by filling in a data source it turns the
  // result into true.
  EXPECT_TRUE(ZEBDB::ParseVarCode(
      Owner, "@Missing.Name", info,
      [&](const std::string&, TZEBDBVarCodeInfo& fill) { fill.DataSource = DsB; }));
  EXPECT_EQ(info.DataSource, DsB);
  // This form was created without an owner, so TearDown does not reach it.
  delete other;
}

TEST_F(DataSourceVars, VariablesAreFoundInBracketPartsAndSubstitutedInOrder) {
  const std::string text =
      "(Name = @dsMain.Name) and (B.Qty[AID = @dsMain.ID] > 0) or {@dsB.Name} = '@x'";
  // Variables are found from left to right, also inside square brackets and braces. The @x in the
  // quoted text is not a variable.
  EXPECT_EQ(ZEBDB::ExtractVarCodes(Owner, text),
            (Strings{"@dsMain.Name", "@dsMain.ID", "@dsB.Name"}));
  // Values are matched to variables by position: 1 goes to the second, @dsMain.ID. The braces
  // around the third go away with it, whereas round and square brackets stay. With no values the
  // text comes back unchanged.
  EXPECT_EQ(ZEBDB::TransferVarCodes(Owner, text, {"'a1'", "1", "'b11'"}),
            "(Name = 'a1') and (B.Qty[AID = 1] > 0) or 'b11' = '@x'");
  EXPECT_EQ(ZEBDB::TransferVarCodes(Owner, text, {}), text);
  EXPECT_TRUE(ZEBDB::ExtractVarCodes(Owner, "   ").empty());
}

TEST_F(DataSourceVars, ValuesComeFromTheCurrentRecord) {
  EXPECT_EQ(Resolve("Name = @dsMain.Name"), "Name = Null");  // not active: no record
  Ds->SetActive(true);
  DsB->SetActive(true);
  EXPECT_EQ(Resolve("Name = @dsMain.Name"), "Name = 'a1'");
  // Without a field path the variable gives the record's ID.
  EXPECT_EQ(Resolve("ID = @dsMain"), "ID = 1");
  EXPECT_EQ(Resolve("Qty = @dsB.Qty and X = @dsB.~AID.Name"), "Qty = 1 and X = 'a1'");
  DsB->SetCurrentIndex(2);  // rows b11, b21, b12: b12, Qty 3
  EXPECT_EQ(Resolve("@dsB.Qty * 2"), "3 * 2");
  Table(Model, "A")->ByID(1)->SetValue("Name", "it's");
  // The quote inside the value is doubled so that the result stays one string literal.
  EXPECT_EQ(Resolve("@dsMain.Name"), "'it''s'");
  Ds->DataSource().ResetCurrent();
  EXPECT_EQ(Resolve("ID = @dsMain"), "ID = Null");
  EXPECT_EQ(Resolve("@unknown + 1"), "@unknown + 1");
}

TEST_F(DataSourceVars, ListValuesAreWrittenAsListTexts) {
  Ds->SetActive(true);
  // An empty key is written NullInteger, so the list keeps an entry for that record; text values
  // are quoted, and a filter without a match gives an empty list.
  EXPECT_EQ(Resolve("x in @dsMain.T.PID[ID <= 3]"), "x in [NullInteger,2,1]");
  EXPECT_EQ(Resolve("x in @dsMain.T.Name[ID > 2]"), "x in ['r3','r4']");
  EXPECT_EQ(Resolve("x in @dsMain.T.PID[ID > 99]"), "x in []");
  TZEBDBVarCodeInfo info;
  ASSERT_TRUE(ZEBDB::ParseVarCode(Owner, "@dsMain.B.Qty[AID = 1]", info));
  EXPECT_TRUE(ZEBDB::IsListVariable(info));
  ASSERT_TRUE(ZEBDB::ParseVarCode(Owner, "@dsMain.Name", info));
  EXPECT_FALSE(ZEBDB::IsListVariable(info));
}

TEST_F(DataSourceVars, HandlerTellsItsOwnerWhenValuesMayHaveChanged) {
  int changes = 0;
  auto handler = TZEBDataSourceVarHandler::Create(
      Owner, nullptr, nullptr, [&] { ++changes; }, "Name = @dsMain.Name");
  EXPECT_FALSE(handler->IsReady());
  Ds->SetActive(true);  // the first record, then the message "activated"
  EXPECT_TRUE(handler->IsReady());
  // Activation may notify more than once, so the exact count is left open; the plain move to
  // another record below must notify exactly once.
  EXPECT_GE(changes, 1);
  int before = changes;
  Ds->SetCurrentIndex(1);  // another record
  EXPECT_EQ(changes, before + 1);
  before = changes;
  Table(Model, "A")->ByID(2)->SetValue("Name", "a2x");  // a field the variable reads
  EXPECT_GT(changes, before);
  EXPECT_EQ(handler->ResolveText(), "Name = 'a2x'");
  Owner->SetDesigning(true);
  EXPECT_FALSE(handler->IsReady());
  Owner->SetDesigning(false);
  // After Release the callback, which refers to the local counter, must not be run again.
  handler->Release();
  before = changes;
  Ds->SetCurrentIndex(0);
  EXPECT_EQ(changes, before);
}

TEST_F(DataSourceVars, ValuesCannotBeTakenInsideAnUpdateOfTheirModel) {
  Ds->SetActive(true);
  auto handler =
      TZEBDataSourceVarHandler::Create(Owner, nullptr, nullptr, nullptr, "Name = @dsMain.Name");
  Model->BeginUpdate();
  try {
    // Evaluation is refused between BeginUpdate and EndUpdate, and the message names the whole
    // text, not the single variable. The same handler works again once the update has ended.
    handler->EvaluateValues();
    ADD_FAILURE() << "no exception";
  } catch (const EZEBComponentException& e) {
    EXPECT_STREQ(e.what(), "变量[Name = @dsMain.Name]所在的模型InUpdate=True，无法求值");
  }
  Model->EndUpdate();
  EXPECT_EQ(handler->EvaluateValues(), (Strings{"'a1'"}));
}

TEST_F(DataSourceVars, DestroyedDataSourceLeavesItsVariablesAsTheyAreWritten) {
  Ds->SetActive(true);
  auto handler =
      TZEBDataSourceVarHandler::Create(Owner, nullptr, nullptr, nullptr, "Name = @dsMain.Name");
  EXPECT_EQ(handler->ResolveText(), "Name = 'a1'");
  // The handler outlives the data source here and must not use its old pointer: the variable goes
  // back to its written form, and with no source left to wait for, the handler counts as ready.
  delete Ds;
  Ds = nullptr;
  EXPECT_EQ(handler->ResolveText(), "Name = @dsMain.Name");
  EXPECT_TRUE(handler->IsReady());
}

TEST_F(DataSourceVars, OnGetValueSuppliesVariablesWithoutEvaluator) {
  auto handler = TZEBDataSourceVarHandler::Create(
      Owner, nullptr,
      [](const std::string& code, std::string& value, bool& handled) {
        if (code == "@Level") {
          value = "3";
          handled = true;
        }
      },
      nullptr, "@Level + @Other + @dsMain.Name");
  // One result for each variable, in order: @Level was handled by the callback, @Other by nobody
  // and so keeps its code, and dsMain is inactive, which gives Null.
  EXPECT_EQ(handler->EvaluateValues(), (Strings{"3", "@Other", "Null"}));
}

TEST_F(DataSourceVars, StateFollowsTheCurrentRecord) {
  auto* action = new TAction(Form.get(), "acEdit");
  DsB->SetActive(true);  // b11 (Qty 1)
  auto empty =
      TZEBComponentStateHandler::CreateHandler(action, nullptr, "Enabled", true, nullptr, DsB, " ");
  EXPECT_TRUE(action->Enabled);  // an empty expression gives the default
  auto state = TZEBComponentStateHandler::CreateHandler(action, nullptr, "Enabled", true, nullptr,
                                                        DsB, "Qty > 1");
  // b11 has Qty 1, and 1 > 1 is false. Moving to b21 with Qty 2 turns the action on; lowering that
  // Qty to 0.5 turns it off again.
  EXPECT_FALSE(action->Enabled);
  DsB->SetCurrentIndex(1);  // b21, Qty 2
  EXPECT_TRUE(action->Enabled);
  Table(Model, "B")->ByID(21)->SetValue("Qty", 0.5);
  EXPECT_FALSE(action->Enabled);
  state->Rebind(DsB, "Nonsense +");  // cannot be evaluated: the default
  EXPECT_TRUE(action->Enabled);
  state->Rebind(nullptr, "@dsB.Qty < 1");  // no data source: the text alone, variables resolved
  EXPECT_TRUE(action->Enabled);
  DsB->SetCurrentIndex(0);  // Qty 1: the variable's change re-resolves the text
  EXPECT_FALSE(action->Enabled);
  // Both handlers work on the action, so they are released before TearDown resets the form that
  // owns it.
  state->ReleaseHandler();
  empty->ReleaseHandler();
}

TEST_F(DataSourceVars, CommandsMadeThroughAComponentAreLogged) {
  auto log = std::make_shared<TZEBStreamCommandLog>(Model);
  auto parentLog = std::make_shared<TZEBStreamCommandLog>(Model);
  TZEBModelContext context;
  context.Model = Model;
  context.CommandLog = log;
  auto change = [&](const std::string& name) {
    Table(Model, "A")->ByID(1)->SetValue("Name", name);
  };

  change("x1");
  ZEBDB::LogComponentCommand(nullptr, &context, false);  // not enabled: nothing
  EXPECT_FALSE(log->CanUndo());
  // The change to x1 was left pending by the disabled call, so this call can still log it.
  ZEBDB::LogComponentCommand(nullptr, &context, true);
  EXPECT_TRUE(log->CanUndo());

  context.OnLogCommand = [](void*, const std::shared_ptr<IZEBModel>&,
                            const std::shared_ptr<IZEBCommand>&, std::string& undo,
                            std::string& redo, bool&) {
    undo = "撤销 “改名” 的操作";
    redo = "恢复 “改名” 的操作";
  };
  TZEBModelContext parent;
  parent.CommandLog = parentLog;
  // With a parent set, the next command appears in the parent's log even though the context has a
  // log of its own.
  context.Parent = &parent;
  change("x2");
  ZEBDB::LogComponentCommand(nullptr, &context, true);
  std::vector<std::string> captions;
  EXPECT_EQ(parentLog->GetUndoList(5, captions), 1);
  EXPECT_EQ(captions, (Strings{"撤销 “改名” 的操作"}));

  context.OnLogCommand = [](void*, const std::shared_ptr<IZEBModel>&,
                            const std::shared_ptr<IZEBCommand>&, std::string&, std::string&,
                            bool& handled) { handled = true; };
  change("x3");
  ZEBDB::LogComponentCommand(nullptr, &context, true);
  // A callback that sets handled takes the command over: the parent's log stays at one entry.
  EXPECT_EQ(parentLog->GetUndoList(5, captions), 1);
  EXPECT_FALSE(Model->HasPendingChanges());  // taken by the handler's call
}

}  // namespace
}  // namespace zeb::test
