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
#include "engine/table.h"
#include "framework/app_exceptions.h"
#include "framework/app_info.h"
#include "framework/system_model_source.h"
#include "framework_test_util.h"

namespace orva {
namespace {

namespace fs = std::filesystem;

class SysModelManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { Release(); }
  void TearDown() override { Release(); }
  static void Release() {
    TORVAUserInfo::ReleaseInstance();
    TORVASysModelManager::ReleaseInstance();
  }
  std::string CommonData() const { return ORVAAppInfo::Current()->GetCommonDataPath(); }

  test::TSandbox FBox;
};

TEST_F(SysModelManagerTest, ShippedModelsAreInstalledOnceAndRead) {
  EXPECT_EQ(CommonData(), FBox / "data/Tavelorix/KVT/1.0/");
  const auto copied = TORVASysModelManager::InstallSysModels();
  for (const char* name : {kSysInfoFile, kUserInfoFile}) {
    EXPECT_NE(std::find(copied.begin(), copied.end(), name), copied.end()) << name;
  }
  // The user's copy is never replaced.
  test::WriteAll(CommonData() + "UserInfo.ZEB", "the user's");
  EXPECT_TRUE(TORVASysModelManager::InstallSysModels().empty());
  EXPECT_EQ(test::ReadAll(CommonData() + "UserInfo.ZEB"), "the user's");

  auto& manager = TORVASysModelManager::Instance();
  auto sys = manager.GetSysModel(kSysInfoFile);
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

TEST_F(SysModelManagerTest, AnOlderInstallationTakesTheShippedLayoutsAndKeepsTheUsersModels) {
  TORVASysModelManager::InstallSysModels();
  // What an older build left: a schema of beddings only, and the user's own settings.
  TSystemModelSource older;
  older.AddText(
      "database EDOPropSchema\ntable Bedding\nfield ID Key\nfield BottomElev ShortString\n",
      "layouts.txt");
  const std::string schema = CommonData() + "EDOPropSchema.zeb";
  test::Engine()->GetSaver()->Save(schema, *older.Build(*test::Engine()));
  test::WriteAll(CommonData() + kSysInfoFile, "the user's dictionaries");
  test::WriteAll(CommonData() + kUserInfoFile, "the user's settings");

  EXPECT_EQ(TORVASysModelManager::InstallSysModels(),
            std::vector<std::string>{"EDOPropSchema.zeb"});
  EXPECT_EQ(test::ReadAll(schema), test::ReadAll(base::GetExePath() + "data/EDOPropSchema.zeb"));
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

TEST_F(SysModelManagerTest, AMissingFileRaisesAndIsTriedAgain) {
  auto& manager = TORVASysModelManager::Instance();
  try {
    manager.GetSysModel(kSysInfoFile);
    ADD_FAILURE() << "a missing model was loaded";
  } catch (const EORVAFileNotExistException& e) {
    EXPECT_EQ(std::string(e.what()), "[" + CommonData() + "SysInfo.ZEB]文件不存在");
  }
  manager.SaveSysModel(kSysInfoFile);
  EXPECT_FALSE(base::FileExists(CommonData() + kSysInfoFile)) << "nothing was requested";
  TORVASysModelManager::InstallSysModels();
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
  EXPECT_EQ(record->GetAsInteger("RecentOpenedFileAmount"), 9);
  const std::string path = CommonData() + kUserInfoFile;
  ASSERT_TRUE(base::FileSetReadOnly(path, true));
  user.Save();
  Release();
  EXPECT_EQ(
      TORVAUserInfo::Instance().Options()->PropRecord()->GetAsInteger("RecentOpenedFileAmount"), 9);
}

TEST_F(SysModelManagerTest, UserInfoWithoutItsTablesIsRefused) {
  TSystemModelSource source;
  source.AddText("database DB\ntable Options Kind=Property\nfield A Integer\nrow\n", "u.txt");
  fs::create_directories(CommonData());
  test::Engine()->GetSaver()->Save(CommonData() + kUserInfoFile, *source.Build(*test::Engine()));
  EXPECT_THROW(TORVAUserInfo::Instance(), EORVAFileBadFormatException);
}

}  // namespace
}  // namespace orva
