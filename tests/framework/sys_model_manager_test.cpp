/*
 * Exercises how system model files are installed into the common data folder, upgraded there,
 * loaded through a shared manager and saved back. Most cases install the shipped files into a
 * sandbox first, then overwrite some with plain text or with small models built on the spot, run
 * the install or upgrade again, and compare bytes, tables and rows. The manager and the user
 * information are process-wide instances that keep what they have loaded, so they are released
 * around each case, and files are put in place before an instance is asked for them.
 */
#include "framework/sys_model_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file_utils.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "framework/app_exceptions.h"
#include "framework/app_info.h"
#include "framework/system_model_source.h"
#include "framework_test_util.h"

namespace orva {
namespace {

namespace fs = std::filesystem;

// The sandbox is a member, so it exists before SetUp runs and is still there during TearDown; the
// shared instances are thus dropped while the folder they worked on is present.
class SysModelManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { Release(); }
  void TearDown() override { Release(); }
  // After this, the next Instance() call starts from the files on disk, which
  // UserSettingsDefaultsAndSaveOverReadOnly also uses to prove that a save reached the file.
  static void Release() {
    TORVAUserInfo::ReleaseInstance();
    TORVASysModelManager::ReleaseInstance();
  }
  // The path ends with a slash, so the cases append bare file names to it.
  std::string CommonData() const { return ORVAAppInfo::Current()->GetCommonDataPath(); }

  test::TSandbox FBox;
};

TEST_F(SysModelManagerTest, ShippedModelsAreInstalledOnceAndRead) {
  EXPECT_EQ(CommonData(), FBox / "data/Tavelorix/KVT/1.0/");
  const auto copied = TORVASysModelManager::InstallSysModels();
  // Each name is searched for on its own because the returned list may hold further files and its
  // order is not part of what is checked.
  for (const char* name : {kSysInfoFile, kUserInfoFile}) {
    EXPECT_NE(std::find(copied.begin(), copied.end(), name), copied.end()) << name;
  }
  // The user's copy is never replaced.
  test::WriteAll(CommonData() + "UserInfo.ZEB", "the user's");
  // UserInfo.ZEB now differs from the shipped one and still is not reported: for this file its
  // presence decides, not its content.
  EXPECT_TRUE(TORVASysModelManager::InstallSysModels().empty());
  EXPECT_EQ(test::ReadAll(CommonData() + "UserInfo.ZEB"), "the user's");

  auto& manager = TORVASysModelManager::Instance();
  auto sys = manager.GetSysModel(kSysInfoFile);
  // Comparing the two results for equality shows that the second request, made with another
  // folder, gets the model already loaded rather than a second one.
  EXPECT_EQ(manager.GetSysModel("/elsewhere/SysInfo.ZEB"), sys) << "the folder is ignored";
  EXPECT_EQ(sys->State(), zeb::TZEBState::Ready);
  auto options = sys->FindTable("DB", "Options");
  ASSERT_TRUE(options);
  ASSERT_EQ(options->Count(), 1);
  EXPECT_EQ(options->Item(0)->GetAsInteger("BackupFileDays"), 7);
  EXPECT_EQ(options->Item(0)->GetAsString("BackupFilePath"), "");
  for (const char* table :
       {"RBXToolbarInfo", "MXTToolbarInfo", "RBXStyleFormInfo", "MXTStyleFormInfo"}) {
    EXPECT_TRUE(sys->FindTable("DB", table)) << table;
  }
}

// Installing first gives every shipped file its current content, so that only the three files
// overwritten below can differ in the second run.
TEST_F(SysModelManagerTest, AnOlderInstallationTakesTheShippedLayoutsAndKeepsTheUsersModels) {
  TORVASysModelManager::InstallSysModels();
  // What an older build left: a schema of beddings only, and the user's own settings.
  TSystemModelSource older;
  // The text source declares one table, Bedding, with two fields. The Window table looked up at
  // the end can therefore come only from the shipped file.
  older.AddText(
      "database EDOPropSchema\ntable Bedding\nfield ID Key\nfield BottomElev ShortString\n",
      "layouts.txt");
  const std::string schema = CommonData() + "EDOPropSchema.zeb";
  test::Engine()->GetSaver()->Save(schema, *older.Build(*test::Engine()));
  test::WriteAll(CommonData() + kSysInfoFile, "the user's dictionaries");
  test::WriteAll(CommonData() + kUserInfoFile, "the user's settings");

  // Comparing the whole list, not just searching it, also proves that the two user files were not
  // reported as copied, though neither holds a readable model any more.
  EXPECT_EQ(TORVASysModelManager::InstallSysModels(),
            std::vector<std::string>{"EDOPropSchema.zeb"});
  EXPECT_EQ(test::ReadAll(schema), test::ReadAll(base::GetExePath() + "data/EDOPropSchema.zeb"));
  // The file is loaded straight through the engine, so the check sees what is on disk and not a
  // model kept by the manager.
  auto model = test::Engine()->CreateModel(false);
  test::Engine()->GetLoader()->Load(schema, *model);
  EXPECT_TRUE(model->FindTable("EDOPropSchema", "Window")) << "the shipped layouts are read";
  EXPECT_EQ(test::ReadAll(CommonData() + kSysInfoFile), "the user's dictionaries");
  EXPECT_EQ(test::ReadAll(CommonData() + kUserInfoFile), "the user's settings");
  // Once the same, nothing is written again; no temporary file is left beside it.
  EXPECT_TRUE(TORVASysModelManager::InstallSysModels().empty());
  for (const auto& entry : fs::directory_iterator(CommonData()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// A SysInfo.ZEB as an older build left it, edited by its user: options without the newer
// ones, an element dictionary without the newer fields and types, and no command tables.
void WriteOlderSysInfo(const std::string& path) {
  using zeb::TZEBDataType;
  using zeb::TZEBFieldKind;
  auto model = test::Engine()->CreateModel(false);
  auto db = model->CreateDatabase("DB");
  auto options = db->CreateTable("Options", zeb::TZEBTableKind::Property);
  options->Schema()->Fields().Add(TZEBFieldKind::fkNormalData, "BackupFilePath",
                                  TZEBDataType::dtString);
  options->Schema()->Fields().Add(TZEBFieldKind::fkNormalData, "BackupFileDays",
                                  TZEBDataType::dtInteger);
  auto types = db->CreateTable("ElementTypeDict");
  auto& fields = types->Schema()->Fields();
  fields.Add(TZEBFieldKind::fkPrimaryKey, "ElementTypeID");
  fields.Add(TZEBFieldKind::fkNormalData, "Code", TZEBDataType::dtShortString);
  fields.Add(TZEBFieldKind::fkNormalData, "Description", TZEBDataType::dtShortString);
  // The fields are laid out first, the rows are added under Load, and the model is set to Ready
  // before it is saved.
  model->SetState(zeb::TZEBState::Load);
  auto option = options->NewRecord();
  option->SetValue("BackupFilePath", std::string("/home/me/backups"));
  option->SetValue("BackupFileDays", 30);
  options->Append(option);
  struct TType {
    int Id;
    const char* Code;
    const char* Description;
  };
  // The rows cover different outcomes: 0 has an edited description that must survive, 51 and 81
  // are shipped types that gain a parent field (81 points to 51, 51 has none), and 999 is a type
  // only the user has.
  for (const TType& type : {TType{0, "Wall", "我的墙"}, TType{51, "StripFD", "条基"},
                            TType{81, "StripFDUnit", "条基单元"}, TType{999, "Mine", "自定义"}}) {
    auto row = types->NewRecord();
    row->SetValue("ElementTypeID", type.Id);
    row->SetValue("Code", std::string(type.Code));
    row->SetValue("Description", std::string(type.Description));
    types->Append(row);
  }
  model->SetState(zeb::TZEBState::Ready);
  test::Engine()->GetSaver()->Save(path, *model);
}

// Reads a file without the manager, so the shipped SysInfo can be compared with the upgraded one,
// although the manager ignores folders and would return the same model for both.
std::shared_ptr<zeb::IZEBModel> LoadSysInfoFile(const std::string& path) {
  auto model = test::Engine()->CreateModel(false);
  test::Engine()->GetLoader()->Load(path, *model);
  model->SetState(zeb::TZEBState::Ready);
  return model;
}

TEST_F(SysModelManagerTest, AnOlderSysInfoTakesInWhatThisBuildShipsAndKeepsTheUsersEdits) {
  TORVASysModelManager::InstallSysModels();
  const std::string path = CommonData() + kSysInfoFile;
  WriteOlderSysInfo(path);

  // The upgrade runs before the manager is first asked for SysInfo, so the model it then loads is
  // the upgraded file.
  const TORVASysInfoUpgrade upgrade = TORVASysModelManager::UpgradeSysInfo();
  EXPECT_TRUE(upgrade.Written);
  EXPECT_EQ(upgrade.Message, "");
  auto sys = TORVASysModelManager::Instance().GetSysModel(kSysInfoFile);
  auto shipped = LoadSysInfoFile(base::GetExePath() + "data/" + kSysInfoFile);

  // Tables it lacked come whole, their rows referring to each other as shipped.
  for (const char* name : {"CommandDict", "CommandStep", "Action", "ActionEnabled",
                           "AutoSnapSetting", "DisplayStyle", "ReportDict"}) {
    auto table = sys->FindTable("DB", name);
    ASSERT_TRUE(table) << name;
    EXPECT_EQ(table->Count(), shipped->FindTable("DB", name)->Count()) << name;
  }
  auto area = sys->FindTable("DB", "CommandDict")->ByID(30);
  ASSERT_TRUE(area);
  EXPECT_EQ(area->GetAsString("CommandStateClass"), "TCalcRegionAreaState");
  EXPECT_EQ(area->GetAsInteger("Priority"), 1);
  auto step = sys->FindTable("DB", "CommandStep")->ByID(40);
  ASSERT_TRUE(step);
  // Step 40 must still lead to command 30, the row checked just above; equal row counts alone
  // would not show a broken reference.
  EXPECT_EQ(step->Ref("~CommandDictID")->ID(), 30);

  // The options: the user's values stay, the newer options come with their shipped values.
  auto options = sys->FindTable("DB", "Options")->Item(0);
  EXPECT_EQ(options->GetAsString("BackupFilePath"), "/home/me/backups");
  EXPECT_EQ(options->GetAsInteger("BackupFileDays"), 30);
  EXPECT_EQ(options->GetAsInteger("Font3DSize"), 300);
  EXPECT_FALSE(options->GetAsBoolean("ShowCalcExprDescription"));

  // The dictionary: the user's rows and edits stay, newer fields take the shipped row's
  // values, the shipped types it lacked are added.
  auto types = sys->FindTable("DB", "ElementTypeDict");
  EXPECT_EQ(types->ByID(0)->GetAsString("Description"), "我的墙");
  // Row 0 has the user's description and the shipped floors side by side: values are merged field
  // by field, not row by row.
  EXPECT_EQ(types->ByID(0)->GetAsString("FloorEnable"), "基础层,地下层,首层,标准层");
  EXPECT_EQ(types->ByID(0)->GetAsString("ImageFile"), "Wall.png");
  EXPECT_EQ(types->ByID(81)->GetAsInteger("ElementTypePID"), 51);
  EXPECT_TRUE(types->ByID(51)->IsNull("ElementTypePID"));
  ASSERT_TRUE(types->ByID(999));
  EXPECT_EQ(types->ByID(999)->GetAsString("Description"), "自定义");
  ASSERT_TRUE(types->ByID(4));
  EXPECT_EQ(types->ByID(4)->GetAsString("Description"), "门");
  // Rows 0, 51 and 81 share their IDs with shipped rows and add nothing to the count; the one
  // extra row is the user's 999.
  EXPECT_EQ(types->Count(), shipped->FindTable("DB", "ElementTypeDict")->Count() + 1);

  // Once upgraded, nothing more is written; no temporary file is left beside it.
  const std::string bytes = test::ReadAll(path);
  // Both the flag and the bytes are compared, so a rewrite that went unreported would be noticed
  // too.
  EXPECT_FALSE(TORVASysModelManager::UpgradeSysInfo().Written);
  EXPECT_EQ(test::ReadAll(path), bytes);
  for (const auto& entry : fs::directory_iterator(CommonData()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(SysModelManagerTest, AShippedSysInfoNeedsNoUpgrade) {
  TORVASysModelManager::InstallSysModels();
  const std::string bytes = test::ReadAll(CommonData() + kSysInfoFile);
  const TORVASysInfoUpgrade upgrade = TORVASysModelManager::UpgradeSysInfo();
  EXPECT_FALSE(upgrade.Written);
  EXPECT_EQ(upgrade.Message, "");
  EXPECT_EQ(test::ReadAll(CommonData() + kSysInfoFile), bytes);
}

// Two kinds of damage are tried: text that was never a model, and a shipped file cut to half its
// length. In both, the failure comes back in Message instead of as an exception, and the content
// stays byte for byte.
TEST_F(SysModelManagerTest, AnUnreadableSysInfoIsLeftAsItIsAndNamed) {
  TORVASysModelManager::InstallSysModels();
  const std::string path = CommonData() + kSysInfoFile;
  const std::string shipped = test::ReadAll(path);
  for (const std::string& content :
       {std::string("the user's dictionaries"), shipped.substr(0, shipped.size() / 2)}) {
    test::WriteAll(path, content);
    const TORVASysInfoUpgrade upgrade = TORVASysModelManager::UpgradeSysInfo();
    EXPECT_FALSE(upgrade.Written);
    // A match at position 0 means the message starts with these words; the path may follow
    // anywhere.
    EXPECT_EQ(upgrade.Message.rfind("系统信息文件无法升级", 0), 0u) << upgrade.Message;
    EXPECT_NE(upgrade.Message.find(path), std::string::npos) << upgrade.Message;
    EXPECT_EQ(test::ReadAll(path), content);
  }
}

TEST_F(SysModelManagerTest, AMissingFileRaisesAndIsTriedAgain) {
  auto& manager = TORVASysModelManager::Instance();
  try {
    manager.GetSysModel(kSysInfoFile);
    ADD_FAILURE() << "a missing model was loaded";
  } catch (const EORVAFileNotExistException& e) {
    EXPECT_EQ(std::string(e.what()), "[" + CommonData() + "SysInfo.ZEB]文件不存在");
  }
  // The failed request above left no model behind, so saving has nothing to write and must not
  // create an empty file.
  manager.SaveSysModel(kSysInfoFile);
  EXPECT_FALSE(base::FileExists(CommonData() + kSysInfoFile)) << "nothing was requested";
  TORVASysModelManager::InstallSysModels();
  // The same manager instance succeeds once the file exists, so a failed load is not remembered.
  EXPECT_TRUE(manager.GetSysModel(kSysInfoFile));
}

TEST_F(SysModelManagerTest, UserSettingsDefaultsAndSaveOverReadOnly) {
  TORVASysModelManager::InstallSysModels();
  auto& user = TORVAUserInfo::Instance();
  struct TBool {
    const char* Name;
    bool Value;
  };
  for (const auto& [name, value] :
       {TBool{"AutoSave", true}, TBool{"AutoSaveWhenClose", false},
        TBool{"ShowFullProjectPathInCaption", false}, TBool{"EnterToNextCtrl", true}}) {
    EXPECT_EQ(user.Options()->ReadBoolean(name), value) << name;
  }
  auto record = user.Options()->PropRecord();
  EXPECT_EQ(record->GetAsInteger("AutoSaveInterval"), 10);
  EXPECT_EQ(record->GetAsInteger("RecentOpenedFileAmount"), 4);
  EXPECT_EQ(record->GetAsInteger("BackupFileDays"), 7);
  EXPECT_EQ(user.Options()->ReadText("BackupFilePath"), "");
  EXPECT_TRUE(user.AuthorInfo()->PropRecord());
  auto model = user.GetModel();
  for (const char* table : {"UserSetting", "ToolbarInfo", "FormInfo"}) {
    EXPECT_TRUE(model->FindTable("DB", table)) << table;
  }

  // Changes made through the model are seen by the user information and saved.
  model->FindTable("DB", "Options")->Item(0)->SetAsInteger("RecentOpenedFileAmount", 9);
  // The record was fetched before the change and shows 9 at once, so it shares its data with the
  // model instead of holding a copy.
  EXPECT_EQ(record->GetAsInteger("RecentOpenedFileAmount"), 9);
  const std::string path = CommonData() + kUserInfoFile;
  // The flag is set before Save, which has to replace the file in spite of it.
  ASSERT_TRUE(base::FileSetReadOnly(path, true));
  user.Save();
  // Without this the last check would read the 9 still in memory; now it must come from the saved
  // file.
  Release();
  EXPECT_EQ(
      TORVAUserInfo::Instance().Options()->PropRecord()->GetAsInteger("RecentOpenedFileAmount"), 9);
}

// The file is a well-formed model that loads, but its Options table has only a field A and the
// other tables are absent, so the refusal concerns the contents and not the file format.
TEST_F(SysModelManagerTest, UserInfoWithoutItsTablesIsRefused) {
  TSystemModelSource source;
  source.AddText("database DB\ntable Options Kind=Property\nfield A Integer\nrow\n", "u.txt");
  // Nothing has been installed in this case, so the folder is made here before the file is saved
  // into it.
  fs::create_directories(CommonData());
  test::Engine()->GetSaver()->Save(CommonData() + kUserInfoFile, *source.Build(*test::Engine()));
  EXPECT_THROW(TORVAUserInfo::Instance(), EORVAFileBadFormatException);
}

}  // namespace
}  // namespace orva
