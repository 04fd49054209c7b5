/*
 * Checks that the edits made while a change bracket is open become one undoable step when it
 * closes, and that an exception rolls them back instead. Each test opens brackets in inner scopes,
 * because leaving the scope is what ends them, and then looks at the command log and the tables.
 * The log is found through a resolver set for the whole program, which the fixture installs and
 * removes again. Nested brackets on one model share the outermost step, while brackets on
 * different models are counted separately.
 */
#include "model/core/model_change.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/command_log.h"
#include "takeoff_fixture.h"

namespace mxt::test {
namespace {

class ModelChange : public ::testing::Test {
 protected:
  void SetUp() override {
    Model = TakeoffModel();
    Log = std::make_shared<zeb::TZEBStreamCommandLog>(Model);
    MXTEDOCommon::SetCommandLogResolver(
        [this](const std::shared_ptr<zeb::IZEBModel>& model) {
          // Any other model gets no log from this resolver; a test that brackets a second model
          // has to install its own.
          return model == Model ? Log : nullptr;
        });
  }
  // The resolver holds a pointer to the fixture, so it must not outlive it.
  void TearDown() override { MXTEDOCommon::SetCommandLogResolver(nullptr); }

  std::vector<std::string> UndoCaptions() {
    std::vector<std::string> list;
    Log->GetUndoList(10, list);
    return list;
  }
  std::string FloorHeight() {
    return Model->FindTable("Business", "Floor")->ByID(1)->GetAsString("Height");
  }

  std::shared_ptr<zeb::IZEBModel> Model;
  std::shared_ptr<zeb::TZEBStreamCommandLog> Log;
};

TEST_F(ModelChange, ValueOnlyEditIsOneUndoableStep) {
  {
    TMXTModelChange change(Model, "改层高");
    Model->FindTable("Business", "Floor")->ByID(1)->SetValue("Height", 4.2);
  }
  // Only now, after the bracket's scope has ended, is the entry in the log.
  EXPECT_EQ(UndoCaptions(), (std::vector<std::string>{"撤销 “改层高” 的操作"}));
  EXPECT_EQ(FloorHeight(), "4.2");
  Log->Undo();
  EXPECT_EQ(FloorHeight(), "3.6");
  std::vector<std::string> redo;
  Log->GetRedoList(5, redo);
  EXPECT_EQ(redo, (std::vector<std::string>{"恢复 “改层高” 的操作"}));
  Log->Redo();
  EXPECT_EQ(FloorHeight(), "4.2");
}

TEST_F(ModelChange, NothingChangedLogsNothing) {
  { TMXTModelChange change(Model, "空"); }
  EXPECT_FALSE(Log->CanUndo());
  EXPECT_EQ(MXTEDOCommon::ModelChangeDepth(), 0);
}

TEST_F(ModelChange, NestedBracketsLogOneEntry) {
  {
    TMXTModelChange outer(Model, "画墙");
    AddElement(*Model, 1, 0, 1, "Q1");
    {
      TMXTModelChange inner(Model, "内部");
      AddElement(*Model, 2, 4, 1, "M1");
    }
    // The inner bracket has closed, but the outer one is still open on the same model, so nothing
    // is logged yet.
    EXPECT_FALSE(Log->CanUndo());
  }
  EXPECT_EQ(UndoCaptions(), (std::vector<std::string>{"撤销 “画墙” 的操作"}));
  // One undo takes back both elements, the one added under the inner bracket included, together
  // with their drawing rows.
  Log->Undo();
  EXPECT_EQ(Model->FindTable("Business", "Element")->Count(), 0);
  EXPECT_EQ(Model->FindTable("Business", "ElementDrawObj")->Count(), 0);
}

TEST_F(ModelChange, TwoModelsBracketedOneInsideTheOtherKeepTheirOwnSteps) {
  auto other = TakeoffModel();
  auto otherLog = std::make_shared<zeb::TZEBStreamCommandLog>(other);
  MXTEDOCommon::SetCommandLogResolver([&](const std::shared_ptr<zeb::IZEBModel>& model) {
    return model == Model ? std::shared_ptr<zeb::IZEBCommandLog>(Log)
                          : std::shared_ptr<zeb::IZEBCommandLog>(otherLog);
  });
  {
    TMXTModelChange a(Model, "画墙");
    AddElement(*Model, 1, 0, 1, "Q1");
    {
      TMXTModelChange b(other, "画门");
      AddElement(*other, 2, 4, 1, "M1");
      // Two brackets are open, yet the depth is 1, because it is counted for each model. A shared
      // count would make this bracket look nested and keep its step out of the log.
      EXPECT_EQ(MXTEDOCommon::ModelChangeDepth(other.get()), 1);
    }
    // The inner model's step is logged when its own bracket closes.
    std::vector<std::string> list;
    otherLog->GetUndoList(5, list);
    EXPECT_EQ(list, (std::vector<std::string>{"撤销 “画门” 的操作"}));
    EXPECT_FALSE(Log->CanUndo());
    EXPECT_EQ(MXTEDOCommon::ModelChangeDepth(Model.get()), 1);
  }
  EXPECT_EQ(UndoCaptions(), (std::vector<std::string>{"撤销 “画墙” 的操作"}));
  EXPECT_EQ(MXTEDOCommon::ModelChangeDepth(), 0);
  otherLog->Undo();
  EXPECT_EQ(other->FindTable("Business", "Element")->Count(), 0);
  EXPECT_EQ(Model->FindTable("Business", "Element")->Count(), 1);
}

TEST_F(ModelChange, ExceptionLeavesModelAndLogAsBefore) {
  auto fail = [&] {
    TMXTModelChange outer(Model, "画墙");
    AddElement(*Model, 1, 0, 1, "Q1");
    TMXTModelChange inner(Model, "改");
    Model->FindTable("Business", "Floor")->ByID(1)->SetValue("Height", 9.0);
    // Unwinding destroys the inner bracket first and the outer one after it. Both the element
    // added under the outer and the height set under the inner have to be gone afterwards.
    throw std::runtime_error("half-way");
  };
  EXPECT_THROW(fail(), std::runtime_error);
  EXPECT_FALSE(Log->CanUndo());
  EXPECT_FALSE(Model->HasPendingChanges());
  EXPECT_EQ(MXTEDOCommon::ModelChangeDepth(), 0);
  EXPECT_EQ(Model->FindTable("Business", "Element")->Count(), 0);
  EXPECT_EQ(FloorHeight(), "3.6");
  // The next command is logged on its own.
  {
    // If the failed command had left the depth above 0, this bracket would pass for a nested one
    // and log nothing.
    TMXTModelChange change(Model, "画门");
    AddElement(*Model, 2, 4, 1, "M1");
  }
  EXPECT_EQ(UndoCaptions(), (std::vector<std::string>{"撤销 “画门” 的操作"}));
}

}  // namespace
}  // namespace mxt::test
