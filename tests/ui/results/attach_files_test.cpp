/*
 * Checks the attachment list of a result row. Adding copies the chosen file into the given folder
 * and stores a record in the AttachFile table, while the row itself keeps only a text of record
 * ids. A record's RefCount decides whether deleting removes the file and the record or just one
 * reference. The tests work in a temporary directory and compare the files, the table and the
 * messages caught by a dialog service that takes its answers from a queue.
 */
#include "ui/results/attach_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "ui/results/results_fixture.h"

namespace vpq {
namespace {

namespace fs = std::filesystem;

class AttachFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The dialog service is global, so TearDown must take it out again.
    base::SetDialogService(Dialogs);
    Root = base::GetTempFile(base::GetTempPath(), "attach");
    // Whatever stands under the temporary name is removed, so that a directory of that name can be
    // created.
    fs::remove(Root);
    fs::create_directories(Root + "/src");
    // Only named here, since the list creates the folder itself, as the first test checks.
    Folder = Root + "/Tower";
    Source = Write(Root + "/src/Tower.dwg", "drawing");
  }
  void TearDown() override {
    base::SetDialogService(nullptr);
    fs::remove_all(Root);
  }
  static std::string Write(const std::string& path, const std::string& text) {
    base::AtomicWriteFile(path, text);
    return path;
  }
  std::shared_ptr<zeb::IZEBTable> Files() const {
    return Model->FindTable("Business", "AttachFile");
  }
  // A record as a hostile project file may hold it.
  std::int32_t AddRecord(const std::string& filePath, int refCount) {
    auto record = Files()->NewRecord();
    record->Field("FileName")->SetAsString(base::ExtractFileNameOnly(filePath));
    record->Field("FilePath")->SetAsString(filePath);
    record->Field("RefCount")->SetAsInteger(refCount);
    return Files()->Append(record)->ID();
  }

  std::shared_ptr<zeb::IZEBModel> Model = test::ComparisonModel();
  std::shared_ptr<base::TAnsweringDialogService> Dialogs =
      std::make_shared<base::TAnsweringDialogService>();
  std::string Root, Folder, Source;
};

TEST_F(AttachFiles, OneFileOnTwoRowsGivesTwoNumberedCopiesEachReferencedOnce) {
  TVPQAttachList first(Model, Folder, "");
  EXPECT_TRUE(base::DirectoryExists(Folder));
  EXPECT_TRUE(first.Items().empty());
  ASSERT_TRUE(first.Add(Source));
  // A second list stands for another row. A known file is refused per list, so the same source is
  // accepted here, and its copy gets -1 to keep the names apart.
  TVPQAttachList second(Model, Folder, "");
  ASSERT_TRUE(second.Add(Source));

  // The reference of a row that had none is the record's id alone.
  const std::string refA = first.Reference(), refB = second.Reference();
  ASSERT_EQ(Files()->Count(), 2);
  EXPECT_EQ(refA, std::to_string(Files()->Item(0)->ID()));
  EXPECT_EQ(refB, std::to_string(Files()->Item(1)->ID()));
  EXPECT_EQ(Files()->Item(0)->GetAsString("FilePath"), Folder + "/Tower.dwg");
  EXPECT_EQ(Files()->Item(1)->GetAsString("FilePath"), Folder + "/Tower-1.dwg");
  for (int i = 0; i < 2; ++i) {
    auto record = Files()->Item(i);
    EXPECT_EQ(record->GetAsString("FileName"), "Tower");
    EXPECT_EQ(record->GetAsString("SourcePath"), Source);
    EXPECT_EQ(record->GetAsInteger("RefCount"), 1);
    EXPECT_EQ(base::ReadFileBytes(record->GetAsString("FilePath")), "drawing");
  }

  // The same file again on the first row is refused; a listed reference is read back.
  TVPQAttachList again(Model, Folder, refA + ",999,x");
  ASSERT_EQ(again.Items().size(), 1u);
  EXPECT_EQ(again.Reference(), refA);
  EXPECT_FALSE(again.Add(Source));
  EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{kAttachExistsPrompt});
  EXPECT_EQ(Files()->Count(), 2);
}

TEST_F(AttachFiles, DeletingASharedReferenceKeepsFileAndRecordTheLastOneRemovesBoth) {
  TVPQAttachList list(Model, Folder, "");
  ASSERT_TRUE(list.Add(Source));
  auto record = list.Items()[0].Record;
  const std::string copy = record->GetAsString("FilePath");
  record->Field("RefCount")->SetAsInteger(2);  // a merged row took the reference over
  const std::string reference = list.Reference();

  list.Delete(0);
  EXPECT_EQ(list.Reference(), "");
  EXPECT_TRUE(base::FileExists(copy));
  ASSERT_EQ(Files()->Count(), 1);
  EXPECT_EQ(record->GetAsInteger("RefCount"), 1);

  // RefCount is now 1, so this deletion is the last one and takes the copy and the record with it.
  TVPQAttachList other(Model, Folder, reference);
  other.Delete(0);
  EXPECT_FALSE(base::FileExists(copy));
  EXPECT_EQ(Files()->Count(), 0);
}

TEST_F(AttachFiles, FilesOutsideTheFolderAreListedButNeverOpenedOrDeleted) {
  const std::string outside = Write(Root + "/secret.txt", "keep");
  fs::create_directories(Folder);
  fs::create_symlink(outside, Folder + "/link.txt");
  // Three ways to leave the folder: a plain outside path, one that starts with the folder but
  // climbs out with .., and a link whose own path is inside while its target is not. RefCount is 1
  // for each, the count at which deleting a file inside the folder removes it.
  const std::string paths[] = {outside, Folder + "/../secret.txt", Folder + "/link.txt"};
  for (const std::string& path : paths) {
    Dialogs->ClearRecords();
    TVPQAttachList list(Model, Folder, std::to_string(AddRecord(path, 1)));
    ASSERT_EQ(list.Items().size(), 1u) << path;
    int opened = 0;
    list.Open(0, [&](const std::string&) { return ++opened > 0; });
    list.Delete(0);
    EXPECT_EQ(opened, 0) << path;
    // One message for the refused opening and one for the refused deletion.
    EXPECT_EQ(Dialogs->Texts().size(), 2u) << path;
    EXPECT_EQ(base::ReadFileBytes(outside), "keep");
    EXPECT_TRUE(fs::is_symlink(Folder + "/link.txt"));
  }
}

TEST_F(AttachFiles, OpensFilesInsideAsksAboutMissingOnesAndReportsAFailedCopy) {
  TVPQAttachList list(Model, Folder, "");
  ASSERT_TRUE(list.Add(Source));
  std::string opened;
  list.Open(0, [&](const std::string& path) {
    opened = path;
    return true;
  });
  EXPECT_EQ(opened, Folder + "/Tower.dwg");

  // A vanished copy: No keeps the item, Yes removes it (the record stays without its file).
  fs::remove(Folder + "/Tower.dwg");
  // Answers are used in the order queued: the first Open gets No, the second Yes.
  Dialogs->QueueAnswer(base::kMrNo);
  Dialogs->QueueAnswer(base::kMrYes);
  list.Open(0, {});
  EXPECT_EQ(list.Items().size(), 1u);
  list.Open(0, {});
  EXPECT_TRUE(list.Items().empty());
  EXPECT_EQ(Dialogs->Texts(),
            (std::vector<std::string>{kAttachMissingQuestion, kAttachMissingQuestion}));
  EXPECT_EQ(Files()->Count(), 1);

  // The folder gone: the copy fails, nothing is recorded.
  fs::remove_all(Folder);
  Dialogs->ClearRecords();
  // The folder was made when the list was constructed, and Add does not make it again. The count
  // of 1 is the record left from the first Add.
  EXPECT_FALSE(list.Add(Source));
  EXPECT_EQ(Files()->Count(), 1);
  EXPECT_EQ(Dialogs->Texts().size(), 1u);
  EXPECT_TRUE(list.Items().empty());
}

}  // namespace
}  // namespace vpq
