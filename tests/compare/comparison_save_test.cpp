/*
 * Checks that saving a comparison writes its pools, model tables and member files into the
 * container, and that reopening the container gives them back. The fixture builds two sides and a
 * comparison over them; the tests open it, fill the compare pool, save under the same or another
 * name, and compare digests taken before the close with digests of the reopened project. Other
 * tests make the save fail, or an attachment copy fail, and check what must stay as it was:
 * container bytes, attachment rows and files, history rows. The helpers read either the live
 * project or the container on disk, so a check must pick the one it means to test.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "base/date_time.h"
#include "compare/compare_data_pool.h"
#include "compare/compare_record_codec.h"
#include "compare/report_data_pool.h"
#include "compare/sample_comparison.h"
#include "compare/shipped_models.h"
#include "engine/engine_fixture.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/project_file.h"

namespace vpq {
namespace {

class ComparisonSave : public test::TSampleComparison {
 protected:
  // Both sides have to be built before the comparison, because Kvt takes their paths.
  void SetUp() override {
    TSampleComparison::SetUp();
    A = Side("A.MXT9", "A", {}, true, FlooredSums(1));
    B = Side("B.MXT9", "B", {}, true, FlooredSums(2));
    File = Kvt("S.KVT", A, B);
  }

  // Rows of every kind in the compare pool.
  static void FillPool(TVPQCompareDataPool& pool, const std::string& floorKey) {
    // The report group is added by value, while the three rows below are handed to the pool arrays
    // as raw pointers and not freed here.
    TVPQEDOCompareQtyRecord report;
    report.GroupID = 4;
    report.FloorKey = floorKey;
    report.QtyKey = "TJ";
    report.AuditQty = 2.5;
    pool.AddEDOReportGroup(true, {report});
    auto* drawn = new TVPQEDOCompareBQWorkQtyRecord;
    drawn->Key = "edo";
    drawn->FloorKey = floorKey;
    drawn->AuditQty = drawn->ConfirmedQty = 7;
    pool.Array(TVPQPoolArray::EDOBill).Add(drawn);
    auto* nm = new TVPQEDOCompareWorkQtyRecord;
    nm->Key = "nm";
    nm->IsNMItem = true;
    pool.Array(TVPQPoolArray::NMEDONorm).Add(nm);
    auto* bill = new TVPQBillCompareWorkQtyRecord;
    bill->Key = bill->Code = "010101001";
    bill->Unit = "m3";
    // Five decimals on purpose: the pricing file is expected to hold 12.3457, which shows rounding
    // to four places.
    bill->ConfirmedQty = 12.34567;
    pool.Array(TVPQPoolArray::Bill).Add(bill);
  }

  // The stored bytes of every row of the pools, in a fixed order.
  static std::string PoolDigest(TVPQProject& project) {
    auto& pool = *project.GetCompareDataPool();
    std::vector<std::string> parts;
    auto add = [&](const auto& record) {
      const auto bytes = EncodeCompareRecord(record);
      parts.emplace_back(bytes.begin(), bytes.end());
    };
    for (bool isBill : {true, false})
      for (const auto& group : pool.ReportGroups(isBill))
        for (const auto& row : RecordsOf(*group)) add(row);
    // Item<T> names the row type by hand, so T has to match what the array holds: bill arrays
    // carry the BQ type, norm arrays the plain one.
    for (auto which : {TVPQPoolArray::EDOBill, TVPQPoolArray::NMEDOBill})
      for (int i = 0; i < pool.Array(which).GetCount(); ++i)
        add(*pool.Array(which).Item<TVPQEDOCompareBQWorkQtyRecord>(i));
    for (auto which : {TVPQPoolArray::EDONorm, TVPQPoolArray::NMEDONorm})
      for (int i = 0; i < pool.Array(which).GetCount(); ++i)
        add(*pool.Array(which).Item<TVPQEDOCompareWorkQtyRecord>(i));
    auto& reports = *project.GetReportDataPool();
    for (const auto& row : reports.GetBillReportRows()) add(row);
    for (const auto& row : reports.GetNormReportRows()) add(row);
    // Sorting the encoded rows makes the digest independent of their order in the pools. A lost,
    // added or changed row alters it, a mere reordering does not.
    std::sort(parts.begin(), parts.end());
    std::string digest;
    for (const auto& part : parts) digest += part + "\n";
    return digest;
  }

  // Reads one member model from the container on disk, not from the open project, so it shows what
  // a save really wrote. The result is null when the container has no member of that name.
  static std::shared_ptr<zeb::IZEBModel> Member(const std::string& container,
                                                const std::string& name) {
    orva::TORVAProjectFile file(container, false, true);
    file.Open(true);
    auto path = file.FindMemberFile(name);
    if (!path) return nullptr;
    auto engine = zeb::ZEBEngineUtils::GetEngine("");
    auto model = engine->CreateModel(true);
    engine->GetLoader()->Load(*path, *model);
    return model;
  }
  static std::vector<std::string> MemberNames(const std::string& container) {
    orva::TORVAProjectFile file(container, false, true);
    file.Open(true);
    std::vector<std::string> names;
    for (const auto& member : file.Members()) names.push_back(base::ExtractFileName(member.Path));
    // Sorted because the caller looks names up with binary_search.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Each successful save adds one row to this table, so the count tells how many saves the project
  // has seen; after a failed one it must be unchanged.
  static int HistoryRows(TVPQProject& project) {
    return project.GetModel()->FindTable("Business", "MXTProjInfo")->Count();
  }
  // An attachment file in folder and its row.
  static void Attach(TVPQProject& project, const std::string& folder, const std::string& name) {
    // The file's content is its own name, so a copy can still be recognised after it has been
    // renamed.
    orva::test::WriteAll(folder + "/" + name, name);
    auto rows = project.GetModel()->FindTable("Business", "AttachFile");
    auto row = rows->NewRecord();
    row->SetAsString("FilePath", folder + "/" + name);
    rows->Append(row);
    project.GetModel()->TakePendingCommand();
  }
  // Paths come in table order, and the tests compare them in that order.
  static std::vector<std::string> AttachRows(TVPQProject& project) {
    std::vector<std::string> paths;
    auto rows = project.GetModel()->FindTable("Business", "AttachFile");
    for (int i = 0; i < rows->Count(); ++i) paths.push_back(rows->Item(i)->GetAsString("FilePath"));
    return paths;
  }

  std::string A, B, File;
};

TEST_F(ComparisonSave, AComparisonSavesWithItsMembersAndReopensEqual) {
  auto project = Open(File);
  FillPool(*project->GetCompareDataPool(), project->GetFloorContainer()->GetItem(0)->GetCaption());
  // The report rows of the sample are collected from both takeoff stores.
  auto& reports = *project->GetReportDataPool();
  // The collected rows are part of PoolDigest, so they have to be there before the save for the
  // reopen check to cover them.
  reports.Collect(2, PairCaptions(*project), nullptr);
  // The sums run over all rows because a single row may have a quantity on one side only; both
  // totals above zero show that both stores were read.
  double collectedA = 0, collectedB = 0;
  for (const auto& row : reports.GetBillReportRows()) {
    collectedA += row.CollectedQtyA;
    collectedB += row.CollectedQtyB;
  }
  EXPECT_GT(reports.GetBillReportRows().size(), 1u);
  EXPECT_GT(collectedA, 0);
  EXPECT_GT(collectedB, 0);
  // ReportNo is the zero-based position of the row.
  for (std::size_t i = 0; i < reports.GetBillReportRows().size(); ++i)
    EXPECT_EQ(reports.GetBillReportRows()[i].ReportNo, static_cast<std::int32_t>(i));

  project->Save();
  // The save closes the quantity store on its way, so it has to open it again for work to go on.
  EXPECT_TRUE(project->GetCompareQtyManager()->IsOpen());
  EXPECT_EQ(HistoryRows(*project), 1);
  auto history = project->GetModel()->FindTable("Business", "MXTProjInfo")->Item(0);
  // No change check ran since the open: the times are the earliest date.
  EXPECT_EQ(history->GetAsString("ProjALastAccessTime"), base::DateTimeToStr(0));
  EXPECT_EQ(history->GetAsString("ProjectBPath"), B);
  EXPECT_EQ(project->GetModel()
                ->FindTable("Business", "ProjSetting")
                ->Item(0)
                ->GetAsString("LastWriteBuildVersion"),
            kLastWriteBuildVersion);
  const auto members = MemberNames(File);
  for (const char* member :
       {kCompareQtyFile, kBackupA, kBackupB, kPricingInterfaceFile, "ProjData.ZEB"})
    EXPECT_TRUE(std::binary_search(members.begin(), members.end(), std::string(member))) << member;
  auto pricing = Member(File, kPricingInterfaceFile);
  ASSERT_NE(pricing, nullptr);
  auto items = pricing->FindTable("WVN", "BQItem");
  ASSERT_EQ(items->Count(), 1);
  // The single item is the Bill row from FillPool, with 12.34567 stored as 12.3457.
  EXPECT_EQ(items->Item(0)->GetAsFloat("Quantity"), 12.3457);
  // BidMode is 0 for these sides; it becomes 1 when both sides are booked by norm rules only, as a
  // later test shows.
  EXPECT_EQ(pricing->FindTable("WVN", "ProjInfo")->Item(0)->GetAsInteger("BidMode"), 0);

  // Both digests are taken after the save, since the save itself changes the model, for one by
  // adding the history row.
  const std::string pools = PoolDigest(*project);
  const std::string model = zeb::test::Digest(*project->GetModel());
  project->Close();
  project = Open(File);
  EXPECT_EQ(PoolDigest(*project), pools);
  EXPECT_EQ(zeb::test::Digest(*project->GetModel()), model);

  // A second save appends a second history row.
  project->Save();
  // One row came back with the reopened container and this save added the other.
  EXPECT_EQ(HistoryRows(*project), 2);
}

TEST_F(ComparisonSave, TheGeneratedSampleComparisonSavesAndReopens) {
  const std::string file = Box / "Sample.KVT";
  // The test saves into the file, so it works on a copy and leaves the shared sample output
  // unchanged.
  std::filesystem::copy_file(
      mxt::test::SampleOutput().ContainerFile("A").parent_path() / "Sample.KVT", file);
  auto project = Open(file);
  FillPool(*project->GetCompareDataPool(), project->GetFloorContainer()->GetItem(1)->GetCaption());
  project->GetReportDataPool()->Collect(2, {}, nullptr);
  project->Save();
  const std::string pools = PoolDigest(*project);
  project->Close();
  project = Open(file);
  EXPECT_EQ(PoolDigest(*project), pools);
  // Counted after the reopen, so the row was read back from the container.
  EXPECT_EQ(HistoryRows(*project), 1);
}

// A save stores the floor pairs the comparison holds: a relation table emptied after the
// open gets them back, in their order, and the reopened comparison pairs the same floors.
TEST_F(ComparisonSave, SavingStoresTheFloorPairsTheComparisonHolds) {
  auto project = Open(File);
  // Takes the project as a parameter because the variable is reassigned on reopening. Each row
  // becomes "description|ids of A|ids of B".
  const auto stored = [](TVPQProject& p) {
    std::vector<std::string> rows;
    auto table = p.GetModel()->FindTable("Business", "FloorRelation");
    for (int i = 0; i < table->Count(); ++i) {
      auto row = table->Item(i);
      rows.push_back(row->GetAsString("Description") + "|" + row->GetAsString("FloorIDsA") + "|" +
                     row->GetAsString("FloorIDsB"));
    }
    return rows;
  };
  // Built in the same text form as the stored rows, but from the floor container in memory, so the
  // two lists can be compared directly.
  std::vector<std::string> held;
  auto& floors = *project->GetFloorContainer();
  for (int i = 0; i < floors.Count(); ++i) {
    auto pair = floors.GetItem(i);
    held.push_back(pair->GetDescription() + "|" + JoinFloorList(pair->FloorIdsA()) + "|" +
                   JoinFloorList(pair->FloorIdsB()));
  }
  ASSERT_EQ(held.size(), 2u);
  const auto captions = PairCaptions(*project);
  // Only the table is emptied; the pairs in the floor container remain, and the save has to write
  // the table from them.
  project->GetModel()->FindTable("Business", "FloorRelation")->DeleteAll();
  project->GetModel()->TakePendingCommand();

  project->Save();
  EXPECT_EQ(stored(*project), held);
  project->Close();
  project = Open(File);
  EXPECT_EQ(stored(*project), held);
  EXPECT_EQ(PairCaptions(*project), captions);
}

TEST_F(ComparisonSave, BothSidesBookedByNormRulesMarkThePricingFile) {
  // Passed to Side to change that side's model; BidMode 2 stands for norm rules alone.
  auto normOnly = [](zeb::IZEBModel& model) {
    model.FindTable("Business", "ProjInfo")->Item(0)->SetAsInteger("BidMode", 2);
  };
  const std::string file =
      Kvt("N.KVT", Side("NA.MXT9", "A", normOnly), Side("NB.MXT9", "B", normOnly));
  auto project = Open(file);
  project->Save();
  EXPECT_EQ(Member(file, kPricingInterfaceFile)
                ->FindTable("WVN", "ProjInfo")
                ->Item(0)
                ->GetAsInteger("BidMode"),
            1);
}

TEST_F(ComparisonSave, SavingUnderANewNameMovesTheAttachments) {
  auto project = Open(File);
  // The attachment folder is the container path without its extension: S.KVT goes with S, T.KVT
  // with T.
  const std::string oldFolder = Box / "S", newFolder = Box / "T";
  Attach(*project, oldFolder, "a.txt");
  Attach(*project, oldFolder, "b.txt");
  // Saving to the same name copies nothing.
  project->Save();
  EXPECT_EQ(project->GetAttachFolder(), oldFolder);
  EXPECT_EQ(AttachRows(*project),
            (std::vector<std::string>{oldFolder + "/a.txt", oldFolder + "/b.txt"}));

  // Takes the name b.txt in the new folder, so the attachment has to move in as b-1.txt instead of
  // overwriting it.
  orva::test::WriteAll(newFolder + "/b.txt", "there before");
  project->SaveAs(Box / "T.KVT");
  EXPECT_EQ(AttachRows(*project),
            (std::vector<std::string>{newFolder + "/a.txt", newFolder + "/b-1.txt"}));
  // The content is that of the attachment, not "there before", so the right file got the new name.
  EXPECT_EQ(mxt::test::ReadBytes(newFolder + "/b-1.txt"), "b.txt");
  EXPECT_FALSE(base::DirectoryExists(oldFolder));
  EXPECT_EQ(project->GetAttachFolder(), newFolder);
  // A copy that fails is reported in a dialog; no text means that both files were moved without
  // trouble.
  EXPECT_TRUE(Dialogs->Texts().empty());
}

TEST_F(ComparisonSave, AFailedSaveLeavesTheContainerAndTheAttachmentsAsTheyWere) {
  // A failure while packing (the target is a folder) and one after the store was closed
  // (no pricing interface template).
  enum class TFault { TargetIsFolder, NoPricingTemplate };
  for (TFault fault : {TFault::TargetIsFolder, TFault::NoPricingTemplate}) {
    SCOPED_TRACE(static_cast<int>(fault));
    // Built anew for each fault, so the second round does not start from what the first one left.
    const std::string file = Kvt("F.KVT", A, B);
    const std::string before = mxt::test::ReadBytes(file);
    auto project = Open(file);
    FillPool(*project->GetCompareDataPool(), "x");
    const std::string folder = Box / "F";
    Attach(*project, folder, "a.txt");
    const std::string target = Box / "G.KVT";
    if (fault == TFault::TargetIsFolder) {
      // A folder already has the target's name, so the container file cannot be written there.
      std::filesystem::create_directories(target);
    } else {
      // Both the working copy and the common one have to go, or the save could still find a
      // template.
      std::filesystem::remove(project->GetWorkDir() + kPricingInterfaceFile);
      std::filesystem::remove(test::CommonDataFile(kPricingInterfaceFile));
    }
    EXPECT_ANY_THROW(project->SaveAs(target));
    EXPECT_EQ(mxt::test::ReadBytes(file), before);
    EXPECT_EQ(AttachRows(*project), (std::vector<std::string>{folder + "/a.txt"}));
    EXPECT_TRUE(base::FileExists(folder + "/a.txt"));
    EXPECT_FALSE(base::DirectoryExists(Box / "G"));
    EXPECT_EQ(project->GetAttachFolder(), folder);
    // A history row added during the save must be taken back when the save fails.
    EXPECT_EQ(HistoryRows(*project), 0);
    // The changes are still unsaved, so the project has to keep reporting them.
    EXPECT_TRUE(project->IsModified());
    EXPECT_TRUE(project->GetCompareQtyManager()->IsOpen());
    project->Close();
    // The next round uses the same names, so the target and the attachment folder must not remain.
    std::filesystem::remove_all(target);
    std::filesystem::remove_all(folder);
    // Puts the shared data files back, because the template fault deleted one that later tests
    // need.
    orva::TORVASysModelManager::InstallSysModels();
  }
}

// A file layer that fails once a file grows past a limit: the save then fails at whichever
// write first crosses it (the model, the store, the pricing file, the container), or not
// at all.
TEST_F(ComparisonSave, ASaveFailingAtAnyWriteLeavesTheOldStateOrGivesTheNewOne) {
  // Limits file size for the whole process while it lives. With SIGXFSZ ignored, a write past the
  // limit returns an error instead of ending the process, and the save can handle it.
  struct TFileSizeLimit {
    rlimit Old{};
    explicit TFileSizeLimit(rlim_t bytes) {
      ::signal(SIGXFSZ, SIG_IGN);
      ::getrlimit(RLIMIT_FSIZE, &Old);
      rlimit limit = Old;
      // Only the soft limit is lowered; the hard one stays, so the destructor may raise the soft
      // limit again without special rights.
      limit.rlim_cur = bytes;
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &Old); }
  };
  int failed = 0, saved = 0;
  // The limits run through 2, 8, 16, 32, 48, 64 and 96 KiB up to 1 MiB, so that different writes
  // are the first to cross them and the largest lets the save through.
  for (rlim_t limit : {rlim_t{1} << 11, rlim_t{1} << 13, rlim_t{1} << 14, rlim_t{1} << 15,
                       rlim_t{3} << 14, rlim_t{1} << 16, rlim_t{3} << 15, rlim_t{1} << 20}) {
    SCOPED_TRACE(limit);
    const std::string file = Kvt("L.KVT", A, B), target = Box / "M.KVT";
    const std::string before = mxt::test::ReadBytes(file);
    auto project = Open(file);
    // Taken before FillPool: this is what the old container must still give after a failed save,
    // while pools below is what a successful one must give.
    const std::string original = PoolDigest(*project);
    FillPool(*project->GetCompareDataPool(), "x");
    const std::string folder = Box / "L";
    Attach(*project, folder, "a.txt");
    const std::string pools = PoolDigest(*project);
    bool ok = true;
    {
      // The inner block ends the limit before the checks, which reopen containers and write files
      // themselves.
      TFileSizeLimit guard(limit);
      try {
        project->SaveAs(target);
      } catch (const std::exception&) {
        ok = false;
      }
    }
    if (ok) {
      ++saved;
      project->Close();
      project = Open(target);
      EXPECT_EQ(PoolDigest(*project), pools);
      EXPECT_EQ(AttachRows(*project), (std::vector<std::string>{Box / "M/a.txt"}));
    } else {
      ++failed;
      EXPECT_EQ(mxt::test::ReadBytes(file), before);
      // A failed save must not leave a partly written target behind.
      EXPECT_FALSE(base::FileExists(target));
      EXPECT_EQ(AttachRows(*project), (std::vector<std::string>{folder + "/a.txt"}));
      EXPECT_TRUE(base::FileExists(folder + "/a.txt"));
      EXPECT_FALSE(base::DirectoryExists(Box / "M"));
      EXPECT_EQ(HistoryRows(*project), 0);
      // The previous container opens as it was saved.
      project->Close();
      project = Open(file);
      EXPECT_EQ(PoolDigest(*project), original);
      EXPECT_EQ(HistoryRows(*project), 0);
    }
    project->Close();
    // All rounds share these names, so each one has to clear them for the next.
    for (const std::string& path : {target, folder, std::string(Box / "M")})
      std::filesystem::remove_all(path);
  }
  // Both outcomes must occur, or the limits no longer straddle the sizes written. If the files
  // grow or shrink a lot, the list of limits has to be adapted.
  EXPECT_GT(failed, 0);
  EXPECT_GT(saved, 0);
}

TEST_F(ComparisonSave, AnAttachmentThatCannotBeCopiedStaysWhereItWasAndIsReported) {
  auto project = Open(File);
  Attach(*project, Box / "S", "a.txt");
  // A plain file named T keeps the folder T from being created, so the copy fails while the
  // container itself can be written.
  orva::test::WriteAll(Box / "T", "a file where the new folder would go");
  project->SaveAs(Box / "T.KVT");
  // The row keeps the old path, so it still points to a file that exists.
  EXPECT_EQ(AttachRows(*project), (std::vector<std::string>{Box / "S/a.txt"}));
  EXPECT_TRUE(base::FileExists(Box / "S/a.txt"));
  EXPECT_EQ(project->GetAttachFolder(), Box / "S");
  ASSERT_EQ(Dialogs->Texts().size(), 1u);
  EXPECT_NE(Dialogs->Texts()[0].find("a.txt"), std::string::npos);
  // A failed attachment copy does not fail the save: the new container is there all the same.
  EXPECT_TRUE(base::FileExists(Box / "T.KVT"));
}

}  // namespace
}  // namespace vpq
