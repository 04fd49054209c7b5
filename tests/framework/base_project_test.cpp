#include "framework/base_project.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/file_utils.h"
#include "base/stream.h"
#include "base/zip_file.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/app_exceptions.h"
#include "framework/project_file.h"
#include "framework/system_model_source.h"
#include "framework_test_util.h"
#include "platform/command_log.h"

namespace orva {
namespace {

namespace fs = std::filesystem;

constexpr char kProjectSource[] = R"(
database Business
table ProjInfo Kind=Property
field Description ShortString Default="示例工程"
row
database DB
table Element
field ID Key
field Name ShortString
field Qty Float
columns ID Name Qty
values 1 KZ1 1.5
values 2 KZ2 2.5
)";

// Every row of every table, as text.
std::string Digest(const zeb::IZEBModel& model) {
  std::string out;
  for (int d = 0; d < model.DatabaseCount(); ++d) {
    auto database = model.Database(d);
    for (int t = 0; t < database->TableCount(); ++t) {
      auto table = database->Table(t);
      out += table->Name() + ":";
      for (int r = 0; r < table->Count(); ++r) {
        auto record = table->Item(r);
        for (int f = 0; f < record->FieldCount(); ++f) out += record->GetAsString(f) + ",";
        out += ";";
      }
    }
  }
  return out;
}

class BaseProjectTest : public ::testing::Test {
 protected:
  // A new project as the shell makes it: the model written into a "~"-named container.
  std::string NewProject(const std::string& name = "~新工程.KVT") {
    TSystemModelSource source;
    source.AddText(kProjectSource, "project.txt");
    const std::string container = FBox / name;
    TORVAProjectFile file(container);
    file.Open(true);
    test::Engine()->GetSaver()->Save(file.WorkFolder() + kProjDataFile,
                                     *source.Build(*test::Engine()));
    file.AddFile(file.WorkFolder() + kProjDataFile);
    file.Save();
    file.Close();
    return container;
  }

  static std::shared_ptr<IORVABaseProject> OpenProject(const std::string& path, bool fresh = true) {
    return ORVAProjectClass<TORVABaseProject>()(path, nullptr, fresh, false);
  }

  // Changes Qty of the first element and logs it.
  static void EditQty(IORVABaseProject& project, double qty) {
    project.GetModel()->FindTable("DB", "Element")->Item(0)->SetAsFloat("Qty", qty);
    project.LogCommand("撤销修改", "恢复修改");
  }

  static std::vector<std::string> Entries(const std::string& container) {
    base::TZipFile zip;
    zip.Open(container);
    std::vector<std::string> names;
    for (int i = 0; i < zip.Count(); ++i) names.push_back(zip.Entry(i).Name());
    return names;
  }

  test::TSandbox FBox;
};

TEST_F(BaseProjectTest, SaveReopenUndoRedoRoundTrip) {
  const std::string path = FBox / "Tower.KVT";
  {
    auto project = OpenProject(NewProject());
    EXPECT_TRUE(project->IsNew());
    EXPECT_TRUE(project->NeedsSave()) << "a new project needs a save though unchanged";
    EXPECT_FALSE(project->IsModified());
    EXPECT_EQ(project->GetDescription(), "示例工程");
    project->SaveAs(path);
    EXPECT_FALSE(project->IsNew());
    EXPECT_FALSE(project->NeedsSave());
  }
  std::string saved;
  {
    auto project = OpenProject(path);
    EXPECT_FALSE(project->IsModified());
    EXPECT_FALSE(project->GetCommandLog()->CanUndo());
    const std::string initial = Digest(*project->GetModel());
    EditQty(*project, 10);
    const std::string afterFirst = Digest(*project->GetModel());
    auto element = project->GetModel()->FindTable("DB", "Element");
    auto record = element->NewRecord();
    record->SetAsString("Name", "KZ3");
    element->Append(record);
    project->LogCommand("撤销新增", "恢复新增");
    const std::string afterSecond = Digest(*project->GetModel());
    EXPECT_TRUE(project->IsModified());

    auto log = project->GetCommandLog();
    std::vector<std::string> captions;
    log->GetUndoList(5, captions);
    EXPECT_EQ(captions, (std::vector<std::string>{"撤销新增", "撤销修改"}));
    log->Undo();
    log->Undo();
    EXPECT_EQ(Digest(*project->GetModel()), initial);
    EXPECT_FALSE(project->IsModified());
    log->Redo();
    log->Redo();
    EXPECT_EQ(Digest(*project->GetModel()), afterSecond);
    log->Undo();
    EXPECT_EQ(Digest(*project->GetModel()), afterFirst);
    saved = afterFirst;
    project->Save();
    EXPECT_FALSE(project->IsModified());
    EXPECT_FALSE(log->CanUndo() || log->CanRedo()) << "saving empties the undo history";
  }
  auto project = OpenProject(path);
  EXPECT_EQ(Digest(*project->GetModel()), saved);
  EXPECT_FALSE(project->IsModified());
  EXPECT_FALSE(project->GetCommandLog()->CanUndo());
  const auto entries = Entries(path);
  EXPECT_EQ(std::count(entries.begin(), entries.end(), kProjDataLogFile), 0)
      << "the command log is never packed";
}

TEST_F(BaseProjectTest, AnInterruptedRunIsRecoveredThroughItsLog) {
  const std::string path = FBox / "Tower.KVT";
  fs::copy_file(NewProject(), path);
  const std::string kept = FBox / "kept";
  std::string folder;
  std::string edited;
  {
    auto project = OpenProject(path);
    folder = project->GetWorkDir();
    EditQty(*project, 42);
    edited = Digest(*project->GetModel());
    // The run dies here: its work folder and marker outlive it.
    fs::copy(folder, kept, fs::copy_options::recursive);
    fs::copy_file(FBox / "Tower.Int", FBox / "kept.Int");
  }
  fs::copy(kept, folder, fs::copy_options::recursive);
  fs::copy_file(FBox / "kept.Int", FBox / "Tower.Int");
  {
    auto project = OpenProject(path, /*fresh=*/false);
    EXPECT_EQ(project->GetWorkDir(), folder);
    EXPECT_EQ(Digest(*project->GetModel()), edited) << "the unsaved change is back";
    EXPECT_TRUE(project->IsModified());
    EXPECT_TRUE(project->GetCommandLog()->CanUndo());
    // Fresh opening discards what the interrupted run left.
    fs::copy(folder, kept, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  fs::copy(kept, folder, fs::copy_options::recursive);
  fs::copy_file(FBox / "kept.Int", FBox / "Tower.Int", fs::copy_options::overwrite_existing);
  auto project = OpenProject(path, /*fresh=*/true);
  EXPECT_FALSE(base::DirectoryExists(folder));
  EXPECT_NE(Digest(*project->GetModel()), edited);
  EXPECT_FALSE(project->IsModified());
}

// A log file whose writes start failing from the nth one after Arm on, as when the
// program dies there: that write and every later one are lost.
class TCrashingLogFile : public base::TFileStream {
 public:
  explicit TCrashingLogFile(const std::string& path)
      : base::TFileStream(path, base::FileExists(path) ? base::TFileMode::OpenReadWrite
                                                       : base::TFileMode::Create) {}
  void Arm(int nth) { FCountdown = nth; }
  std::size_t Write(const void* buffer, std::size_t count) override {
    Hit();
    return base::TFileStream::Write(buffer, count);
  }
  void SetSize(std::int64_t size) override {
    Hit();
    base::TFileStream::SetSize(size);
  }

 private:
  void Hit() {
    if (FCountdown > 0 && --FCountdown == 0) FDead = true;
    if (FDead) throw base::EWriteError("injected crash");
  }
  int FCountdown = 0;
  bool FDead = false;
};

// A project whose command log goes through that file.
class TCrashingProject : public TORVABaseProject {
 public:
  static inline TCrashingLogFile* Log = nullptr;

 protected:
  std::shared_ptr<zeb::TZEBCustomCommandLog> CreateCommandLog(const std::string& path) override {
    auto file = std::make_unique<TCrashingLogFile>(path);
    Log = file.get();
    return std::make_shared<zeb::TZEBCustomCommandLog>(std::move(file), GetModel());
  }
};

// Saving folds the log into the model file and empties the log. A crash at any point of that
// (while the model file is written, or at any write of the log after it) leaves a work folder
// from which reopening brings back exactly the edited model: nothing lost, nothing replayed
// twice (the added row would then be there twice, or the replay would fail).
TEST_F(BaseProjectTest, ACrashWhileSavingLosesNothing) {
  const std::string path = FBox / "Tower.KVT";
  fs::copy_file(NewProject(), path);
  const std::string kept = FBox / "kept";
  bool saved = false;
  int crashes = 0;
  // 0: the model file's write; n > 0: the nth write to the log from the save on.
  for (int crashAt = 0; !saved; ++crashAt) {
    SCOPED_TRACE(crashAt);
    std::string folder;
    std::string edited;
    {
      auto project = ORVAProjectClass<TCrashingProject>()(path, nullptr, true, false);
      folder = project->GetWorkDir();
      EditQty(*project, 42);
      auto elements = project->GetModel()->FindTable("DB", "Element");
      auto row = elements->NewRecord();
      row->SetValue("ID", 3);
      row->SetValue("Name", "KZ3");
      elements->Append(row);
      project->LogCommand("撤销新增", "恢复新增");
      edited = Digest(*project->GetModel());
      const std::string model = folder + kProjDataFile;
      if (crashAt == 0) {
        // A folder in the model file's place: the new file cannot be renamed over it, and
        // the old one (put back below) stays as the atomic write leaves it.
        fs::rename(model, FBox / "model.keep");
        fs::create_directory(model);
      } else {
        TCrashingProject::Log->Arm(crashAt);
      }
      try {
        project->SaveAs(path);
        saved = true;
      } catch (const base::Exception&) {
      }
      if (crashAt == 0) {
        fs::remove(model);
        fs::rename(FBox / "model.keep", model);
      }
      // The run dies here: its work folder and marker outlive it.
      fs::remove_all(kept);
      fs::copy(folder, kept, fs::copy_options::recursive);
      fs::copy_file(FBox / "Tower.Int", FBox / "kept.Int", fs::copy_options::overwrite_existing);
    }
    if (saved) break;
    ++crashes;
    fs::copy(kept, folder, fs::copy_options::recursive);
    fs::copy_file(FBox / "kept.Int", FBox / "Tower.Int");
    auto project = OpenProject(path, /*fresh=*/false);
    EXPECT_EQ(project->GetWorkDir(), folder);
    EXPECT_EQ(Digest(*project->GetModel()), edited);
    EXPECT_TRUE(project->IsModified()) << "the container still lacks the changes";
    // What was recovered is saved like any change.
    project->Save();
    EXPECT_FALSE(project->IsModified());
    project->Close();
    EXPECT_EQ(Digest(*OpenProject(path)->GetModel()), edited);
    fs::copy_file(NewProject("~fresh.KVT"), path, fs::copy_options::overwrite_existing);
  }
  EXPECT_GE(crashes, 3) << "the model file and the two writes that empty the log";
}

TEST_F(BaseProjectTest, BrokenContainersLeaveNoHalfOpenProject) {
  const std::string noModel = FBox / "Empty.KVT";
  {
    TORVAProjectFile file(noModel);
    file.Open(true);
    test::WriteAll(file.WorkFolder() + "other.txt", "x");
    file.AddFile(file.WorkFolder() + "other.txt");
    file.Save();
  }
  const std::string good = test::ReadAll(NewProject());
  const std::string truncated = FBox / "Truncated.KVT";
  test::WriteAll(truncated, good.substr(0, good.size() - 30));
  struct TCase {
    std::string Path;
    std::string Message;
  };
  for (const auto& c : {TCase{noModel, "找不到[ProjData.ZEB]文件"},
                        TCase{truncated, "[" + truncated + "]文件格式错误"}}) {
    try {
      OpenProject(c.Path);
      ADD_FAILURE() << c.Path << " was opened";
    } catch (const EORVAAppException& e) {
      EXPECT_EQ(std::string(e.what()), c.Message);
    }
    EXPECT_TRUE(FBox.TempEntries().empty()) << c.Path;
    EXPECT_FALSE(base::FileExists(ORVAProjectFile::MarkerFileName(c.Path))) << c.Path;
  }
}

// A name that is no project file is refused by what it is, not opened as an empty
// container that then lacks its model.
TEST_F(BaseProjectTest, NamesThatAreNoFileAreRefusedByWhatTheyAre) {
  fs::create_directories(FBox / "Folder.KVT");
  fs::create_symlink(FBox / "Loop2.KVT", FBox / "Loop1.KVT");
  fs::create_symlink(FBox / "Loop1.KVT", FBox / "Loop2.KVT");
  struct TCase {
    std::string Path;
    std::string Message;
  };
  const TCase cases[] = {
      {FBox / "Folder.KVT", "[" + FBox / "Folder.KVT" + "]是文件夹，不是工程文件"},
      {FBox / "Loop1.KVT", "[" + FBox / "Loop1.KVT" + "]是循环的符号链接，找不到工程文件"},
      {FBox / "Missing.KVT", "[" + FBox / "Missing.KVT" + "]文件不存在"},
  };
  for (const auto& c : cases) {
    try {
      OpenProject(c.Path);
      ADD_FAILURE() << c.Path << " was opened";
    } catch (const EORVAAppException& e) {
      EXPECT_EQ(std::string(e.what()), c.Message);
    }
    EXPECT_TRUE(FBox.TempEntries().empty()) << c.Path;
  }
  EXPECT_TRUE(fs::is_empty(FBox / "Folder.KVT"));
}

// A project is new because this program made its container new, not because of its name:
// a user's own file whose name begins with "~" is an ordinary saved project.
TEST_F(BaseProjectTest, ATildeNameAloneDoesNotMakeAProjectNew) {
  const std::string made = NewProject("~made.KVT");
  EXPECT_TRUE(OpenProject(made)->IsNew());
  const std::string users = FBox / "~mine.KVT";
  fs::copy_file(made, users);
  auto project = OpenProject(users);
  EXPECT_FALSE(project->IsNew());
  EXPECT_FALSE(project->NeedsSave());
}

TEST_F(BaseProjectTest, NotepadFilesArePackedOnlyWhenKept) {
  auto project = OpenProject(NewProject());
  const std::string folder = project->GetWorkDir();
  for (const char* name : {kNotepadTxt, kNotepadDoc, kNotepadXls}) {
    test::WriteAll(folder + name, name);
  }
  const std::string path = FBox / "Tower.KVT";
  project->SaveAs(path);
  auto entries = Entries(path);
  EXPECT_EQ(std::count(entries.begin(), entries.end(), kNotepadTxt), 0);
  project->SetKeepNotepad(true);
  project->Save();
  entries = Entries(path);
  for (const char* name : {kNotepadTxt, kNotepadDoc, kNotepadXls}) {
    EXPECT_EQ(std::count(entries.begin(), entries.end(), name), 1) << name;
  }
  // The notepad always comes in threes.
  fs::remove(folder + kNotepadXls);
  EXPECT_THROW(project->Save(), EORVAFileNotExistException);
}

TEST_F(BaseProjectTest, MarkModifiedFoldsTheLog) {
  auto project = OpenProject(NewProject());
  EditQty(*project, 7);
  project->MarkModified(false);
  EXPECT_TRUE(project->IsModified());
  EXPECT_FALSE(project->GetCommandLog()->CanUndo());
  // The work folder's model file now holds the change.
  auto model = test::Engine()->CreateModel(false);
  test::Engine()->GetLoader()->Load(project->GetWorkDir() + kProjDataFile, *model);
  EXPECT_EQ(model->FindTable("DB", "Element")->Item(0)->GetAsFloat("Qty"), 7.0);
}

TEST_F(BaseProjectTest, AFailedSaveKeepsTheProjectModified) {
  auto project = OpenProject(NewProject());
  project->SaveAs(FBox / "Tower.KVT");
  EditQty(*project, 3);
  // No temporary file fits beside this name: the container cannot be written.
  const std::string bad = FBox / (std::string(200, 'b') + "." + std::string(50, 'K'));
  EXPECT_THROW(project->SaveAs(bad), EORVAAppException);
  EXPECT_FALSE(project->GetCommandLog()->CanUndo()) << "the log was folded";
  EXPECT_TRUE(project->IsModified()) << "but the container lacks the change";
  EXPECT_EQ(project->GetFileName(), FBox / "Tower.KVT");
}

TEST_F(BaseProjectTest, CloseReleasesOnce) {
  auto project = OpenProject(NewProject());
  const std::string folder = project->GetWorkDir();
  project->Close();
  EXPECT_FALSE(project->GetModel());
  EXPECT_FALSE(base::DirectoryExists(folder));
  EXPECT_NO_THROW(project->Close());
  EXPECT_THROW(project->Save(), EORVAFileNotOpenException);
}

}  // namespace
}  // namespace orva
