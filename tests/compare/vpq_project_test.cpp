#include "compare/vpq_project.h"

#include "compare/sample_comparison.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "base/stream.h"
#include "base/zip_file.h"
#include "compare/compare_qty_store.h"
#include "compare/ext_command_log.h"
#include "compare/floor_relation_info.h"
#include "compare/parallel_floors.h"
#include "compare/shape_compare.h"
#include "compare/side_messages.h"
#include "edit/log/command_logger.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "framework/app_info.h"
#include "framework/framework_test_util.h"
#include "framework/project_file_mgr.h"
#include "framework/progress_bar.h"
#include "framework/project_file.h"
#include "framework/sys_model_manager.h"
#include "model/core/edo_container.h"
#include "model/elements/model_wiring.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/shape_factory.h"
#include "model/param/param_startup.h"
#include "platform/engine_loader.h"
#include "projects/calc_rule_db_info.h"
#include "projects/container_fixture.h"
#include "projects/takeoff_project.h"
#include "samplegen/sample_compare.h"
#include "samplegen/sample_container.h"
#include "ui/grids/record_grid_setting.h"

namespace vpq {
namespace {

namespace fs = std::filesystem;
using mxt::test::SampleOutput;

class VPQProject : public test::TSampleComparison {
 protected:
  std::string Refusal(const std::string& file) {
    try {
      Open(file);
      return "";
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  static void SetVersion(zeb::IZEBModel& model, const char* data, const char* product) {
    model.FindTable("Business", "ProjInfo")->Item(0)->SetAsString("LastWriteDBVersion", data);
    auto help = model.FindTable("Business", "HelpInfo");
    help->Item(help->Count() - 1)->SetAsString("SoftwareVersion", product);
  }
};

TEST_F(VPQProject, SampleComparisonOpensWithBothSidesBasePointsAndBackups) {
  const std::string a = Side("A.MXT9", "A"), b = Side("B.MXT9", "B");
  {
    // Base points are the user's: set through the comparison and saved with it.
    auto first = Open(Kvt("S.KVT", a, b));
    EXPECT_EQ(first->GetOriginOffset().X, 0);
    first->SetOriginB({1500, -250});
    first->Save();
    first->Close();
  }
  mxt::MXT2008Project::ImmediateDrawing() = true;
  mxt::MXT2008Project::UseGroupedFloorRendering() = true;
  auto project = Open(Box / "S.KVT");
  EXPECT_FALSE(mxt::MXT2008Project::ImmediateDrawing());          // views draw from display lists
  EXPECT_FALSE(mxt::MXT2008Project::UseGroupedFloorRendering());  // each element its own
  ASSERT_NE(project->GetProjectA(), nullptr);
  ASSERT_NE(project->GetProjectB(), nullptr);
  EXPECT_TRUE(project->GetProjectA()->HasCalcResults());
  EXPECT_GT(project->GetProjectB()->GetModel()->FindTable("Business", "Element")->Count(), 10);
  EXPECT_EQ(project->GetOriginOffset().X, 1500);
  EXPECT_EQ(project->GetOriginOffset().Y, -250);
  EXPECT_EQ(project->PathA(), a);
  for (const char* backup : {kBackupA, kBackupB})
    EXPECT_TRUE(base::FileExists(project->GetWorkDir() + backup)) << backup;
  EXPECT_EQ(mxt::test::ReadBytes(project->GetWorkDir() + kBackupA), mxt::test::ReadBytes(a));
  ASSERT_NE(project->GetBackupB()->GetModel(), nullptr);
  EXPECT_NE(project->GetCompareQtyManager(), nullptr);
  EXPECT_EQ(project->GetAllowedVersion().LastWriteDBVersion, "9.144");
  EXPECT_NE(project->GetStoredTime(true), 0);
  EXPECT_EQ(project->GetAttachFolder(), Box / "S");
  // The sample books bill and norm rules on both sides: a norm rule database each.
  EXPECT_NE(project->GetNormCalcRuleDBA().Database, nullptr);
  EXPECT_NE(project->GetNormCalcRuleDBB().Database, nullptr);
  EXPECT_TRUE(Dialogs->Texts().empty());
  // A temporary container of a new comparison opens the same way.
  fs::copy_file(Box / "S.KVT", Box / "x.tmp");
  EXPECT_EQ(Refusal(Box / "x.tmp"), "");
}

// Each side is unpacked once, its quantity files into memory rather than files: its backup
// copy in the comparison stays packed until a member of it is read, and then only that member
// (with the quantity files, all of them).
TEST_F(VPQProject, SidesAreUnpackedOnceAndBackupsOnDemand) {
  auto project = Open(Kvt("S.KVT", Side("A.MXT9", "A"), Side("B.MXT9", "B")));
  const auto count = [](const std::string& name) {
    int found = 0;
    for (const auto& entry : fs::recursive_directory_iterator(base::GetTempPath()))
      found += entry.path().filename() == name;
    return found;
  };
  EXPECT_EQ(count("ProjData_ 0.Qty"), 0);
  for (auto* side : {project->GetProjectA(), project->GetProjectB()}) {
    EXPECT_NE(side->GetFileMgr()->MemberImage("ProjData_ 0.Qty"), nullptr);
    EXPECT_NE(side->GetFileMgr()->MemberImage("ProjData_ 7.Qty"), nullptr);
  }
  EXPECT_EQ(count("PCWIntf.ZEB"), 2);
  ASSERT_NE(project->GetBackupA()->GetModel(), nullptr);
  project->GetBackupA()->GetQtyManager();
  EXPECT_EQ(count("ProjData_ 0.Qty"), 1);
  EXPECT_EQ(count("ProjData_ 7.Qty"), 1);
  EXPECT_EQ(count("PCWIntf.ZEB"), 2);
}

// Report floors read a backup's floor table alone, the rows a whole load gives; a backup
// without its floor table, or with a damaged model, is refused naming what is wrong, both
// on its own and through the report floors.
TEST_F(VPQProject, BackupFloorsComeFromTheFloorTableAloneOrTheBackupIsRefused) {
  const std::string a = Side("A.MXT9", "A"), b = Side("B.MXT9", "B");
  auto project = Open(Kvt("S.KVT", a, b));
  auto floors = project->GetBackupA()->GetFloorModel();
  EXPECT_EQ(floors->FindTable("Business", "Element")->Count(), 0);  // never read
  auto whole = project->GetBackupA()->GetModel();
  auto floorTable = floors->FindTable("Business", "Floor");
  auto wholeTable = whole->FindTable("Business", "Floor");
  ASSERT_GT(wholeTable->Count(), 1);
  ASSERT_EQ(floorTable->Count(), wholeTable->Count());
  for (int i = 0; i < wholeTable->Count(); ++i) {
    EXPECT_EQ(floorTable->Item(i)->ID(), wholeTable->Item(i)->ID());
    EXPECT_EQ(floorTable->Item(i)->GetAsString("Code"), wholeTable->Item(i)->GetAsString("Code"));
  }

  // Side A's container with its model file cut to `keep` bytes.
  const auto cutModel = [&](const std::string& name, std::size_t keep) {
    const fs::path folder = Box / ("cut_" + name);
    fs::copy(SampleOutput().ContainerFile("A").parent_path() / "A", folder);
    const std::string model = (folder / orva::kProjDataFile).string();
    const std::string bytes = mxt::test::ReadBytes(model);
    base::AtomicWriteFile(model, bytes.substr(0, std::min(keep, bytes.size() / 2)));
    samplegen::PackTakeoffContainer(folder.string(), Box / name);
    return Box / name;
  };
  struct TCase {
    const char* Name;
    std::string Backup;
    std::string Expected;
  };
  const TCase cases[] = {
      {"no floor table", Side("NoFloor.MXT9", "A", DropTable("Business", "Floor")),
       base::Format(kMsgBackupTableMissing, {kBackupA, "Business.Floor"})},
      {"model cut short", cutModel("Cut.MXT9", std::string::npos), "已损坏或不完整"},
      {"model cut inside the header", cutModel("Head.MXT9", 20), "已损坏或不完整"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::copy_file(c.Backup, project->GetWorkDir() + kBackupA, fs::copy_options::overwrite_existing);
    project->FreeBackups();
    const auto refusal = [](const std::function<void()>& call) {
      try {
        call();
      } catch (const std::exception& error) {
        return std::string(error.what());
      }
      return std::string("(no refusal)");
    };
    EXPECT_NE(refusal([&] { project->GetBackupA()->GetFloorModel(); }).find(c.Expected),
              std::string::npos)
        << refusal([&] { project->GetBackupA()->GetFloorModel(); });
    project->FreeBackups();
    EXPECT_NE(refusal([&] { TORVAPQRVFloorRelationInfoManager floors(*project); }).find(c.Expected),
              std::string::npos);
  }
}

// A backup holding its side's model file byte for byte gives the floors the side's open read
// (the rows a parse of the backup gives); one that does not, its own: a side changed after
// the comparison saved its backups leaves the report floors with the backup's floors.
TEST_F(VPQProject, BackupFloorsComeFromTheSideOnlyForTheSameModelFile) {
  const std::string a = Side("A.MXT9", "A"), b = Side("B.MXT9", "B");
  auto project = Open(Kvt("S.KVT", a, b));
  const TVPQFloorRows taken = project->GetBackupA()->GetFloorRows();
  project->FreeBackups();
  const TVPQFloorRows parsed = project->GetBackupA()->GetFloorRows();
  ASSERT_GT(parsed.size(), 1u);
  EXPECT_EQ(taken, parsed);
  project->Save();
  project->Close();

  Side("A.MXT9", "A", [](zeb::IZEBModel& model) {
    auto floors = model.FindTable("Business", "Floor");
    for (int i = 0; i < floors->Count(); ++i)
      floors->Item(i)->SetAsString("Code", floors->Item(i)->GetAsString("Code") + "9");
  });
  project = Open(Box / "S.KVT");
  const auto side = project->GetProjectA()->GetModel()->FindTable("Business", "Floor");
  ASSERT_EQ(side->Item(0)->GetAsString("Code"), parsed.front().second + "9");
  EXPECT_EQ(project->GetBackupA()->GetFloorRows(), parsed);
}

// Sides whose model files are large enough to have their backups copied, opened and compared
// on threads beside the sides' opens: the same backups and floors as when the backups follow
// the sides one after the other, at one thread and at eight. A side refused while its backups
// are under way is what the open names, as the sides open first.
TEST_F(VPQProject, BackupsBesideTheSidesGiveWhatTheyGiveAfterThem) {
  const auto pad = [](const TModelEdit& then) {
    return [then](zeb::IZEBModel& model) {
      model.SetState(zeb::TZEBState::Design);
      auto& fields = model.DatabaseByName("Business")->CreateTable("Padding")->Schema()->Fields();
      fields.Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID");
      fields.Add(zeb::TZEBFieldKind::fkNormalData, "Bytes", zeb::TZEBDataType::dtBlob);
      model.SetState(zeb::TZEBState::Ready);
      std::mt19937 random(7);
      std::string bytes(std::size_t{600} << 10, '\0');
      for (char& c : bytes) c = static_cast<char>(random());
      auto table = model.FindTable("Business", "Padding");
      auto row = table->NewRecord();
      row->SetValue("Bytes", base::Variant::FromBytes(bytes));
      table->Append(row);
      if (then) then(model);
    };
  };
  const std::string a = Side("A.MXT9", "A", pad({})), b = Side("B.MXT9", "B", pad({}));
  const std::string junkA = Side("JunkA.MXT9", "A", pad(FirstShape([](zeb::IZEBRecord& row) {
                                   row.SetValue("GeoData", base::Variant::FromBytes("junk"));
                                 })));
  for (const int threads : {1, 8}) {
    SetRunThreadCount(threads);
    const std::string name = std::to_string(threads) + ".KVT";
    auto project = Open(Kvt("S" + name, a, b));
    EXPECT_EQ(mxt::test::ReadBytes(project->GetWorkDir() + kBackupA), mxt::test::ReadBytes(a));
    EXPECT_EQ(mxt::test::ReadBytes(project->GetWorkDir() + kBackupB), mxt::test::ReadBytes(b));
    const TVPQFloorRows taken = project->GetBackupB()->GetFloorRows();
    project->FreeBackups();
    ASSERT_GT(taken.size(), 1u);
    EXPECT_EQ(taken, project->GetBackupB()->GetFloorRows()) << threads;
    project->Close();

    const std::string refusal = Refusal(Kvt("Junk" + name, junkA, b));
    EXPECT_NE(refusal.find("构件数据已损坏（图元"), std::string::npos) << refusal;
  }
  SetRunThreadCount(kDefaultRunThreadCount);
}

// Crafted files through the open: a side with a bomb member and a comparison naming a
// member twice are refused with their reason; a stranger entry in the comparison is left
// packed and is not saved back.
TEST_F(VPQProject, CraftedContainersAreRefusedOrCleaned) {
  const std::string a = Side("A.MXT9", "A"), b = Side("B.MXT9", "B");
  const auto rewrite = [](const std::string& from, const std::string& to, const std::string& name,
                          std::string bytes) {
    base::TZipFile zip;
    zip.Open(from);
    zip.AddBuffer(name, std::move(bytes));
    zip.SaveAs(to);
  };
  const std::string bomb = Box / "Bomb.MXT9";
  rewrite(a, bomb, "ProjV.Log", std::string(16u << 20, '\0'));
  EXPECT_EQ(Refusal(Kvt("Bomb.KVT", bomb, b))
                .find(base::Format(kSideAFile, {bomb}) + "文件格式错误：成员[ProjV.Log]由"),
            0u);

  const std::string kvt = Kvt("S.KVT", a, b);
  rewrite(kvt, Box / "Twice.KVT", "ProjData.ZEX", mxt::test::ReadBytes(kvt));
  std::string twice = mxt::test::ReadBytes(Box / "Twice.KVT");
  for (auto at = twice.find("ProjData.ZEX"); at != std::string::npos;
       at = twice.find("ProjData.ZEX", at))
    twice[at + 11] = 'B';
  base::AtomicWriteFile(Box / "Twice.KVT", twice);
  EXPECT_NE(Refusal(Box / "Twice.KVT").find("成员[ProjData.ZEB]出现了不止一次"), std::string::npos);

  rewrite(kvt, Box / "Junk.KVT", "junk.bin", std::string(100000, 'j'));
  {
    auto project = Open(Box / "Junk.KVT");
    EXPECT_FALSE(base::FileExists(project->GetWorkDir() + "junk.bin"));
    project->Save();
    project->Close();
  }
  base::TZipFile saved;
  saved.Open(Box / "Junk.KVT");
  EXPECT_EQ(saved.IndexOf("junk.bin"), -1);
  EXPECT_GE(saved.IndexOf(kBackupA), 0);

  // A comparison whose result store has one byte of its roots changed: refused (it once
  // crashed while closing), naming the store.
  std::string store;
  {
    const std::string fresh = Box / "fresh.Qty";
    TVPQCompareQtyManager empty;
    empty.Open(fresh);
    empty.Close();
    store = mxt::test::ReadBytes(fresh);
  }
  store[20 + 13] = static_cast<char>(0x80);  // the second table's tree root becomes 0x8000
  base::TZipFile from, damaged;
  from.Open(kvt);
  for (int i = 0; i < from.Count(); ++i) {
    const std::string name = from.Entry(i).Name();
    if (name != kCompareQtyFile) damaged.AddBuffer(name, from.ReadEntry(name));
  }
  damaged.AddBuffer(kCompareQtyFile, store);
  damaged.SaveAs(Box / "Damaged.KVT");
  const std::string refusal = Refusal(Box / "Damaged.KVT");
  EXPECT_NE(refusal.find(base::Format(kMsgCompareQtyDamaged, {kCompareQtyFile, "页不存在"})),
            std::string::npos)
      << refusal;
}

TEST_F(VPQProject, ModulesReachTheProjectTheShellHolds) {
  const std::string file = Kvt("S.KVT", Side("A.MXT9", "A"), Side("B.MXT9", "B"));
  std::shared_ptr<orva::IORVABaseProject> held =
      orva::ORVAProjectClass<TVPQProject>()(file, nullptr, true, true);
  auto project = std::dynamic_pointer_cast<IVPQProject>(held);
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(dynamic_cast<orva::IORVABaseProject*>(project->GetImplementation()), held.get());
  // Made once, on first use.
  EXPECT_EQ(&project->GetEntTypeCanCompareDict(), &project->GetEntTypeCanCompareDict());
  EXPECT_EQ(&project->GetCellTextStrategy(), &project->GetCellTextStrategy());
  EXPECT_EQ(project->GetImplementation()->GetBusinessTables(),
            project->GetProjectA()->GetModel()->DatabaseByName("Business"));
  // Base points are stored as the project's settings and read back by a reopen.
  project->SetOriginB({-300, 450.5});
  project->SetIsDoFloorMatch(true);
  held->Save();
  held->Close();
  project = std::dynamic_pointer_cast<IVPQProject>(Open(file));
  EXPECT_EQ(project->GetOriginOffset().X, -300);
  EXPECT_EQ(project->GetOriginOffset().Y, 450.5);
  EXPECT_TRUE(project->GetIsDoFloorMatch());
}

TEST_F(VPQProject, ComparisonAndSideChangesShareOneHistory) {
  auto project = Open(Kvt("S.KVT", Side("A.MXT9", "A"), Side("B.MXT9", "B")));
  auto log = std::dynamic_pointer_cast<TVPQExtCommangLog>(project->GetCommandLog());
  ASSERT_TRUE(log);
  auto describe = [](zeb::IZEBModel& model) -> std::shared_ptr<zeb::IZEBRecord> {
    return model.FindTable("Business", "ProjInfo")->Item(0);
  };
  auto modelA = project->GetProjectA()->GetModel();
  const std::string nameA = describe(*modelA)->GetAsString("Description");
  {
    // The side is read-only but for a user's explicit edit.
    TVPQSideEditScope edit(modelA);
    describe(*modelA)->SetAsString("Description", "A'");
  }
  LogToProject(kSourceA, *project, "改名", "");
  const std::string name = describe(*project->GetModel())->GetAsString("Description");
  describe(*project->GetModel())->SetAsString("Description", "S'");
  project->LogCommand("改名", "");
  EXPECT_EQ(log->Sources(), (std::vector<int>{kSourceA, kSourceCompare}));
  EXPECT_TRUE(project->IsModified());

  std::vector<std::string> captions;
  log->GetUndoList(5, captions);
  EXPECT_EQ(captions, (std::vector<std::string>{"改名", "审核:改名"}));
  log->Undo();
  EXPECT_EQ(describe(*project->GetModel())->GetAsString("Description"), name);
  EXPECT_EQ(describe(*modelA)->GetAsString("Description"), "A'");
  log->Undo();
  EXPECT_EQ(describe(*modelA)->GetAsString("Description"), nameA);

  // Closing gives the side models' logs back.
  log.reset();
  project->Close();
  EXPECT_FALSE(mxt::CommandLogger().IsRegistered(modelA.get()));
}

TEST_F(VPQProject, SidesLogIntoTheLoggersLogOfTheirModel) {
  mxt::MXTCommandLogger::InstallWiringLogSource();
  auto project = Open(Kvt("S.KVT", Side("A.MXT9", "A"), Side("B.MXT9", "B")));
  std::vector<const zeb::IZEBModel*> models;
  for (auto* side : {project->GetProjectA(), project->GetProjectB()}) {
    auto model = side->GetModel();
    models.push_back(model.get());
    const zeb::IZEBCommandLog* log = mxt::CommandLogger().GetCommandLog(model).get();
    EXPECT_EQ(side->GetCommandLog().get(), log);
    // Element edits reach the same log.
    ASSERT_TRUE(mxt::TMXTModelWiring::Of(model.get()));
    EXPECT_EQ(mxt::TMXTModelWiring::Of(model.get())->GetCommandLog().get(), log);
  }
  project->Close();
  for (const auto* model : models) EXPECT_FALSE(mxt::CommandLogger().IsRegistered(model));
  mxt::TMXTModelWiring::SetLogSource(nullptr);
}

TEST_F(VPQProject, FloorPairsAreMatchedSavedAndReadBackAndConditionsAnswer) {
  const std::string file = Kvt("S.KVT", Side("A.MXT9", "A"), Side("B.MXT9", "B"));
  auto pairsOf = [](const TVPQProject& project) {
    std::vector<std::string> pairs;
    auto* floors = project.GetFloorContainer();
    for (int i = 0; i < floors->Count(); ++i) {
      auto item = floors->GetItem(i);
      pairs.push_back(item->GetDescription() + "|" + item->FloorIdsA().front() + "|" +
                      item->FloorIdsB().front());
      EXPECT_EQ(item->FloorIdsA().size(), 1u);
      EXPECT_EQ(item->FloorIdsB().size(), 1u);
    }
    return pairs;
  };
  auto project = Open(file);
  // The sample's relation table is empty: every floor is paired with B's floor of its code.
  ASSERT_NE(project->GetFloorContainer(), nullptr);
  const auto pairs = pairsOf(*project);
  EXPECT_GT(pairs.size(), 1u);
  EXPECT_TRUE(project->GetFloorContainer()->AllFloorsPaired());
  EXPECT_TRUE(project->GetFloorContainer()->FloorsUnchanged());
  EXPECT_EQ(project->GetModel()->FindTable("Business", "FloorRelation")->Count(),
            static_cast<int>(pairs.size()));

  // The conditions answer what the comparison's rows say.
  auto conditions = project->GetCompareConditions();
  ASSERT_NE(conditions, nullptr);
  auto rows = project->GetModel()->FindTable("Business", "ElementPropertyCompareCondition");
  ASSERT_GT(rows->Count(), 0);
  // A section's text follows its section type's row (a parametric stair has none).
  std::map<std::string, bool> sectionTypes;
  for (int i = 0; i < rows->Count(); ++i)
    if (rows->Item(i)->GetAsString("Code") == "SectionTypeID")
      sectionTypes[rows->Item(i)->GetAsString("ElementTypeID")] =
          rows->Item(i)->GetAsBoolean("NeedCompare");
  for (int i = 0; i < rows->Count(); ++i) {
    auto row = rows->Item(i);
    const std::string type = row->GetAsString("ElementTypeID");
    const bool expected = row->GetAsString("Code") != "SectionInfo"
                              ? row->GetAsBoolean("NeedCompare")
                              : sectionTypes.count(type) && sectionTypes.at(type);
    EXPECT_EQ(conditions->NeedCompareProperty(std::stoi(type), row->GetAsString("Code")), expected)
        << type << " " << row->GetAsString("Code");
  }
  EXPECT_FALSE(conditions->NeedCompareProperty(-7, "NoSuchProperty"));

  // The stored rows are what a reopen reads: a pair renamed as the floor matching does it
  // (the relation rewritten, then the pairs read again) keeps its new name through a save.
  auto relation = project->GetModel()->FindTable("Business", "FloorRelation");
  const std::string renamed = relation->Item(0)->GetAsString("Description");
  relation->Item(0)->SetAsString("Description", "Renamed pair");
  project->GetModel()->TakePendingCommand();
  project->GetFloorContainer()->Refresh();
  auto expected = pairs;
  for (auto& pair : expected)
    if (pair.rfind(renamed + "|", 0) == 0) pair.replace(0, renamed.size(), "Renamed pair");
  project->Save();
  project->Close();
  project = Open(file);
  EXPECT_EQ(pairsOf(*project), expected);
  EXPECT_EQ(project->GetModel()->FindTable("Business", "FloorRelation")->Count(),
            static_cast<int>(pairs.size()));
}

TEST_F(VPQProject, OpenBuildsLayoutsPerTypeAndFillsMissingConditionsFromThem) {
  const std::string file =
      EditedKvt("New.KVT", Side("A.MXT9", "A"), Side("B.MXT9", "B"), [](zeb::IZEBModel& model) {
        model.FindTable("Business", "ElementPropertyCompareCondition")->DeleteAll();
      });
  auto project = Open(file);
  // A full and a compact layout for every type code of the takeoff model.
  auto types = project->GetProjectA()->GetModel()->FindTable("Business", "ElementTypeDict");
  ASSERT_GT(types->Count(), 0);
  for (int i = 0; i < types->Count(); ++i) {
    const std::string code = types->Item(i)->GetAsString("Code");
    auto* full = project->GetReadOnlyGridSetting(code);
    auto* compact = project->GetGridSetting(code);
    ASSERT_NE(full, nullptr) << code;
    ASSERT_NE(compact, nullptr) << code;
    EXPECT_EQ(full->GetColCount(), 3) << code;
    EXPECT_EQ(compact->GetColCount(), 2) << code;
    EXPECT_EQ(full->GetRowCount(), compact->GetRowCount()) << code;
  }
  EXPECT_EQ(project->GetGridSetting("NoSuchType"), nullptr);
  // The emptied condition table is filled from the compact layouts: a row per property row.
  auto rows = project->GetModel()->FindTable("Business", "ElementPropertyCompareCondition");
  ASSERT_GT(rows->Count(), 0);
  std::set<std::string> codes;
  for (int i = 0; i < rows->Count(); ++i) codes.insert(rows->Item(i)->GetAsString("Code"));
  auto* wall = project->GetGridSetting("Wall");
  ASSERT_NE(wall, nullptr);
  ASSERT_GT(wall->GetRowCount(), 3);
  EXPECT_EQ(wall->GetCellSetting(1, 1)->GetEditFieldName(), "Description");
  // "Remark" closes the sheet where the element table has that field (the sample's has not):
  // no row names a field the table lacks.
  const bool hasRemark = project->GetProjectA()
                             ->GetModel()
                             ->FindTable("Business", "Element")
                             ->Schema()
                             ->Fields()
                             .Find("Remark") != nullptr;
  EXPECT_EQ(wall->GetCellSetting(1, wall->GetRowCount() - 1)->GetEditFieldName() == "Remark",
            hasRemark);
  for (int r = 1; r < wall->GetRowCount(); ++r) {
    // The sample's fields carry their captions, which name the condition rows.
    if (wall->GetCellSetting(1, r)->GetEditFieldName() == "Len") {
      EXPECT_EQ(wall->GetCellSetting(0, r)->GetDisplayExpr(), "长度");
      EXPECT_EQ(wall->GetCellSetting(1, r)->GetDisplayExpr(), "=Len");
    }
    std::string name = wall->GetCellSetting(1, r)->GetEditFieldName();
    if (!std::isalpha(static_cast<unsigned char>(name.front()))) name.erase(0, 1);
    EXPECT_TRUE(codes.count(name)) << name;
  }
}

TEST_F(VPQProject, RefusalsGiveTheirTexts) {
  const std::string a = Side("A.MXT9", "A"), b = Side("B.MXT9", "B");
  const std::string noQtyB = Side("NoQtyB.MXT9", "B", {}, false);
  const std::string noQtyA = Side("NoQtyA.MXT9", "A", {}, false);
  const std::string otherBuild =
      Side("Build.MXT9", "B", [](zeb::IZEBModel& m) { SetVersion(m, "9.144", "9.1.0.3101"); });
  const std::string otherRules = Side("Rules.MXT9", "B", [](zeb::IZEBModel& m) {
    m.FindTable("Business", "ProjInfo")->Item(0)->SetAsInteger("NormCalcRule", 13);
  });
  fs::copy_file(a, Box / "A.zip");
  const std::string missA = Box / "gone/A.MXT9", missB = Box / "gone/B.MXT9";
  const std::string version = base::Format(kMsgBuildsDiffer, {"9.1.0.3100", "9.1.0.3101"});
  struct Case {
    std::string File;
    std::string Expected;
  };
  const Case cases[] = {
      {Box / "x.zip", kMsgNotKVT},
      {Kvt("1.KVT", missA, missB), base::Format(kMsgBothMissing, {missA, missB})},
      {Kvt("2.KVT", missA, b), base::Format(kMsgAMissing, {missA})},
      {Kvt("3.KVT", a, missB), base::Format(kMsgBMissing, {missB})},
      {Kvt("4.KVT", Box / "A.zip", b), base::Format(kMsgNotMXT9, {".MXT9"})},
      {Kvt("5.KVT", a, noQtyB), kMsgNoResultsB},
      {Kvt("6.KVT", noQtyA, b), kMsgNoResultsA},
      {Kvt("7.KVT", noQtyA, noQtyB), kMsgNoResultsBoth},
      {Kvt("8.KVT", a, otherRules), kMsgRulesDiffer},
      // Version and results: the empty rules part leaves two line breaks inside.
      {Kvt("9.KVT", noQtyA, otherBuild), version + "\r\n\r\n" + kMsgNoResultsA},
  };
  fs::copy_file(Box / "1.KVT", Box / "x.zip");
  for (const Case& c : cases) EXPECT_EQ(Refusal(c.File), c.Expected) << c.File;
}

// Every refusal names what is wrong: a damaged side gives its cause after the side's own
// refusal, a comparison without its paths says so, and a name that is no file says what it is.
TEST_F(VPQProject, RefusalsNameWhatIsWrong) {
  const std::string a = Side("A.MXT9", "A"), b = Side("B.MXT9", "B");
  for (const TCrafted& c : CraftedComparisons(a, b)) {
    const std::string refusal = Refusal(c.File);
    if (c.SideA) {
      const std::string side = Box / (c.Name + ".MXT9");
      const std::string prefix = base::Format(mxt::kMsgOpenProjectFailed, {side});
      EXPECT_EQ(refusal.rfind(prefix + "\r\n", 0), 0u) << refusal;
      EXPECT_NE(refusal.find(c.Cause, prefix.size()), std::string::npos)
          << c.Name << ": " << refusal;
    } else {
      EXPECT_EQ(refusal, c.Cause) << c.Name;
    }
  }

  fs::create_directories(Box / "Folder.KVT");
  fs::create_symlink(Box / "L2.KVT", Box / "L1.KVT");
  fs::create_symlink(Box / "L1.KVT", Box / "L2.KVT");
  struct Case {
    std::string File;
    std::string Expected;
  };
  const Case cases[] = {
      {Kvt("NoPaths.KVT", "", ""),
       base::Format(kMsgBothMissing, {kMsgPathNotRecorded, kMsgPathNotRecorded})},
      {Kvt("NoPathA.KVT", "", b), base::Format(kMsgAMissing, {kMsgPathNotRecorded})},
      {Box / "Folder.KVT", "[" + Box / "Folder.KVT" + "]是文件夹，不是工程文件"},
      {Box / "L1.KVT", "[" + Box / "L1.KVT" + "]是循环的符号链接，找不到工程文件"},
  };
  for (const Case& c : cases) EXPECT_EQ(Refusal(c.File), c.Expected) << c.File;
}

TEST_F(VPQProject, EmptyAllowedVersionIsRefused) {
  const std::string a = Side("A.MXT9", "A"), b = Side("B.MXT9", "B");
  const std::string kvt = Kvt("S.KVT", a, b);
  const std::string templ = TemplateFile();
  auto engine = zeb::ZEBEngineUtils::GetEngine("");
  auto model = engine->CreateModel(false);
  engine->GetLoader()->Load(templ, *model);
  model->SetState(zeb::TZEBState::Ready);
  model->FindTable("Business", "DBInfo")->Item(0)->SetAsString("MXTVersion", "");
  model->TakePendingCommand();
  engine->GetSaver()->Save(templ, *model);
  EXPECT_EQ(Refusal(kvt), kMsgNoAllowedVersion);
}

TEST_F(VPQProject, SourceChangesAreFoundAndTheChangedSideReopened) {
  const std::string a = Side("A.MXT9", "A"), b = Side("B.MXT9", "B");
  auto project = Open(Kvt("S.KVT", a, b));
  std::vector<int> notices;
  TVPQProject::SetNotifyHook([&](int notice) { notices.push_back(notice); });
  struct TUnhook {
    ~TUnhook() { TVPQProject::SetNotifyHook(nullptr); }
  } unhook;
  const std::vector<int> reloaded{kNoticeBeforeReload, kNoticeReopened, kNoticeFloorsChecked};
  EXPECT_EQ(project->CheckSourceChanges(), scNone);
  project->RefreshSources(scNone);
  EXPECT_TRUE(notices.empty());
  struct Case {
    bool TouchA, TouchB;
    TVPQSourceChange Kind;
  };
  int step = 0;
  for (const Case& c : {Case{true, false, scA}, Case{false, true, scB}, Case{true, true, scBoth}}) {
    ++step;
    if (c.TouchA) Touch(a, 60);
    if (c.TouchB) Touch(b, 60);
    EXPECT_EQ(project->CheckSourceChanges(), c.Kind) << step;
    // A reopened side has a new work folder.
    const std::string oldA = project->GetProjectA()->GetWorkDir();
    const std::string oldB = project->GetProjectB()->GetWorkDir();
    notices.clear();
    project->RefreshSources(c.Kind);
    EXPECT_EQ(notices, reloaded) << step;
    // The current business tables follow side A.
    ASSERT_NE(project->GetBusinessTables(), nullptr);
    EXPECT_EQ(project->GetBusinessTables()->Model(), project->GetProjectA()->GetModel()) << step;
    EXPECT_EQ(project->GetProjectA()->GetWorkDir() != oldA, c.TouchA) << step;
    EXPECT_EQ(project->GetProjectB()->GetWorkDir() != oldB, c.TouchB) << step;
    EXPECT_EQ(project->CheckSourceChanges(), scNone) << step;
  }

  // A changed side whose build reads its quantities from a file its members lack is refused
  // by name, as at the open; the sides stay as they were.
  const std::string oneFile = Side("OneFile.MXT9", "B", [](zeb::IZEBModel& m) {
    auto help = m.FindTable("Business", "HelpInfo");
    help->Item(help->Count() - 1)->SetAsString("SoftwareVersion", "9.1.0.1700");
  });
  const std::string workB = project->GetProjectB()->GetWorkDir();
  fs::copy_file(oneFile, b, fs::copy_options::overwrite_existing);
  Touch(b, 300);
  ASSERT_EQ(project->CheckSourceChanges(), scB);
  notices.clear();
  try {
    project->RefreshSources(scB);
    ADD_FAILURE() << "refreshed";
  } catch (const std::exception& e) {
    const std::string expected = base::Format(
        kMsgQtyUnreadable,
        {kSideNameB, b, "工程量文件“ProjData.Qty”不存在（软件版本9.1.0.1700的工程应有此文件）"});
    EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
  }
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(project->GetProjectB()->GetWorkDir(), workB);

  // A side that passes the checks but cannot be opened: the stored times stay.
  const std::string old = Side("Old.MXT9", "B", [](zeb::IZEBModel& m) {
    m.FindTable("Business", "ProjInfo")->Item(0)->SetAsString("LastWriteDBVersion", "9.100");
  });
  const base::TDateTime storedB = project->GetStoredTime(false);
  fs::copy_file(old, b, fs::copy_options::overwrite_existing);
  Touch(b, 600);
  ASSERT_EQ(project->CheckSourceChanges(), scB);
  notices.clear();
  try {
    project->RefreshSources(scB);
    ADD_FAILURE() << "refreshed";
  } catch (const std::exception& e) {
    // Why the side did not open comes first, then the advice.
    const std::string said = e.what();
    const std::string advice = std::string("\r\n") + kMsgRefreshFailed;
    ASSERT_GT(said.size(), advice.size()) << said;
    EXPECT_EQ(said.substr(said.size() - advice.size()), advice) << said;
  }
  // The modules hear of the floors also after a failed reopen.
  EXPECT_EQ(notices, (std::vector<int>{kNoticeBeforeReload, kNoticeFloorsChecked}));
  // The side that could not be reopened is gone: asking for its quantities says so.
  EXPECT_EQ(project->GetProjectB(), nullptr);
  try {
    project->GetQtyManagerB();
    ADD_FAILURE() << "quantities of a closed side";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), kMsgRefreshFailed);
  }
  EXPECT_EQ(project->GetStoredTime(false), storedB);
  EXPECT_EQ(project->CheckSourceChanges(), scB);
  // A file that cannot be read counts as unchanged.
  ::chmod(a.c_str(), 0);
  if (::access(a.c_str(), R_OK) != 0) {
    EXPECT_EQ(project->CheckSourceChanges(), scB);
  }
  ::chmod(a.c_str(), 0644);
}

// Counts and texts as the status bar would show them.
class TProjectProgress : public orva::IORVAProgressBarIntf {
 public:
  bool IsRunning() const override { return Max >= 0; }
  void Start(int max) override { Max = max; }
  void End() override { Max = -1; }
  void SetPosition(int position) override { Position = position; }
  void Step() override { ++Position; }
  void ShowText(const std::string& text) override { Texts.push_back(text); }
  int Max = -1;
  int Position = 0;
  std::vector<std::string> Texts;
};

// Every element of a container by its id: its shape stream.
std::map<std::int32_t, std::string> ShapeDigest(mxt::TMXTEDOContainer& container) {
  std::map<std::int32_t, std::string> digest;
  auto it = container.CreateIteratorAll();
  for (it->First(); !it->Eof(); it->Next())
    if (auto* edo = it->Current()) {
      base::TMemoryStream stream;
      edo->SaveShapeToStream(stream);
      digest[edo->GetEDOID()] = stream.ToString();
    }
  return digest;
}

std::map<std::int32_t, mxt::TMXTBox3d> Boxes(mxt::TMXTEDOContainer& container) {
  std::map<std::int32_t, mxt::TMXTBox3d> boxes;
  auto it = container.CreateIteratorAll();
  for (it->First(); !it->Eof(); it->Next())
    if (auto* edo = it->Current()) boxes[edo->GetEDOID()] = edo->GetBox();
  return boxes;
}

TEST_F(VPQProject, SideAMovesOntoTheBasePointOfBAndBack) {
  // The element classes of the program: walls carry their doors and windows.
  mxt::MXTElementModelStartup::TScope elementModel;
  mxt::MXTParamModelStartup::TScope paramModel;
  fs::copy_file(SampleOutput().ContainerFile("A").parent_path() / "Sample.KVT", Box / "S.KVT");
  auto opened = orva::ORVAProjectClass<TVPQProject>()(Box / "S.KVT", nullptr, true, true);
  auto project = std::dynamic_pointer_cast<IVPQProject>(opened);
  ASSERT_NE(project, nullptr);
  // The sample shares its origin; base point B is set as the program sets it.
  EXPECT_EQ(project->GetOriginOffset().X, 0);
  project->SetOriginB({1200, 800});
  const geom::THVNVector2d offset = project->GetOriginOffset();
  EXPECT_EQ(offset.X, 1200);
  EXPECT_EQ(offset.Y, 800);
  EXPECT_EQ(GetOriginOffset(*project, false).X, -1200);
  mxt::TMXTEDOContainer& container = *project->GetProjectA()->GetEDOContainer();
  const auto shapes = ShapeDigest(container);
  const auto boxes = Boxes(container);
  ASSERT_GT(shapes.size(), 20u);

  // Within the tolerance nothing moves and nothing is shown.
  TProjectProgress progress;
  ShiftContainer({0.001, 0}, container, &progress);
  EXPECT_TRUE(ShapeDigest(container) == shapes);
  EXPECT_TRUE(progress.Texts.empty());

  // Every element moves by the offset once, dependent elements with their parents.
  ShiftContainer(offset, container, &progress);
  const int total = static_cast<int>(shapes.size());
  EXPECT_EQ(progress.Max, total);
  EXPECT_EQ(progress.Position, total);
  ASSERT_FALSE(progress.Texts.empty());
  EXPECT_EQ(progress.Texts.front(), kMsgShiftingElements);
  EXPECT_EQ(progress.Texts.back(), base::Format("%s(%d/%d)", {kMsgShiftingElements, total, total}));
  for (const auto& [id, box] : Boxes(container)) {
    const mxt::TMXTBox3d& before = boxes.at(id);
    if (before.IsUnset()) continue;
    EXPECT_NEAR(box.MinX - before.MinX, offset.X, 1e-6) << id;
    EXPECT_NEAR(box.MaxY - before.MaxY, offset.Y, 1e-6) << id;
    EXPECT_NEAR(box.MinZ, before.MinZ, 1e-6) << id;
  }
  EXPECT_FALSE(ShapeDigest(container) == shapes);

  ShiftContainer({-offset.X, -offset.Y}, container, nullptr);
  // Back where they were: to the bit, but for the dormer's parts, whose coordinates are no
  // whole millimetres (there and back rounds in the last bit); every box within a micrometre.
  const auto back = ShapeDigest(container);
  for (const auto& [id, digest] : shapes) {
    auto* edo = container.LoadEDOByID(id);
    ASSERT_NE(edo, nullptr);
    const auto* composite = edo->GetCompositeParent();
    if (edo->GetElementTypeID() != 11 && !(composite && composite->GetElementTypeID() == 11)) {
      EXPECT_TRUE(back.at(id) == digest) << id;
    }
  }
  for (const auto& [id, box] : Boxes(container)) {
    const mxt::TMXTBox3d& before = boxes.at(id);
    for (const auto& [now, was] : {std::pair{box.MinX, before.MinX},
                                   {box.MinY, before.MinY},
                                   {box.MinZ, before.MinZ},
                                   {box.MaxX, before.MaxX},
                                   {box.MaxY, before.MaxY},
                                   {box.MaxZ, before.MaxZ}})
      EXPECT_NEAR(now, was, 1e-6) << id;
  }
}

// Both generated sides open as the program opens them (the element classes started): every
// drawn element is prepared, so neither side keeps a load report. (Without the element
// classes the plain stand-ins read the elevation expressions, "层顶标高" and the like, as
// numbers and fail; the program never opens a side that way.)
TEST_F(VPQProject, GeneratedSidesOpenWithEveryDrawnElementPrepared) {
  mxt::MXTElementModelStartup::TScope elementModel;
  mxt::MXTParamModelStartup::TScope paramModel;
  fs::copy_file(SampleOutput().ContainerFile("A").parent_path() / "Sample.KVT", Box / "S.KVT");
  auto opened = orva::ORVAProjectClass<TVPQProject>()(Box / "S.KVT", nullptr, true, true);
  auto project = std::dynamic_pointer_cast<IVPQProject>(opened);
  ASSERT_NE(project, nullptr);
  for (mxt::TMXT2008Project4VPQ* side : {project->GetProjectA(), project->GetProjectB()}) {
    ASSERT_NE(side, nullptr);
    const mxt::TMXTEDOContainer& container = *side->GetEDOContainer();
    EXPECT_TRUE(container.GetBuildReport().Failures.empty()) << side->GetFileName();
    for (const auto& failure : container.GetLoadReport().Failures)
      ADD_FAILURE() << side->GetFileName() << ": " << failure.RecordID << " " << failure.Message;
    EXPECT_EQ(side->GetEDOLoadReport(), "");
    // Prepared elements have their boxes: every drawn element but the region's.
    int boxed = 0;
    auto it = side->GetEDOContainer()->CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next())
      if (auto* edo = it->Current()) boxed += !edo->GetBox().IsUnset();
    EXPECT_GT(boxed, 50) << side->GetFileName();
  }
}

}  // namespace
}  // namespace vpq
