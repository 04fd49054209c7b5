/*
 * Runs the checks made on a project container before it is opened, and those made on a model
 * already in memory. Helpers build a small model, save it and zip it into a temporary folder, and
 * where damage is wanted the bytes are cut or replaced. A detection then runs on that file, and
 * its state, its code and the texts caught by a recording dialog service are compared with what
 * the damage should give. The dialog service and the message hook are set globally rather than
 * passed in, so they are put back after use. The last test needs no container and works on rows in
 * memory.
 */
#include "projects/detect_section.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "base/test_temp_folder.h"
#include "base/variant.h"
#include "base/zip_file.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/engine_loader.h"

namespace mxt {
namespace {

namespace fs = std::filesystem;

std::shared_ptr<zeb::IZEBEngine> Engine() {
  return zeb::ZEBEngineUtils::GetEngine("");
}

// Master rows 1 and 2; Child rows referring to them and, when dangling, to 7 too.
std::shared_ptr<zeb::IZEBModel> ReferenceModel(bool dangling) {
  // The schema has to be complete before the state moves to Load and rows go in. The model is
  // handed back still in Load, never in Ready, so a row naming a missing master can be appended
  // and saved as it stands.
  auto model = Engine()->CreateModel(false);
  auto db = model->CreateDatabase("Business");
  db->CreateTable("Master")->Schema()->Fields().Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID");
  auto& fields = db->CreateTable("Child")->Schema()->Fields();
  fields.Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID");
  auto ref = fields.Add(zeb::TZEBFieldKind::fkForeignKey, "MasterID");
  // Props gives a value that is copied here, so the two changes reach the field only through
  // SetProps.
  auto props = ref->Props();
  props.RefTableName = "Master";
  props.CheckReferences = true;
  ref->SetProps(props);
  model->SetState(zeb::TZEBState::Load);
  auto master = model->FindTable("Business", "Master");
  auto child = model->FindTable("Business", "Child");
  for (int id : {1, 2}) {
    auto row = master->NewRecord();
    row->SetID(id);
    master->Append(row);
  }
  // With dangling set, the child rows are 10 to 1, 11 to 7, 12 to 2 and 13 to 7. Two rows share
  // the missing master, which lets a test see that one question covers both and that the repair
  // removes both.
  int id = 10;
  for (int masterId : dangling ? std::vector<int>{1, 7, 2, 7} : std::vector<int>{1, 2}) {
    auto row = child->NewRecord();
    row->SetID(id++);
    row->SetAsInteger("MasterID", masterId);
    child->Append(row);
  }
  return model;
}

class DetectBeforeOpen : public ::testing::Test {
 protected:
  // The old service is kept before the recording one replaces it, and TearDown restores it, so
  // later tests do not inherit this fixture's answers or records.
  void SetUp() override {
    FOld = base::GetDialogService();
    base::SetDialogService(Dialogs);
  }
  void TearDown() override { base::SetDialogService(FOld); }

  // Builds one of three archives: a real model when one is given, the raw bytes under the model's
  // entry name when only bytes are given, or an archive without a model entry when neither is. A
  // model wins over bytes. The saved model uses one fixed path that the next call overwrites, so
  // the archive is finished within the same call.
  std::string Container(const std::string& name, const std::shared_ptr<zeb::IZEBModel>& model,
                        const std::string& modelBytes = {}) {
    const std::string file = Box.Path() + "/" + name;
    base::TZipFile zip;
    if (model) {
      const std::string modelFile = Box.Path() + "/ProjData.ZEB";
      Engine()->GetSaver()->Save(modelFile, *model);
      zip.AddFile(modelFile, "ProjData.ZEB");
    } else if (!modelBytes.empty()) {
      zip.AddBuffer("ProjData.ZEB", modelBytes);
    } else {
      zip.AddBuffer("ProjV.Log", "x");
    }
    zip.SaveAs(file);
    return file;
  }
  // Binary mode keeps the bytes exact, which both the cutting by size and the before-and-after
  // comparison rely on.
  std::string Bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  TTestTempFolder Box;
  std::shared_ptr<base::TAnsweringDialogService> Dialogs =
      std::make_shared<base::TAnsweringDialogService>();

 private:
  std::shared_ptr<base::IDialogService> FOld;
};

// State and code vary separately: the plain text file and the archive without a model share code 1
// but end in states 4 and 7, while the unreadable model shares state 7 but has code 3. A sound
// file gives state 0 and code -1.
TEST_F(DetectBeforeOpen, EachDamageGetsItsCodeAndMessage) {
  const std::string notZip = Box.Path() + "/NotZip.MXT9";
  std::ofstream(notZip) << "plain text, not an archive";
  const std::string good = Container("Good.MXT9", ReferenceModel(false));
  const std::string cut = Box.Path() + "/Cut.MXT9";
  {
    // A zip file ends with a record of at least 22 bytes that locates its directory. Dropping 30
    // bytes removes that record when there is no archive comment, while the start of the file
    // still looks like a zip. The inner block closes the stream, so the bytes are on disk before
    // the detection reads them.
    const std::string bytes = Bytes(Container("Whole.MXT9", ReferenceModel(false)));
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() - 30);
  }
  const struct {
    std::string File;
    int State;
    int Code;
    std::string Text;  // the start of the message shown
  } cases[] = {
      {notZip, 4, 1, std::string(kDetectCode1Problem) + "\r\n    1. 这个不是MXT2008工程"},
      {Container("NoModel.MXT9", nullptr), 7, 1, kDetectCode1Problem},
      {Container("BadModel.MXT9", nullptr, "not a model at all"), 7, 3,
       std::string(kDetectCode3Problem) + ", 请上网搜索下载Easyrecovery工具"},
      {good, 0, -1, ""},
  };
  for (const auto& c : cases) {
    // Texts gathers across detections, so without this the count of one message below would
    // include the earlier cases.
    Dialogs->ClearRecords();
    // Declared outside the block because the path is needed after the detection has been
    // destroyed, which is when the folder must be gone.
    std::string scratch;
    {
      TDetectBeforeOpen detect(c.File);
      scratch = detect.GetScratchFolder();
      // The mask leaves only the owner, group and other bits, so a set-group-ID bit taken over
      // from the parent folder cannot fail the comparison. What remains must be 0700.
      EXPECT_EQ(fs::status(scratch).permissions() & fs::perms::all, fs::perms::owner_all);
      // Detect returns true for the damaged files as well as for the sound one, so its result does
      // not tell whether a problem was found; the state and the code do.
      EXPECT_TRUE(detect.Detect());
      EXPECT_EQ(detect.GetState(), c.State) << c.File;
      EXPECT_EQ(detect.GetCode(), c.Code) << c.File;
    }
    EXPECT_FALSE(fs::exists(scratch));  // the section removes only its own folder
    const auto texts = Dialogs->Texts();
    if (c.Text.empty()) {
      EXPECT_TRUE(texts.empty());
    } else {
      // ASSERT stops the test here when nothing was shown, since the next line reads the first
      // text.
      ASSERT_EQ(texts.size(), 1u) << c.File;
      EXPECT_TRUE(texts[0].starts_with(c.Text)) << texts[0];
    }
  }
  // An archive cut short is a damaged archive, not some other kind of file.
  TDetectBeforeOpen detect(cut);
  detect.Detect();
  EXPECT_EQ(detect.GetState(), 6);
  EXPECT_EQ(detect.GetCode(), 2);
  EXPECT_TRUE(fs::exists(notZip));
}

// A damaged archive or model is told through the detection's own box (the one with the help
// button); the other causes through plain boxes.
TEST_F(DetectBeforeOpen, DamagedArchivesAndModelsGoToTheDetectionBox) {
  std::vector<std::string> shown;
  // The hook keeps a reference to the local list above, so it must be removed before this test
  // body ends.
  SetDetectMessageShower([&](const std::string& text) {
    shown.push_back(text);
    return base::kMrOk;
  });
  const std::string cut = Box.Path() + "/Cut.MXT9";
  {
    const std::string bytes = Bytes(Container("Whole.MXT9", ReferenceModel(false)));
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() - 30);
  }
  const struct {
    std::string File;
    bool OwnBox;
  } cases[] = {
      {cut, true},
      {Container("BadModel.MXT9", nullptr, "not a model at all"), true},
      {Container("NoModel.MXT9", nullptr), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    shown.clear();
    Dialogs->ClearRecords();
    TDetectBeforeOpen detect(c.File);
    detect.Detect();
    // The expected text is put together from the code the detection found: the problem, a comma
    // and the advice.
    const std::string text =
        DetectProblemText(detect.GetCode()) + ", " + DetectAdviceText(detect.GetCode());
    if (c.OwnBox) {
      EXPECT_EQ(shown, std::vector<std::string>{text});
      EXPECT_TRUE(Dialogs->Texts().empty());
    } else {
      EXPECT_TRUE(shown.empty());
      EXPECT_EQ(Dialogs->Texts().size(), 1u);
    }
  }
  // From here on the detection box is gone, and the same call must fall back to the dialog
  // service.
  SetDetectMessageShower(nullptr);
  // Without a box of its own the text goes to a plain one.
  Dialogs->ClearRecords();
  EXPECT_EQ(ShowDetectMessage("x"), base::kMrOk);
  EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"x"});
}

// "文字帮助" opens the page when the help folder holds it, else names the file it missed.
TEST_F(DetectBeforeOpen, TheHelpPageOpensOrItsMissingFileIsNamed) {
  EXPECT_TRUE(GetHelpFolder().ends_with("/Help/")) << GetHelpFolder();
  // The help folder ends in a slash, so the first parent_path only strips that slash and the
  // second goes up one level. For a program /a/bin/test the folder is /a/Help/, and both sides
  // give /a.
  EXPECT_EQ(fs::path(GetHelpFolder()).parent_path().parent_path(),
            fs::read_symlink("/proc/self/exe").parent_path().parent_path());
  const std::string folder = Box.Path() + "/Help";
  const std::string page = folder + "/" + kDetectHelpPage;
  std::vector<std::string> opened;
  // Records the page instead of starting a viewer, so the test can see whether and with which path
  // it was called.
  auto opener = [&](const std::string& file) { opened.push_back(file); };

  EXPECT_FALSE(OpenDetectHelp(opener, folder));
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"文件[" + page + "]没有找到"});

  Dialogs->ClearRecords();
  fs::create_directories(folder);
  // The temporary stream is closed at the end of this statement, so the page exists when the next
  // call looks for it.
  std::ofstream(page) << "<html></html>";
  EXPECT_TRUE(OpenDetectHelp(opener, folder));
  EXPECT_EQ(opened, std::vector<std::string>{page});
  EXPECT_TRUE(Dialogs->Texts().empty());
}

TEST_F(DetectBeforeOpen, BrokenReferenceIsRepairedOnlyWithConsent) {
  const std::string file = Container("Dangling.MXT9", ReferenceModel(true));
  const std::string before = Bytes(file);
  {
    // The answer is queued first because the question is asked, and answered, inside Detect.
    Dialogs->QueueAnswer(base::kMrNo);
    TDetectBeforeOpen detect(file);
    detect.Detect();
    EXPECT_EQ(detect.GetState(), 9);
    EXPECT_EQ(detect.GetCode(), 5);
    EXPECT_FALSE(detect.GetRepaired());
    // Rows 11 and 13 both name 7, yet the question comes once.
    ASSERT_EQ(Dialogs->Texts().size(), 1u);
    EXPECT_EQ(Dialogs->Texts()[0],
              "[Child]表外键字段[MasterID]的值[7]在其主表中不存在，主表为[Master], "
              "修复请点\"是\"，不修复请点\"否\"");
  }
  Dialogs->ClearRecords();
  Dialogs->QueueAnswer(base::kMrYes);
  // This detection stays alive to the end of the test, because its scratch folder, which holds the
  // repaired model, is removed along with it.
  TDetectBeforeOpen detect(file);
  detect.Detect();
  // The state stays 9 after a successful repair, so GetRepaired is what tells the two outcomes
  // apart.
  EXPECT_EQ(detect.GetState(), 9);
  EXPECT_TRUE(detect.GetRepaired());
  EXPECT_TRUE(detect.GetBrokenReference().empty());
  EXPECT_EQ(Dialogs->Texts().size(), 1u);
  // The repaired working copy validates and lacks both rows naming 7; the project file is
  // untouched.
  auto repaired = Engine()->CreateModel(false);
  Engine()->GetLoader()->Load(detect.GetScratchModelFile(), *repaired);
  repaired->SetState(zeb::TZEBState::Ready);
  auto child = repaired->FindTable("Business", "Child");
  ASSERT_EQ(child->Count(), 2);
  EXPECT_EQ(child->Item(0)->GetAsInteger("MasterID"), 1);
  EXPECT_EQ(child->Item(1)->GetAsInteger("MasterID"), 2);
  EXPECT_EQ(Bytes(file), before);
}

// Element rows: (ElementID, ElementTypeID, FloorID, Description).
std::shared_ptr<zeb::IZEBModel> ElementModel() {
  auto model = Engine()->CreateModel(false);
  auto db = model->CreateDatabase("Business");
  auto& e = db->CreateTable("Element")->Schema()->Fields();
  e.Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID");
  // ElementID is ordinary data beside the key ID, which is why two rows can hold the same one.
  e.Add(zeb::TZEBFieldKind::fkNormalData, "ElementID", zeb::TZEBDataType::dtInteger);
  e.Add(zeb::TZEBFieldKind::fkNormalData, "ElementTypeID", zeb::TZEBDataType::dtInteger);
  e.Add(zeb::TZEBFieldKind::fkNormalData, "FloorID", zeb::TZEBDataType::dtInteger);
  e.Add(zeb::TZEBFieldKind::fkNormalData, "Description", zeb::TZEBDataType::dtString);
  auto& f = db->CreateTable("Floor")->Schema()->Fields();
  f.Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID");
  f.Add(zeb::TZEBFieldKind::fkNormalData, "FloorID", zeb::TZEBDataType::dtInteger);
  f.Add(zeb::TZEBFieldKind::fkNormalData, "RegionID", zeb::TZEBDataType::dtInteger);
  f.Add(zeb::TZEBFieldKind::fkNormalData, "Description", zeb::TZEBDataType::dtString);
  auto& t = db->CreateTable("ElementTypeDict")->Schema()->Fields();
  t.Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID");
  t.Add(zeb::TZEBFieldKind::fkNormalData, "ElementTypeID", zeb::TZEBDataType::dtInteger);
  t.Add(zeb::TZEBFieldKind::fkNormalData, "Code", zeb::TZEBDataType::dtString);
  t.Add(zeb::TZEBFieldKind::fkNormalData, "Description", zeb::TZEBDataType::dtString);
  model->SetState(zeb::TZEBState::Ready);
  auto add = [&](const char* table, std::vector<std::pair<const char*, base::Variant>> values) {
    auto t2 = model->FindTable("Business", table);
    auto row = t2->NewRecord();
    for (auto& [name, value] : values) row->SetValue(name, value);
    t2->Append(row);
  };
  add("Floor", {{"FloorID", base::Variant(1)},
                {"RegionID", base::Variant(100)},
                {"Description", base::Variant("首层")}});
  add("ElementTypeDict", {{"ElementTypeID", base::Variant(0)},
                          {"Code", base::Variant("Wall")},
                          {"Description", base::Variant("墙")}});
  // Row 100 is the region that floor 1 refers to, and its Description supplies the region name in
  // the report. ElementID 5 occurs twice, as Q-1 and Q-3, and 3 once.
  for (auto [id, type, name] : {std::tuple{100, 78, "区域1"}, std::tuple{5, 0, "Q-1"},
                                std::tuple{3, 0, "Q-2"}, std::tuple{5, 0, "Q-3"}})
    add("Element", {{"ElementID", base::Variant(id)},
                    {"ElementTypeID", base::Variant(type)},
                    {"FloorID", base::Variant(1)},
                    {"Description", base::Variant(name)}});
  return model;
}

TEST(DetectAfterOpen, DuplicateIdsGiveOneFindingAndTheReportLines) {
  auto model = ElementModel();
  TDetectAfterOpen detect(model, "整个工程", "构件ID重复检测", "第二行");
  // The constructor itself moves the model from Ready to Load; Repair brings it back to Ready.
  EXPECT_EQ(model->State(), zeb::TZEBState::Load);
  EXPECT_TRUE(detect.Detect());
  EXPECT_EQ(detect.GetState(), 3);
  ASSERT_EQ(detect.Findings().size(), 1u);
  const auto& f = detect.Findings()[0];
  EXPECT_EQ(f.ElementID, 5);
  EXPECT_EQ(f.TypeName, "墙");
  EXPECT_EQ(f.TypeCode, "Wall");
  EXPECT_EQ(f.FloorName, "首层");
  EXPECT_EQ(f.RegionName, "区域1");
  std::string report = detect.GetReport();
  EXPECT_TRUE(report.starts_with("报告名称:构件ID重复检测\r\n第二行\r\n日期:")) << report;
  // Finding 0 is described by the first of the two rows, Q-1, and reads as not repaired until
  // Repair has run.
  EXPECT_NE(report.find("\r\n检测范围:整个工程\r\n修复结果:\r\n序号，构件类型，构件名称，区域楼层，"
                        "修复方式，修复状态\r\n0:墙 Q-1 区域1-首层 删除重复构件ID 未修复\r\n"),
            std::string::npos)
      << report;
  EXPECT_TRUE(detect.Repair());
  EXPECT_EQ(model->State(), zeb::TZEBState::Ready);
  // One of the two rows with ElementID 5 is deleted, leaving three of the four.
  EXPECT_EQ(model->FindTable("Business", "Element")->Count(), 3);
  EXPECT_NE(detect.GetReport().find("已修复"), std::string::npos);

  TDetectAfterOpen sound(model, "", "", "");
  sound.Detect();
  EXPECT_TRUE(sound.Findings().empty());
  EXPECT_EQ(sound.GetReport(), "");
}

}  // namespace
}  // namespace mxt
