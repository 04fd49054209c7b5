/*
 * Builds comparison files that look like older ones, opens them through the upgrade, and checks
 * what ends up on disk. The fixture writes a current comparison, edits its stored model back to an
 * older shape, and later rereads the file with a separate container, so the assertions see the
 * written result and not the open project's memory. Other tests skip the open and run the upgrader
 * directly on models held in memory, which lets them inspect the steps chosen and single field
 * values. The backup folder is a setting shared by the whole process, so it has to be set before
 * an upgrading open.
 */
#include "compare/vpq_project_upgrader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <tuple>

#include "compare/sample_comparison.h"
#include "compare/shipped_models.h"
#include "engine/schema.h"
#include "framework/project_file.h"
#include "framework/sys_model_manager.h"

namespace vpq::test {
namespace {

// An older comparison: schema version as given, without the summary tables of 0.1.8, the
// remark tables still holding their attachment references, an old help row and a stored
// comparison quantity file.
class ComparisonUpgrade : public TSampleComparison {
 protected:
  // Returns the edit instead of applying it, so the caller decides when a loaded model is aged.
  // The capture copies the pointer and not the text, so the version string must live until the
  // edit has run.
  static TModelEdit Older(const char* version) {
    return [=](zeb::IZEBModel& model) {
      // Tables and fields are changed in the Design state and rows in the Ready state, so the edit
      // switches once in each direction and leaves the model Ready for saving.
      model.SetState(zeb::TZEBState::Design);
      auto vpqDb = model.DatabaseByName("VPQ");
      // The index is looked up again for each table, so an earlier deletion cannot leave a stale
      // one in use.
      for (const char* table : {"SumEntTypeRemark", "SumEntTypeAttach", "SumEntTypeMark"})
        vpqDb->DeleteTable(vpqDb->TableIndexOf(table));
      model.FindTable("VPQ", "EntTypeRemark")
          ->Schema()
          ->Fields()
          .Add(zeb::TZEBFieldKind::fkNormalData, "AttachRemark", zeb::TZEBDataType::dtString);
      model.SetState(zeb::TZEBState::Ready);
      model.FindTable("Business", "DBInfo")->Item(0)->SetAsString("Version", version);
      auto help = model.FindTable("Business", "HelpInfo");
      auto row = help->NewRecord();
      row->SetAsString("SoftwareVersion", "2.0.0.226");
      help->Append(row);
      auto remarks = model.FindTable("VPQ", "EntTypeRemark");
      // One key starts with "Sum." and the other does not, because the upgrade copies only the
      // former into the summary tables. The marks below are paired in the same way.
      for (const char* key : {"Sum.Ent.Type.1", "Wall.3"}) {
        auto remark = remarks->NewRecord();
        remark->SetAsString("RemarkKey", key);
        remark->SetAsString("RemarkValue", std::string("备注") + key);
        remark->SetAsString("AttachRemark", "3,4");
        remarks->Append(remark);
      }
      auto marks = model.FindTable("VPQ", "ElementMark");
      for (auto [key, colour] : {std::pair{"Sum.Ent.Type.2", 2}, {"Wall.1", 1}}) {
        auto mark = marks->NewRecord();
        mark->SetAsString("QtyColorKey", key);
        mark->SetAsInteger("QtyColor", colour);
        marks->Append(mark);
      }
    };
  }
  // Works in two passes: the project class writes a complete current file, then the container is
  // opened directly and only the model inside is aged. The second pass avoids TVPQProject because
  // opening through it could upgrade the file again.
  std::string OlderKvt(const char* name, const char* version) {
    const std::string file = Kvt(name, Side("A.MXT9", "A"), Side("B.MXT9", "B"));
    {
      // Saved once, so that it holds a comparison quantity store.
      auto project = Open(file);
      project->Save();
      project->Close();
    }
    orva::TORVAProjectFile container(file, false, true);
    container.Open(true);
    // Guards the later check that stored results are dropped: without this member in the starting
    // file, that check would pass even if the upgrade removed nothing.
    EXPECT_GE(container.IndexOfMember("CompareResult.Qty"), 0);
    // This is the path of the member's own file. The aged model is saved over it, and the
    // container's Save afterwards carries the change into the comparison file.
    const std::string data = *container.FindMemberFile(orva::kProjDataFile);
    auto engine = zeb::ZEBEngineUtils::GetEngine("");
    auto model = engine->CreateModel(false);
    engine->GetLoader()->Load(data, *model);
    model->SetState(zeb::TZEBState::Ready);
    Older(version)(*model);
    engine->GetSaver()->Save(data, *model);
    container.Save();
    return file;
  }
  // The upgrade happens inside Open, so a failed upgrade surfaces here as an exception. On success
  // the project is still open, and callers close it before they read the file from disk.
  std::shared_ptr<TVPQProject> OpenUpgrading(const std::string& file) {
    auto project = std::make_shared<TVPQProject>();
    project->Open(file, nullptr, true, false);
    return project;
  }
  // An empty answer means that both the open and the close succeeded. Otherwise it is the
  // exception's text, which lets a test compare the complete message.
  std::string Refusal(const std::string& file) {
    try {
      OpenUpgrading(file)->Close();
      return "";
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  // Writes to the shared system model and does not restore the old value. Each test that upgrades
  // an older file through Open therefore sets its own folder first, or its backups would land in
  // the folder of an earlier test.
  static void SetBackupFolder(const std::string& folder) {
    orva::TORVASysModelManager::Instance()
        .GetSysModel(orva::kSysInfoFile)
        ->FindTable("DB", "Options")
        ->Item(0)
        ->SetAsString("BackupFilePath", folder);
  }
  // With the error code, a folder that cannot be opened gives an empty list instead of an
  // exception, so a missing backup shows up as a failed count. Directory order is unspecified, and
  // callers check that there is exactly one file before using the first.
  static std::vector<std::string> FilesBelow(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
      if (entry.is_regular_file()) files.push_back(entry.path().string());
    return files;
  }
  // Reads the file as stored, without TVPQProject and so without triggering an upgrade. The model
  // is returned after the local container is gone, so it must not depend on the container staying
  // open.
  static std::shared_ptr<zeb::IZEBModel> StoredModel(const std::string& file,
                                                     bool* hasCompareQty = nullptr) {
    orva::TORVAProjectFile container(file, false, true);
    container.Open(true);
    // Written only on request. Callers preset their flag to the value that would fail or be wrong
    // for some case, so the result has to come from here.
    if (hasCompareQty) *hasCompareQty = container.IndexOfMember("CompareResult.Qty") >= 0;
    auto engine = zeb::ZEBEngineUtils::GetEngine("");
    auto model = engine->CreateModel(false);
    engine->GetLoader()->Load(*container.FindMemberFile(orva::kProjDataFile), *model);
    model->SetState(zeb::TZEBState::Ready);
    return model;
  }
  // A missing table gives an empty list, so comparing with expected rows fails cleanly instead of
  // dereferencing null. Rows come in table order, which makes these comparisons sensitive to the
  // order in which the upgrade appends.
  static std::vector<std::pair<std::string, std::string>> Rows(const zeb::IZEBModel& model,
                                                               const char* table, const char* key,
                                                               const char* value) {
    std::vector<std::pair<std::string, std::string>> rows;
    auto found = model.FindTable("VPQ", table);
    for (int i = 0; found && i < found->Count(); ++i)
      rows.emplace_back(found->Item(i)->GetAsString(key), found->Item(i)->GetAsString(value));
    return rows;
  }
};

TEST_F(ComparisonUpgrade, OlderComparisonIsBackedUpUpgradedAndWrittenBack) {
  const std::string file = OlderKvt("Old.KVT", "1.1");
  // The bytes are taken before the open, since the upgrade rewrites this file in place and the
  // backup has to match its earlier content.
  const std::string original = mxt::test::ReadBytes(file);
  fs::create_directories(Box / "bk");
  SetBackupFolder(Box / "bk");

  OpenUpgrading(file)->Close();

  const auto backups = FilesBelow(Box / "bk");
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(mxt::test::ReadBytes(backups[0]), original) << "the backup is the file as it was";
  EXPECT_NE(backups[0].find("Old"), std::string::npos) << backups[0];

  bool hasCompareQty = true;
  auto model = StoredModel(file, &hasCompareQty);
  EXPECT_FALSE(hasCompareQty) << "stored results of older builds are dropped";
  auto info = model->FindTable("Business", "DBInfo")->Item(0);
  EXPECT_EQ(info->GetAsString("Version"), "0.1.10");
  EXPECT_EQ(info->GetAsString("MXTVersion"), "9.144");
  using TRows = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(Rows(*model, "EntTypeAttach", "AttachKey", "AttachValue"),
            (TRows{{"Sum.Ent.Type.1", "3,4"}, {"Wall.3", "3,4"}}));
  EXPECT_EQ(Rows(*model, "EntTypeRemark", "RemarkKey", "AttachRemark"),
            (TRows{{"Sum.Ent.Type.1", ""}, {"Wall.3", ""}}));
  // Of the remarks Sum.Ent.Type.1 and Wall.3 only the first appears here, while both stay in
  // EntTypeRemark. The summary tables are filled by copying, not by moving.
  EXPECT_EQ(Rows(*model, "SumEntTypeRemark", "Key", "Value"),
            (TRows{{"Sum.Ent.Type.1", "备注Sum.Ent.Type.1"}}));
  EXPECT_EQ(Rows(*model, "SumEntTypeAttach", "Key", "Value"), (TRows{{"Sum.Ent.Type.1", "3,4"}}));
  EXPECT_EQ(Rows(*model, "SumEntTypeMark", "Key", "Value"), (TRows{{"Sum.Ent.Type.2", "2"}}));

  // Upgraded once: the next open finds the template's version and changes nothing.
  const std::string upgraded = mxt::test::ReadBytes(file);
  OpenUpgrading(file)->Close();
  EXPECT_EQ(mxt::test::ReadBytes(file), upgraded);
  EXPECT_EQ(FilesBelow(Box / "bk").size(), 1u);
}

TEST_F(ComparisonUpgrade, OverLongBackupPathTakesAShortName) {
  // The name alone is 154 characters, so a path that used it for both a folder and a file would
  // exceed 300 and break the limit of 260 checked below.
  const std::string name = std::string(150, 'L') + ".KVT";
  const std::string file = OlderKvt(name.c_str(), "1.3");
  const std::string original = mxt::test::ReadBytes(file);
  fs::create_directories(Box / "bk");
  SetBackupFolder(Box / "bk");
  OpenUpgrading(file)->Close();
  const auto backups = FilesBelow(Box / "bk");
  ASSERT_EQ(backups.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // folder is the first six characters of the name followed by ~1.
  EXPECT_EQ(backups[0].rfind(Box / "bk/LLLLLL~1/", 0), 0u) << backups[0];
  EXPECT_LE(backups[0].size(), 260u);
  EXPECT_EQ(mxt::test::ReadBytes(backups[0]), original);
}

TEST_F(ComparisonUpgrade, StepsRunBelowTheirVersion) {
  struct TCase {
    const char* Version;
    std::vector<int> Steps;
  };
  // A step runs when the file's version is below the step's own: 0.1.7 still needs 1008 and 1009,
  // 0.1.8 only 1009, and 0.1.9 none. The older spelling 1.3 skips 1002 and 1003 but gets
  // everything from 1006 on.
  for (const TCase& c : {TCase{"1.1", {1002, 1003, 1006, 1007, 1008, 1009}},
                         TCase{"11.15", {1002, 1003, 1006, 1007, 1008, 1009}},
                         TCase{"1.3", {1006, 1007, 1008, 1009}}, TCase{"0.1.7", {1008, 1009}},
                         TCase{"0.1.8", {1009}}, TCase{"0.1.9", {}}}) {
    auto templ = LoadShippedModel(kTemplateFile);
    // The project starts as a second copy of the template and differs only in its version. The
    // case therefore tests which steps are chosen, and the steps must cope with tables that are
    // already present. Both models are loaded afresh because an upgrade changes the project.
    auto project = LoadShippedModel(kTemplateFile);
    project->FindTable("Business", "DBInfo")->Item(0)->SetAsString("Version", c.Version);
    orva::TORVAProjectFile container(Box / "none.KVT", false, true);
    container.Open(true);
    TVPQProjectUpgrader upgrader(templ, project, container);
    upgrader.Upgrade();
    EXPECT_EQ(upgrader.StepsRun(), c.Steps) << c.Version;
    // Holds for 0.1.9 too, where no step ran, so the version is brought up to date independently
    // of the steps. As text 0.1.10 sorts before 0.1.9, so the parts have to be compared as
    // numbers.
    EXPECT_EQ(ComparisonSchemaVersion(*project), "0.1.10");
  }
  auto empty = LoadShippedModel(kTemplateFile);
  // An empty version must raise an error and not count as very old, which would run every step on
  // a file of unknown shape.
  empty->FindTable("Business", "DBInfo")->Item(0)->SetAsString("Version", "");
  try {
    ComparisonSchemaVersion(*empty);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), kMsgUnknownProjectVersion);
  }
}

// A comparison of 0.1.8 holds its condition tables as they were before the condition pages
// grouped, defaulted and captioned them: no group table, no group or default of an item, no
// floor settings. Upgraded, every item has its group and default, the user's ticks stay, and
// the floor settings are there with their captions.
TEST_F(ComparisonUpgrade, ConditionTablesOfTheLastVersionOpenWhole) {
  auto templ = LoadShippedModel(kTemplateFile);
  auto project = LoadShippedModel(kTemplateFile);
  project->SetState(zeb::TZEBState::Design);
  auto business = project->DatabaseByName("Business");
  business->DeleteTable(business->TableIndexOf("ProjInfoGroupDict"));
  auto& items = project->FindTable("Business", "ProjInfoCompareCondition")->Schema()->Fields();
  // Looking the index up inside the loop matters, as deleting PID may shift the position of
  // IsDefault.
  for (const char* field : {"PID", "IsDefault"}) items.Delete(items.IndexOf(field));
  auto& floorFields = project->FindTable("Business", "FloorCompareCondition")->Schema()->Fields();
  for (const char* field : {"Description", "IsDefault"})
    floorFields.Delete(floorFields.IndexOf(field));
  project->SetState(zeb::TZEBState::Ready);
  project->FindTable("Business", "DBInfo")->Item(0)->SetAsString("Version", "0.1.8");
  auto conditions = project->FindTable("Business", "ProjInfoCompareCondition");
  // With two items removed, the upgrade has to add missing rows as well as fill the new fields of
  // existing ones. FrozenEarthThickness and the row count are checked for this below.
  for (const char* code : {"FrozenEarthThickness", "WetEarthThickness"})
    conditions->Delete(*conditions->Locate("Code", base::Variant(code)));
  // Both ticks are set against the item's default: Owner is not a default but ticked, BidMode is a
  // default but unticked. An upgrade that reset NeedCompare from IsDefault would fail on either
  // one.
  conditions->Locate("Code", base::Variant("Owner"))->SetAsBoolean("NeedCompare", true);
  conditions->Locate("Code", base::Variant("BidMode"))->SetAsBoolean("NeedCompare", false);
  auto floors = project->FindTable("Business", "FloorCompareCondition");
  floors->DeleteAll();

  orva::TORVAProjectFile container(Box / "none.KVT", false, true);
  container.Open(true);
  TVPQProjectUpgrader upgrader(templ, project, container);
  upgrader.Upgrade();

  EXPECT_EQ(ComparisonSchemaVersion(*project), "0.1.10");
  auto groups = project->FindTable("Business", "ProjInfoGroupDict");
  ASSERT_TRUE(groups);
  EXPECT_EQ(groups->Count(), 3);
  struct TItem {
    const char* Code;
    int Group;
    bool IsDefault, NeedCompare;
  };
  for (const TItem& item : {TItem{"Description", 1, true, true},
                            {"BidMode", 2, true, false},
                            {"Owner", 3, false, true},
                            {"CompileDate", 3, false, false},
                            {"FrozenEarthThickness", 1, true, true}}) {
    SCOPED_TRACE(item.Code);
    // The table pointer was taken before the upgrade, so this also relies on the upgrade changing
    // the table in place. The group table was deleted, which is why it is looked up anew.
    auto row = conditions->Locate("Code", base::Variant(item.Code));
    ASSERT_TRUE(row);
    ASSERT_FALSE(row->IsNull("PID")) << "every item is in a group";
    EXPECT_EQ(row->GetAsInteger("PID"), item.Group);
    EXPECT_EQ(row->GetAsBoolean("IsDefault"), item.IsDefault);
    EXPECT_EQ(row->GetAsBoolean("NeedCompare"), item.NeedCompare) << "the user's tick stays";
  }
  EXPECT_EQ(conditions->Count(), templ->FindTable("Business", "ProjInfoCompareCondition")->Count());
  auto shipped = templ->FindTable("Business", "FloorCompareCondition");
  ASSERT_EQ(floors->Count(), shipped->Count());
  for (int i = 0; i < shipped->Count(); ++i) {
    // Rows are matched by code, so the upgraded table may hold them in another order than the
    // template.
    auto row = floors->Locate("Code", shipped->Item(i)->GetValue("Code"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->GetAsString("Description"), shipped->Item(i)->GetAsString("Description"));
    EXPECT_EQ(row->GetAsBoolean("IsDefault"), shipped->Item(i)->GetAsBoolean("IsDefault"));
  }
  EXPECT_EQ(floors->Locate("Code", base::Variant("Height"))->GetAsString("Description"),
            "层高(mm)");
}

// Empty values take the template's defaults; list values follow their items to the
// template's positions.
TEST_F(ComparisonUpgrade, EmptyValuesTakeTemplateDefaultsAndListValuesFollowTheirItems) {
  // Builds a model with just DBInfo and one table T, so any step that runs must accept that the
  // VPQ database is absent. T has one enum, one integer and one string field.
  auto makeModel = [](const char* version, const char* items, bool defaults) {
    auto model = zeb::ZEBEngineUtils::GetEngine("")->CreateModel(false);
    auto db = model->CreateDatabase("Business");
    auto info = db->CreateTable("DBInfo")->Schema();
    info->Fields().Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID");
    info->Fields().Add(zeb::TZEBFieldKind::fkNormalData, "Version",
                       zeb::TZEBDataType::dtShortString);
    auto schema = db->CreateTable("T")->Schema();
    schema->Fields().Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID");
    auto set = [&](const std::shared_ptr<zeb::IZEBFieldSchema>& field, const char* text) {
      auto props = field->Props();
      if (field->Kind() == zeb::TZEBFieldKind::fkEnum) props.EnumText = items;
      // The project's fields get no default of their own, so a value that appears in an empty
      // field can only have come from the template. The properties are a copy and take effect
      // through SetProps.
      props.HasDefault = defaults;
      props.DefaultText = defaults ? text : "";
      field->SetProps(props);
    };
    set(schema->Fields().Add(zeb::TZEBFieldKind::fkEnum, "E", zeb::TZEBDataType::dtInteger), "1");
    set(schema->Fields().Add(zeb::TZEBFieldKind::fkNormalData, "N", zeb::TZEBDataType::dtInteger),
        " 5 ");
    set(schema->Fields().Add(zeb::TZEBFieldKind::fkNormalData, "S",
                             zeb::TZEBDataType::dtShortString),
        "' x '");
    model->SetState(zeb::TZEBState::Ready);
    auto row = model->FindTable("Business", "DBInfo")->NewRecord();
    row->SetAsString("Version", version);
    model->FindTable("Business", "DBInfo")->Append(row);
    return model;
  };
  auto templ = makeModel("0.1.8", "A\nB\nC", true);
  // The same items in another order: C, A, B are 0, 1, 2 here, but A, B, C are 0, 1, 2 in the
  // template. A stored 0 means C and must become 2, while a stored 7 names no item and falls back
  // to 0.
  auto project = makeModel("0.1.7", "C\nA\nB", false);
  auto table = project->FindTable("Business", "T");
  const base::Variant null;
  for (auto [e, n, s] : {std::tuple{null, null, null},
                         {base::Variant(0), base::Variant(3), base::Variant("y")},
                         {base::Variant(1), null, null},
                         {base::Variant(7), null, null}}) {
    auto row = table->NewRecord();
    // Null entries are skipped, not written, so the field stays unset as in a row that never had a
    // value.
    if (!e.IsNull()) row->SetValue("E", e);
    if (!n.IsNull()) row->SetValue("N", n);
    if (!s.IsNull()) row->SetValue("S", s);
    table->Append(row);
  }
  orva::TORVAProjectFile container(Box / "none.KVT", false, true);
  container.Open(true);
  TVPQProjectUpgrader(templ, project, container).Upgrade();
  auto value = [&](int row, const char* field) { return table->Item(row)->GetAsString(field); };
  EXPECT_EQ(value(0, "E"), "1") << "null takes the default";
  EXPECT_EQ(value(0, "N"), "5");
  EXPECT_EQ(value(0, "S"), "x");
  EXPECT_EQ(value(1, "E"), "2") << "C moved from 0 to 2";
  EXPECT_EQ(value(1, "N"), "3");
  EXPECT_EQ(value(1, "S"), "y");
  EXPECT_EQ(value(2, "E"), "0") << "A moved from 1 to 0";
  EXPECT_EQ(value(3, "E"), "0") << "an item the template does not list: its first";
}

// A step that fails while armed, registered once for this process.
bool& StepFails() {
  // A function-local static returned by reference, so the test can arm the step although the
  // upgrader creates the step object itself.
  static bool fails = false;
  return fails;
}
class TFailingStep : public TVPQProjUpdateExecutor {
 public:
  using TVPQProjUpdateExecutor::TVPQProjUpdateExecutor;
  void Execute(zeb::IZEBModel&, zeb::IZEBModel&) override {
    if (StepFails()) throw base::Exception("步骤失败");
  }
};

TEST_F(ComparisonUpgrade, RefusalsLeaveTheFileUnchanged) {
  // The static initialiser registers the step once even if the test is repeated in the same
  // process. The registration outlives the test, so later upgrades run this step too and pass only
  // while it is disarmed.
  static const bool registered = [] {
    TVPQProjectUpgrader::RegisterExecutor(
        [](TVPQProjectUpgrader& upgrader, int version) {
          return std::make_unique<TFailingStep>(upgrader, version);
        },
        "0.1.9");
    return true;
  }();
  (void)registered;
  fs::create_directories(Box / "bk");
  SetBackupFolder(Box / "bk");

  const std::string newer = OlderKvt("New.KVT", "0.2.0");
  std::string before = mxt::test::ReadBytes(newer);
  // The reason is formatted first and then placed into the general failure message, so both layers
  // are checked.
  EXPECT_EQ(Refusal(newer),
            base::Format(kMsgUpgradeFailed,
                         {base::Format(kMsgNewerProject, {std::string("2.0.0.226")})}));
  EXPECT_EQ(mxt::test::ReadBytes(newer), before);

  const std::string failing = OlderKvt("Failing.KVT", "1.1");
  before = mxt::test::ReadBytes(failing);
  StepFails() = true;
  const std::string refusal = Refusal(failing);
  // Disarmed before any assertion. Refusal catches the exception, so this line is reached even
  // though the step threw.
  StepFails() = false;
  EXPECT_EQ(refusal, base::Format(kMsgUpgradeFailed, {std::string("步骤失败")}));
  EXPECT_EQ(mxt::test::ReadBytes(failing), before);

  // No backup, no upgrade: the open stops rather than going on with the old schema.
  orva::test::WriteAll(Box / "plain.txt", "x");
  // A folder below a regular file cannot be created, which forces the backup to fail. The file is
  // still at 1.1 because the failed attempt left it unchanged, and with the step disarmed the
  // backup is the only obstacle left.
  SetBackupFolder(Box / "plain.txt/bk");
  EXPECT_EQ(Refusal(failing), base::Format(kMsgUpgradeFailed, {std::string(kMsgBackupFailed)}));
  EXPECT_EQ(mxt::test::ReadBytes(failing), before);
}

// The generator's older comparison over its own pair, opened by the program: backed up,
// upgraded by the steps below its version and written back before the sides open.
TEST_F(ComparisonUpgrade, GeneratedOlderComparisonOpensUpgraded) {
  // The generator is looked for beside the running test binary, found through the Linux /proc
  // link, so the working directory does not matter.
  const fs::path generator = fs::read_symlink("/proc/self/exe").parent_path() / "samplegen";
  using TRows = std::vector<std::pair<std::string, std::string>>;
  struct TCase {
    const char* Version;
    // Below 0.1.2 ("11.15" reads as 1.1): stored results dropped, attachment references
    // moved.
    bool Early;
  };
  for (const TCase& c : {TCase{"1.1", true}, TCase{"11.15", true}, TCase{"1.3", false}}) {
    SCOPED_TRACE(c.Version);
    // Each version has its own output and backup folder, which keeps the count of exactly one
    // backup valid in every round.
    const std::string output = Box / (std::string("gen_") + c.Version);
    ASSERT_EQ(std::system((generator.string() + " --kvt-version " + c.Version + " " + output +
                           " >/dev/null")
                              .c_str()),
              0);
    const std::string file = output + "/Older.KVT";
    const std::string original = mxt::test::ReadBytes(file);
    const std::string backupFolder = output + "/bk";
    fs::create_directories(backupFolder);
    SetBackupFolder(backupFolder);

    auto project = OpenUpgrading(file);
    EXPECT_GT(project->GetFloorContainer()->Count(), 0) << "the sides opened";
    project->Close();

    const auto backups = FilesBelow(backupFolder);
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(mxt::test::ReadBytes(backups[0]), original);
    bool hasCompareQty = false;
    auto model = StoredModel(file, &hasCompareQty);
    // Version 1.3 is past the steps that drop stored results and move attachment references, so
    // its results stay here and its references remain in the remark rows below.
    EXPECT_EQ(hasCompareQty, !c.Early);
    EXPECT_EQ(model->FindTable("Business", "DBInfo")->Item(0)->GetAsString("Version"), "0.1.10");
    EXPECT_EQ(Rows(*model, "SumEntTypeRemark", "Key", "Value"),
              (TRows{{"Sum.Ent.Type.0", "汇总备注"}}));
    EXPECT_EQ(Rows(*model, "SumEntTypeMark", "Key", "Value"), (TRows{{"Sum.Ent.Type.0", "2"}}));
    if (c.Early) {
      // The row for Sum.Ent.Type.15 was in the table already; the references moved out of the
      // remarks follow it. With 1.3 nothing is moved and that row stands alone.
      EXPECT_EQ(Rows(*model, "EntTypeAttach", "AttachKey", "AttachValue"),
                (TRows{{"Sum.Ent.Type.15", "5"}, {"Sum.Ent.Type.0", "1,2"}, {"Wall.0", "3"}}));
      EXPECT_EQ(Rows(*model, "BillAttach", "AttachKey", "AttachValue"),
                (TRows{{"010402001001", "4"}}));
      EXPECT_EQ(Rows(*model, "EntTypeRemark", "RemarkKey", "AttachRemark"),
                (TRows{{"Sum.Ent.Type.0", ""}, {"Wall.0", ""}}));
      EXPECT_EQ(Rows(*model, "SumEntTypeAttach", "Key", "Value"),
                (TRows{{"Sum.Ent.Type.15", "5"}, {"Sum.Ent.Type.0", "1,2"}}));
    } else {
      EXPECT_EQ(Rows(*model, "EntTypeAttach", "AttachKey", "AttachValue"),
                (TRows{{"Sum.Ent.Type.15", "5"}}));
      EXPECT_EQ(Rows(*model, "EntTypeRemark", "RemarkKey", "AttachRemark"),
                (TRows{{"Sum.Ent.Type.0", "1,2"}, {"Wall.0", "3"}}));
    }
    // Values an older build left empty take the template's defaults.
    auto conditions = model->FindTable("Business", "ElementPropertyCompareCondition");
    auto last = conditions->Item(conditions->Count() - 1);
    // The null checks are needed beside the value checks: they tell a stored empty text or zero
    // from a field that was never filled.
    EXPECT_FALSE(last->IsNull("Description"));
    EXPECT_EQ(last->GetAsString("Description"), "");
    EXPECT_FALSE(last->IsNull("OrderNum"));
    EXPECT_EQ(last->GetAsInteger("OrderNum"), 0);
  }
}

}  // namespace
}  // namespace vpq::test
