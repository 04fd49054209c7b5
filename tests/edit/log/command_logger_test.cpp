/*
 * Tests how registering and releasing a model decide which command log it gets, and how the
 * model's pending command becomes an undo step in that log. The fixture builds small undoable
 * models, makes an edit that leaves a command pending, hands it to a logger of its own and reads
 * the result back through the log's captions, an undo or a callback. The last test uses the
 * process-wide logger instead: it wires a takeoff model to it, edits a floor, and afterwards
 * clears the shared hooks and resolvers.
 */
#include "edit/log/command_logger.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/command.h"
#include "engine/record_list.h"
#include "model/core/edo_container.h"
#include "model/core/edo_dao.h"
#include "model/core/model_change.h"
#include "model/core/takeoff_fixture.h"
#include "model/core/zeb_data_source.h"
#include "model/elements/custom_model_element.h"
#include "model/elements/model_wiring.h"

namespace mxt::test {
namespace {

// An undoable model with one table; AddName leaves a pending command.
std::shared_ptr<zeb::IZEBModel> NamesModel() {
  auto model = Engine()->CreateModel(true);
  auto& schema = *model->CreateDatabase("DB")->CreateTable("T")->Schema();
  Key(schema, "ID");
  Data(schema, "Name", kShort);
  model->SetState(zeb::TZEBState::Ready);
  return model;
}

void AddName(zeb::IZEBModel& model, const std::string& name) {
  AddRow(*model.FindTable("DB", "T"), {{"Name", base::Variant(name)}});
}

class CommandLogger : public ::testing::Test {
 protected:
  // Tests leave different counts behind, so each model is released until the logger no longer
  // knows it. The folder goes last, after the file logs; removing one that was not created is no
  // error.
  void TearDown() override {
    for (auto& model : Models)
      while (Logger.IsRegistered(model.get())) Logger.ReleaseModel(model.get());
    std::filesystem::remove_all(Folder);
  }
  // Models holds a second reference, so that TearDown can still release a model the test has let
  // go.
  std::shared_ptr<zeb::IZEBModel> NewModel() { return Models.emplace_back(NamesModel()); }

  TMXTCommandLogger Logger;
  std::vector<std::shared_ptr<zeb::IZEBModel>> Models;
  std::string Folder = testing::TempDir() + "command_logger_test/";
};

TEST_F(CommandLogger, RegistrationCountsAndKeepsTheFirstLog) {
  std::filesystem::create_directories(Folder);
  auto model = NewModel();
  Logger.RegisterModel(model, "  " + Folder + "first  ");
  // The first registration trims the name and adds ".Log"; this one changes nothing but the count,
  // which goes to 2.
  Logger.RegisterModel(model, Folder + "second");
  auto log = std::dynamic_pointer_cast<zeb::TZEBFileCommandLog>(Logger.GetCommandLog(model));
  ASSERT_TRUE(log);
  EXPECT_EQ(log->FileName(), Folder + "first.Log");
  EXPECT_EQ(Logger.GetModelInfo(model).Name, Folder + "first");
  EXPECT_EQ(Logger.GetModelInfo(model).RefCount, 2);
  Logger.ReleaseModel(model.get());
  EXPECT_EQ(Logger.GetCommandLog(model), log);
  Logger.ReleaseModel(model.get());
  EXPECT_FALSE(Logger.IsRegistered(model.get()));
  // Unknown models are ignored.
  Logger.ReleaseModel(model.get());
  Logger.ReleaseModel(nullptr);

  // Never registered: an in-memory log, which a later registration only counts; so does a
  // name of blanks.
  auto asked = NewModel();
  // Asking registers the model with a count of 1, which is why the registration below makes it 2.
  auto memory = Logger.GetCommandLog(asked);
  EXPECT_TRUE(std::dynamic_pointer_cast<zeb::TZEBStreamCommandLog>(memory));
  Logger.RegisterModel(asked, Folder + "late");
  EXPECT_EQ(Logger.GetCommandLog(asked), memory);
  EXPECT_EQ(Logger.GetModelInfo(asked).RefCount, 2);
  EXPECT_FALSE(std::filesystem::exists(Folder + "late.Log"));
  auto blank = NewModel();
  Logger.RegisterModel(blank, "   ");
  EXPECT_TRUE(std::dynamic_pointer_cast<zeb::TZEBStreamCommandLog>(Logger.GetCommandLog(blank)));
  EXPECT_EQ(Logger.GetModelInfo(blank).Name, "");
}

TEST_F(CommandLogger, LogsThePendingCommandWithCaptionsKindAndEvent) {
  auto model = NewModel();
  auto log = Logger.GetCommandLog(model);

  // Nothing pending: nothing logged, not even the event set.
  Logger.LogModelCommand(model, "撤销 “画墙” 的操作", "恢复 “画墙” 的操作", 0);
  EXPECT_FALSE(log->CanUndo());
  EXPECT_FALSE(log->OnUndoRedo());

  AddName(*model, "墙");
  Logger.LogModelCommand(model, "撤销 “画墙” 的操作", "恢复 “画墙” 的操作", 7);
  ASSERT_TRUE(log->CanUndo());
  EXPECT_TRUE(log->OnUndoRedo());
  std::vector<std::string> captions;
  log->GetUndoList(1, captions);
  EXPECT_EQ(captions, std::vector<std::string>{"撤销 “画墙” 的操作"});

  // The event runs after an undo and leaves no queued row behind, also when a step raises
  // (the section step does without the shipped system model).
  auto row = model->FindTable("DB", "T")->Item(0);
  Logger.UndoRedoCommand().SectionRecords()->Add(row);
  Logger.UndoRedoCommand().ReloadRecords()->Add(row);
  // Undo may throw here or not; the queues have to be empty in both cases.
  try {
    log->Undo();
  } catch (const std::exception&) {
  }
  EXPECT_EQ(Logger.UndoRedoCommand().SectionRecords()->Count(), 0);
  EXPECT_EQ(Logger.UndoRedoCommand().ReloadRecords()->Count(), 0);
}

TEST_F(CommandLogger, AppendedCommandCarriesKindCaptionsAndCallback) {
  auto model = NewModel();
  AddName(*model, "a");
  std::shared_ptr<zeb::IZEBCommand> seen;
  Logger.AppendModelCommand(
      model, "u", "r", 5,
      [&](zeb::TZEBCustomCommandLog&, const std::shared_ptr<zeb::IZEBCommand>& c,
          zeb::TZEBUndoRedoKind) { seen = c; });
  // The callback runs during the undo and is handed the command, whose caption is the undo text
  // and whose remark is the redo text.
  Logger.GetCommandLog(model)->Undo();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->Kind(), 5);
  EXPECT_EQ(seen->Caption(), "u");
  EXPECT_EQ(seen->Remark(), "r");
}

// A takeoff model wired without a log of its own logs element edits into the logger's log.
TEST(CommandLoggerWiring, WiredModelsTakeTheLoggersLog) {
  TMXTShapeHooks hooks;
  hooks.Read = [](base::TStream& stream,
                  std::shared_ptr<IPropValues>) -> std::unique_ptr<TMXTShape> {
    // An element with no stored shape data yields no shape.
    if (stream.Size() == 0) return nullptr;
    return std::make_unique<TTestShape>();
  };
  MXTZEBLoadDAO::SetShapeHooks(hooks);
  // Has to come before the wiring is built, so that the wiring can find the logger's log.
  MXTCommandLogger::InstallWiringLogSource();
  auto model = TakeoffModel();
  TMXTZEBDataSource source;
  source.Model = model;
  auto column = AddElement(*model, 1, 25, 1, "C");
  column.EDO->SetValue("GeoData", base::Variant::FromBytes("column"));
  // Drops the command left by the setup, so that the undo list holds the floor edit alone.
  model->TakePendingCommand();
  {
    TMXTEDOContainer container(source, true, nullptr, "ProjData.ZEB", nullptr);
    TMXTModelWiring wiring(model, container);
    // Qualified because the fixture class of the same name hides the function in this namespace.
    auto log = mxt::CommandLogger().GetCommandLog(model);
    EXPECT_EQ(wiring.GetCommandLog(), log);
    {
      // The inner scope ends the change, and with it the logging, before the captions are read.
      TMXTModelChange change(model, "改层高");
      model->FindTable("Business", "Floor")->ByID(1)->SetValue("Height", 2900.0);
    }
    std::vector<std::string> captions;
    log->GetUndoList(1, captions);
    EXPECT_EQ(captions, std::vector<std::string>{"撤销 “改层高” 的操作"});
  }
  // The logger, the hooks and the resolvers are shared by the whole process and would outlive the
  // test.
  mxt::CommandLogger().ReleaseModel(model.get());
  TMXTModelWiring::SetLogSource(nullptr);
  MXTZEBLoadDAO::SetShapeHooks({});
  TMXTCustomModelEdo::SetBoxTreeResolver(nullptr);
  TMXTCustomModelEdo::SetElevCalculatorResolver(nullptr);
  MXTEDOCommon::SetCommandLogResolver(nullptr);
}

}  // namespace
}  // namespace mxt::test
