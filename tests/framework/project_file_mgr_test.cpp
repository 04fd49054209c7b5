#include "framework/project_file_mgr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/file_utils.h"
#include "base/variant.h"
#include "base/zip_file.h"
#include "engine/model.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "framework/app_exceptions.h"
#include "framework/app_info.h"
#include "framework/data_utils.h"
#include "framework/framework_project.h"
#include "framework/project_file_service.h"
#include "framework/sys_model_manager.h"
#include "framework/system_model_source.h"
#include "framework_test_util.h"
#include "platform/zeb_classes.h"

namespace orva {
namespace {

namespace fs = std::filesystem;

std::shared_ptr<zeb::IZEBModel> BuildModel(const std::string& text) {
  TSystemModelSource source;
  source.AddText(text, "model.txt");
  return source.Build(*test::Engine());
}

TEST(ProjectFileMgr, FlatMembersByBareName) {
  test::TSandbox box;
  fs::create_directories(box / "src");
  test::Engine()->GetSaver()->Save(box / "src/ProjData.ZEB",
                                   *BuildModel("database DB\ntable T\nfield ID Key\n"));
  TMXTProjectFileService().ZipFiles({box / "src/ProjData.ZEB"}, box / "Tower.MXT9");

  TORVAProjectFileMgr manager(box / "Tower.MXT9", false, true, "", nullptr);
  manager.Open();
  const std::string folder = manager.WorkFolder();
  ASSERT_EQ(manager.GetCount(), 1);
  EXPECT_EQ(manager.FindMemberFile("projdata.zeb"), folder + "ProjData.ZEB");
  EXPECT_EQ(manager.IndexOfFile("/anywhere/PROJDATA.ZEB"), 0);

  manager.AddFile(folder + "ProjData.ZEB", false);
  EXPECT_EQ(manager.GetCount(), 1) << "a file in the work folder is listed once";
  test::WriteAll(box / "a/Qty.txt", "a");
  test::WriteAll(box / "b/Qty.txt", "b");
  manager.AddFile(box / "a/Qty.txt", false);
  manager.AddFile(box / "b/Qty.txt", false);
  EXPECT_EQ(manager.GetCount(), 2) << "one member per bare name";
  EXPECT_EQ(test::ReadAll(folder + "Qty.txt"), "a");

  // A name already listed from the work folder's "-backup" sibling is not added again.
  const std::string backup = base::ExcludeTrailingPathDelimiter(folder) + "-backup";
  test::WriteAll(backup + "/Kept.txt", "k");
  manager.AddFile(backup + "/Kept.txt", true);
  test::WriteAll(box / "c/Kept.txt", "c");
  manager.AddFile(box / "c/Kept.txt", false);
  EXPECT_EQ(manager.GetCount(), 3);
  EXPECT_FALSE(base::FileExists(folder + "Kept.txt"));

  manager.AddFile(folder + "NotThere.txt", false);  // listed, skipped when packing
  manager.SaveAs(box / "Copy.MXT9");
  EXPECT_EQ(test::ZipEntryNames(box / "Copy.MXT9"),
            (std::vector<std::string>{"ProjData.ZEB", "Qty.txt", "Kept.txt"}));
  EXPECT_EQ(manager.FileName(), box / "Copy.MXT9");
  manager.Close();
  EXPECT_FALSE(base::DirectoryExists(folder));
  fs::remove_all(backup);
}

TEST(ProjectFileMgr, RefusedContainersLeaveNoWorkFolder) {
  test::TSandbox box;
  for (const std::string& bytes : {std::string("no zip"), test::RawZip({{"../x", "evil"}})}) {
    test::WriteAll(box / "Bad.MXT9", bytes);
    TORVAProjectFileMgr manager(box / "Bad.MXT9", false, true, "", nullptr);
    EXPECT_THROW(manager.Open(), EORVAFileBadFormatException);
    EXPECT_FALSE(manager.Opened());
    EXPECT_TRUE(box.TempEntries().empty());
    EXPECT_FALSE(fs::exists(box / "x"));
  }
}

TEST(DataUtils, VersionsAndTexts) {
  struct TVersion {
    const char* Text;
    int Value;
    const char* Normal;
  };
  const TVersion versions[] = {{"9.1.25", 9001025, "9.1.25"}, {"9", 9000000, "0.9"},
                               {"9.x.3", 9000003, "9.x.3"},   {"", 0, "0.0"},
                               {"5.2", 5002000, "0.5.2"},     {".3", 3000, "0.0.3"}};
  for (const auto& c : versions) {
    EXPECT_EQ(ORVADataUtils::VersionToInt(c.Text), c.Value) << c.Text;
    EXPECT_EQ(ORVADataUtils::NormalizeVersion(c.Text), c.Normal) << c.Text;
  }
  EXPECT_EQ(ORVADataUtils::UnquoteText("'it''s'"), "it's");
  EXPECT_EQ(ORVADataUtils::UnquoteText("' padded ' tail"), "padded");
  EXPECT_EQ(ORVADataUtils::UnquoteText("no quote"), "");
  EXPECT_EQ(ORVADataUtils::VariantToText(base::Variant::Null()), "");
  EXPECT_EQ(ORVADataUtils::VariantToText(base::Variant::FromBytes(std::string("a\0b", 3))),
            std::string("a\0b", 3));
  EXPECT_EQ(ORVADataUtils::VariantToText(base::Variant(12)), "12");
}

TEST(DataUtils, SameFieldSchema) {
  auto model = BuildModel(
      "database DB\ntable A\nfield F Integer\ntable B\nfield F Integer\ntable C\nfield F Float\n");
  model->SetState(zeb::TZEBState::Design);
  auto field = [&](const char* table) {
    return model->FindTable("DB", table)->Schema()->Fields().ByName("F");
  };
  auto a = field("A");
  auto b = field("B");
  EXPECT_TRUE(ORVADataUtils::SameFieldSchema(*a, *b));
  EXPECT_FALSE(ORVADataUtils::SameFieldSchema(*a, *field("C"))) << "data types differ";

  auto edit = [](const std::shared_ptr<zeb::IZEBFieldSchema>& f, auto change) {
    auto props = f->Props();
    change(props);
    f->SetProps(props);
  };
  edit(a, [](auto& p) { p.LookupKind = 1, p.LookupExpr = " Name = 1 ", p.Hint = "HINT"; });
  edit(b, [](auto& p) { p.LookupKind = 1, p.LookupExpr = "name = 1", p.Hint = "hint"; });
  EXPECT_TRUE(ORVADataUtils::SameFieldSchema(*a, *b)) << "case and blanks of texts do not count";
  edit(b, [](auto& p) { p.Decimals = 2; });
  EXPECT_FALSE(ORVADataUtils::SameFieldSchema(*a, *b));
  edit(b, [](auto& p) { p.Decimals = 0; });

  auto def = a->ExtPropDefs()->Add();
  def->SetCode("Unit");
  def->SetValue("m3");
  EXPECT_FALSE(ORVADataUtils::SameFieldSchema(*a, *b)) << "only one has definitions";
  def = b->ExtPropDefs()->Add();
  def->SetCode("UNIT");
  def->SetValue(" M3 ");
  EXPECT_TRUE(ORVADataUtils::SameFieldSchema(*a, *b));
}

constexpr char kTakeoffSource[] = R"(
database Business
table ProjInfo Kind=Property
field Description ShortString Default="一号楼"
field LastWriteBuildVersion ShortString Default="9.1.2.345"
row
)";

class TTrackedProject : public TORVAProject {
 public:
  int LoadErrors = 0;

 protected:
  void OnLoadError(std::exception_ptr) override { ++LoadErrors; }
};

TEST(FrameworkProject, SaveBacksUpListsStandardMembersAndPacksWhatExists) {
  test::TSandbox box;
  TORVASysModelManager::ReleaseInstance();
  TORVASysModelManager::InstallSysModels();
  const std::string model = box / "src/ProjData.ZEB";
  fs::create_directories(box / "src");
  test::Engine()->GetSaver()->Save(model, *BuildModel(kTakeoffSource));
  const std::string path = box / "Tower.MXT9";
  TMXTProjectFileService().ZipFiles({model}, path);

  TTrackedProject project;
  project.Open(path, false, true, std::make_shared<TMXTProjectFileService>(), "");
  EXPECT_EQ(project.LoadErrors, 0);
  EXPECT_EQ(project.GetDescription(), "一号楼");
  EXPECT_FALSE(project.NeedsSave());
  EXPECT_EQ(ORVAProjectFileMgr::BuildTag(project.GetModel()), "345");
  test::WriteAll(project.GetFileMgr()->WorkFolder() + "ProjV.Log", "v");
  project.SetModified(true);
  project.Save();
  EXPECT_FALSE(project.NeedsSave());

  const auto names = test::ZipEntryNames(path);
  EXPECT_EQ(names, (std::vector<std::string>{"ProjData.ZEB", "ProjV.Log"}));
  int listed = 0;
  for (int i = 0; i < project.GetFileMgr()->GetCount(); ++i) {
    listed += base::ExtractFileName(project.GetFileMgr()->GetFile(i)) == "NotCalculatedLog.txt";
  }
  EXPECT_EQ(listed, 1) << "listed though missing";
  EXPECT_EQ(TORVAProject::QtyPartFileNames("/w/ProjData.Qty", false)[3], "/w/ProjData_ 3.Qty");

  std::vector<std::string> copies;
  base::FindFiles(ORVAAppInfo::Current()->GetBackupPath() + "Tower", "*保存_345.MXT9", copies,
                  true);
  EXPECT_EQ(copies.size(), 1u) << "the old container was backed up";
  TORVASysModelManager::ReleaseInstance();
}

TEST(FrameworkProject, LoadFailuresGoToTheHook) {
  test::TSandbox box;
  // A model file whose body is damaged: its header passes the unpacking, its load fails.
  fs::create_directories(box / "src");
  test::Engine()->GetSaver()->Save(box / "src/ProjData.ZEB", *BuildModel(kTakeoffSource));
  std::string damaged = test::ReadAll(box / "src/ProjData.ZEB");
  damaged.back() = static_cast<char>(damaged.back() ^ 0x55);
  test::WriteAll(box / "src/ProjData.ZEB", damaged);
  TMXTProjectFileService().ZipFiles({box / "src/ProjData.ZEB"}, box / "Broken.MXT9");
  TTrackedProject project;
  EXPECT_NO_THROW(project.Open(box / "Broken.MXT9", false, true, nullptr, ""));
  EXPECT_EQ(project.LoadErrors, 1);

  // A template replaces the model member.
  fs::create_directories(box / "tpl");
  test::Engine()->GetSaver()->Save(box / "tpl/ProjData.ZEB", *BuildModel(kTakeoffSource));
  TTrackedProject fromTemplate;
  fromTemplate.Open(box / "Broken.MXT9", true, true, nullptr, box / "tpl/ProjData.ZEB");
  EXPECT_EQ(fromTemplate.LoadErrors, 0);
  EXPECT_EQ(fromTemplate.GetDescription(), "一号楼");
  EXPECT_TRUE(fromTemplate.NeedsSave());
}

}  // namespace
}  // namespace orva
