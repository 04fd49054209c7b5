// A takeoff container opened for comparison: read-only, its element world, state, quantities
// and the open check; hostile containers are refused without trace.

#include "projects/takeoff_project.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/registry.h"
#include "base/str_utils.h"
#include "base/stream.h"
#include "base/zip_file.h"
#include "engine/record_list.h"
#include "framework/app_info.h"
#include "framework/framework_test_util.h"
#include "framework/project_file_mgr.h"
#include "framework/sys_model_manager.h"
#include "model/core/edo_container.h"
#include "model/core/element_types.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/shape_factory.h"
#include "platform/engine_loader.h"
#include "platform/model_stream.h"
#include "projects/bill_feature_stream.h"
#include "projects/calc_rule_db_info.h"
#include "projects/container_fixture.h"
#include "projects/detect_section.h"
#include "projects/increment_log_file.h"
#include "projects/layer_setting.h"
#include "projects/proj_increment_log.h"
#include "projects/project_state.h"

namespace mxt::test {
namespace {

using Project = std::unique_ptr<TMXT2008Project4VPQ>;

// Rule registrations in the sandbox's registry format: bill rules with ID 11 and DBID 1, norm
// rules with ID 12 and DBID 2, both of content 9.1.5. The tests depend on these values: the sample
// project names norm rule 12, so its rule path becomes the norm InstallDir. The raw string starts
// right at the bracket, so the file has no blank first line.
constexpr char kRules[] = R"([\SOFTWARE\Tavelorix\CalcRule\9.0\清单规则R9.0]
IsBillRule=1
CalcRuleID=11
DBID=1
InstallDir=/rules/bill
DataBaseName=Bill.zeb
InnerVersion=9.1.5
[\SOFTWARE\Tavelorix\CalcRule\9.0\定额规则R9.0]
IsBillRule=0
CalcRuleID=12
DBID=2
InstallDir=/rules/norm
DataBaseName=Norm.zeb
InnerVersion=9.1.5
)";

// Fixture for opening containers inside a sandbox. Each test gets its own folder and dialog
// recorder, while the system models, hooks, rule service and dialog service are process-wide, so
// they are set up and cleared around each test. Projects are locals of the test bodies and so are
// closed before the sandbox member goes away.
class TakeoffProject : public ::testing::Test {
 protected:
  // Done once for the suite, because the registered factories hold for the whole process. The
  // result of SampleOutput is dropped here; tests call it again for the paths of the files.
  static void SetUpTestSuite() {
    TEdgeInfoFactroy::RegisterEdgeInfos();
    TFaceElevInfoFactroy::RegisterFaceElevInfos();
    MXTShape::RegisterShapeFactories();
    SampleOutput();
  }
  // Releasing before installing gives each test new system models, even if an earlier test left
  // some behind. The dialog service comes from the fixture, so prompts are recorded and can be
  // answered without a user.
  void SetUp() override {
    orva::TORVASysModelManager::ReleaseInstance();
    orva::TORVASysModelManager::InstallSysModels();
    TMXTCalcRuleDBInfoService::SetInstance(nullptr);
    base::SetDialogService(Dialogs);
  }
  // The hooks have to be cleared: a test may install a lambda that captures its own locals by
  // reference, and a later open would call into a dead stack frame.
  void TearDown() override {
    MXT2008Project::SetHooks({});
    TMXTCalcRuleDBInfoService::SetInstance(nullptr);
    base::SetDialogService(nullptr);
    orva::TORVASysModelManager::ReleaseInstance();
  }
  // Puts kRules where the sandbox keeps the local machine hive. The service instance is dropped
  // after the write, so that rules looked up earlier do not stay in use. Call it before opening
  // with the check on.
  void InstallRules() {
    orva::test::WriteAll(Box / "config/HKEY_LOCAL_MACHINE.ini", kRules);
    TMXTCalcRuleDBInfoService::SetInstance(nullptr);
  }
  // Packs the model together with extra members, given as member name to raw bytes, and returns
  // the full path for Open or Refusal.
  std::string Write(const std::string& name, zeb::IZEBModel& model,
                    const std::map<std::string, std::string>& members = {}) {
    const std::string file = Box / name;
    WriteContainer(file, model, members);
    return file;
  }
  // Throws EMXTProjectOpenException when the open is refused. The version and rule check is off by
  // default, so most tests run without installed rules.
  Project Open(const std::string& file, bool check = false) {
    return TMXT2008Project4VPQ::Create(file, nullptr, nullptr, check);
  }
  // The reason of the refused open; nullopt when it opened.
  std::optional<std::string> Refusal(const std::string& file, bool check) {
    // The opened project is a temporary that dies at the end of the statement, so callers can look
    // for leftover temp entries right after the call. Other exception types are not caught and
    // fail the test.
    try {
      Open(file, check);
      return std::nullopt;
    } catch (const EMXTProjectOpenException& e) {
      // The exception text is only the fixed headline and the path. What went wrong is in Reason,
      // which is why the tests compare that.
      EXPECT_EQ(std::string(e.what()), "打开工程失败：\r\n" + file);
      return e.Reason();
    }
  }

  orva::test::TSandbox Box;
  std::shared_ptr<base::TAnsweringDialogService> Dialogs =
      std::make_shared<base::TAnsweringDialogService>();
};

TEST_F(TakeoffProject, OpensReadOnlyWithElementsStateAndQuantities) {
  auto model = LoadSampleModel();
  // Planted quantities by drawn element ID. The 12.5 of element 4242 is read back below through
  // the quantity manager.
  auto members = QtyMembers(Box.Root(), {{4242, 12.5}, {7, 3.25}});
  // HasCalcResults needs this member as well as a quantity file, so both are packed.
  members["PCWIntf.ZEB"] = InterfaceModelBytes(Box.Root());
  const std::string file = Write("A.MXT9", *model, members);
  // Snapshot taken before the open, compared again after the close to show that the file did not
  // change.
  const std::string bytes = ReadBytes(file);
  std::string workDir;
  {
    // The inner scope makes the project close before the checks on the work folder that follow it.
    Project project = Open(file);
    workDir = project->GetWorkDir();
    EXPECT_TRUE(base::DirectoryExists(workDir));
    EXPECT_EQ(project->GetQtyFileName(), workDir + "ProjData.Qty");

    auto draws = project->GetModel()->FindTable("Business", "ElementDrawObj");
    // Makes sure the loop below has rows to visit; over an empty table it would pass without
    // proving anything.
    ASSERT_GT(draws->Count(), 20);
    for (int i = 0; i < draws->Count(); ++i)
      EXPECT_NE(project->GetEDOContainer()->LoadEDOByID(draws->Item(i)->ID()), nullptr);
    EXPECT_EQ(project->GetCADContainer(), nullptr) << "no drawing without its maker";
    EXPECT_TRUE(project->GetSectionFailures().empty());

    EXPECT_EQ(project->GetExeBuild(), 3100);
    EXPECT_EQ(project->GetBidMode(), 3);
    EXPECT_EQ(project->GetWorkMode(), 0) << "side A keeps work quantities";
    EXPECT_EQ(project->GetSoftwareVersion(), "9.1.0.3100");
    EXPECT_EQ(project->GetNormCalcRuleID(), 12);
    // Loading fills state and builds elements, and none of that may count as a change by the user.
    EXPECT_FALSE(project->IsModified());

    auto state = project->GetProjectState()->GetModelState();
    ASSERT_NE(state->GetCurRegion(), nullptr);
    EXPECT_EQ(state->GetCurRegion()->GetAsInteger("ElementTypeID"), ett::Region);
    ASSERT_NE(state->GetCurFloor(), nullptr);
    EXPECT_TRUE(state->GetCurFloor()->GetAsBoolean("FirstFloorFlag"));
    // The current floor has to belong to the current region, not just be the first floor of some
    // region.
    EXPECT_EQ(state->GetCurFloor()->GetAsInteger("RegionID"), state->GetCurRegion()->ID());
    EXPECT_EQ(state->GetCurItemNumber(), -1);
    // The shipped layer settings: a column layer shows columns and the axes.
    const TMXTElementTypeSet columns = state->GetLayerSetting()->GetLayerTypes(25);
    EXPECT_TRUE(columns.Contains(25) && columns.Contains(74) && columns.Contains(75));

    EXPECT_TRUE(project->HasCalcResults());
    const auto records = project->GetQtyManager().GetReportQty(true, 4242);
    // An assertion that stops the test, since the next line reads the first record. 12.5 has an
    // exact binary form, so comparing with plain equality is sound.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Quantity, 12.5);
    // Asking twice has to give the same object, so callers may keep the reference while the
    // project lives. The record list is held to the same rule below.
    EXPECT_EQ(&project->GetQtyManager(), &project->GetQtyManager());
    EXPECT_NE(project->GetInterfaceModel(), nullptr);
    EXPECT_EQ(project->GetRecordList(), project->GetRecordList());
    EXPECT_EQ(project->GetRecordList()->Count(), 0);
  }
  // Closing the project removes its work folder; the path was copied out because the project is
  // gone by now.
  EXPECT_FALSE(base::DirectoryExists(workDir));
  EXPECT_TRUE(Box.TempEntries().empty());
  EXPECT_EQ(ReadBytes(file), bytes) << "the user's container is never written";
}

// Two projects in one process must not share a work folder or element container. A closes first
// here; in the generated-container test the locals are destroyed in reverse, so there B closes
// first.
TEST_F(TakeoffProject, BothSidesOpenSideBySideAndCloseInEitherOrder) {
  auto modelA = LoadSampleModel("A");
  auto modelB = LoadSampleModel("B");
  Project a = Open(Write("A.MXT9", *modelA));
  Project b = Open(Write("B.MXT9", *modelB));
  EXPECT_NE(a->GetWorkDir(), b->GetWorkDir());
  a.reset();
  // With A gone, each element of B must still load and name B's container as its owner, which
  // would fail if the two sides shared element state.
  auto draws = b->GetModel()->FindTable("Business", "ElementDrawObj");
  for (int i = 0; i < draws->Count(); ++i) {
    auto* edo = b->GetEDOContainer()->LoadEDOByID(draws->Item(i)->ID());
    ASSERT_NE(edo, nullptr);
    EXPECT_EQ(edo->GetOwner(), b->GetEDOContainer());
  }
  b.reset();
  EXPECT_TRUE(Box.TempEntries().empty());
}

TEST_F(TakeoffProject, GeneratedContainersOpenWithSectionsAndPlantedQuantities) {
  // Copies: the generator's files are shared by the tests of this run.
  const std::string fileA = Box / "A.MXT9", fileB = Box / "B.MXT9";
  fs::copy_file(SampleOutput().ContainerFile("A"), fileA);
  fs::copy_file(SampleOutput().ContainerFile("B"), fileB);
  const std::string bytesA = ReadBytes(fileA);
  // The rules the samples were calculated with, as installed.
  InstallSampleRules(Box);
  {
    // Opened with the check on, so the installed sample rules are compared too. The empty dialog
    // list below shows that this raises no prompt.
    Project a = Open(fileA, true);
    Project b = Open(fileB, true);
    EXPECT_TRUE(Dialogs->Texts().empty());
    EXPECT_TRUE(fs::exists(a->GetCalcRulePath() + "NormCalcRule.ZEB")) << a->GetCalcRulePath();
    // Quantities of side A by floor ID and element description, then by quantity code. The A pass
    // fills it and the B pass reads it, so the loop below has to visit A first.
    std::map<std::pair<int, std::string>, std::map<std::string, double>> quantitiesA;
    int planted = 0;
    for (TMXT2008Project4VPQ* side : {a.get(), b.get()}) {
      EXPECT_TRUE(side->HasCalcResults());
      ASSERT_NE(side->GetInterfaceModel(), nullptr);
      EXPECT_GT(side->GetInterfaceModel()->FindTable("PCW", "BQItem")->Count(), 0);
      auto model = side->GetModel();
      // The main region is Element row 0; the floors belong to it.
      auto state = side->GetProjectState()->GetModelState();
      ASSERT_NE(state->GetCurRegion(), nullptr);
      EXPECT_EQ(state->GetCurRegion()->ID(), 0);
      ASSERT_NE(state->GetCurFloor(), nullptr);
      EXPECT_EQ(state->GetCurFloor()->GetAsInteger("StartFloorNo"), 1);
      EXPECT_FALSE(side->HasRegionElements()) << "the main region alone";
      auto elements = model->FindTable("Business", "Element");
      // Counts element rows that carry a user object, which is where the built section hangs. Each
      // comparison adds 0 or 1.
      int sections = 0;
      for (int i = 0; i < elements->Count(); ++i)
        sections += elements->Item(i)->UserObject() != nullptr;
      EXPECT_GT(sections, 0);
      // Every drawn element but the region, the axes and the size marks has its quantities in
      // both sets; the planted expression changes one element's length on B (its other
      // quantities follow it).
      auto draws = model->FindTable("Business", "ElementDrawObj");
      for (int i = 0; i < draws->Count(); ++i) {
        // The drawn row holds only the ID of its element; type, floor and description come from
        // the Element row.
        auto element = elements->ByID(draws->Item(i)->GetAsInteger("ElementID"));
        const int type = element->GetAsInteger("ElementTypeID");
        if (type == ett::Region || type == ett::AxisGrid || type == ett::AssitAxis ||
            type == ett::SizeMark)
          continue;
        const auto bill = side->GetQtyManager().GetReportQty(true, draws->Item(i)->ID());
        const auto norm = side->GetQtyManager().GetReportQty(false, draws->Item(i)->ID());
        // An empty bill set stops the test here, as the norm set is then compared with it by size.
        ASSERT_FALSE(bill.empty()) << element->GetAsString("Description");
        ASSERT_EQ(norm.size(), bill.size());
        // The two sides are matched by floor and description, not by row ID. If several elements
        // of A share a key, the record read last stays in the map.
        const std::pair key{element->GetAsInteger("FloorID"), element->GetAsString("Description")};
        for (const auto& r : bill) {
          if (side == a.get()) {
            quantitiesA[key][r.Code] = r.Quantity;
          } else if (r.Code == "CD" && r.Expression.find("+0.500") != std::string::npos) {
            // The planted element is recognised by its length code and the "+0.500" in its
            // expression. If A has length L, B must have L + 0.5; the tolerance allows for
            // floating-point subtraction.
            ++planted;
            // Checked before the lookup, because operator[] on a missing key would insert an empty
            // entry and compare against 0.
            ASSERT_TRUE(quantitiesA.count(key));
            EXPECT_NEAR(r.Quantity - quantitiesA[key]["CD"], 0.5, 1e-9);
          }
        }
      }
    }
    EXPECT_EQ(planted, 1) << "one equal element booked with another expression";

    // Work items: side A as work quantities, side B as work items; one element books another
    // candidate on B; a "项" measure item on several elements of both sides; items of
    // elements without drawing on one floor.
    EXPECT_EQ(a->GetWorkMode(), 0);
    EXPECT_EQ(b->GetWorkMode(), 1);
    // Collects codes in a multiset, so a code booked by several elements is counted once for each
    // row and the totals below are row counts.
    auto codes = [](TMXT2008Project4VPQ& side, const char* table) {
      std::multiset<std::string> found;
      auto rows = side.GetModel()->FindTable("Business", table);
      for (int i = 0; i < rows->Count(); ++i) found.insert(rows->Item(i)->GetAsString("Code"));
      return found;
    };
    const auto billA = codes(*a, "ElementBQWorkQtyItem");
    const auto billB = codes(*b, "ElementBQWorkItem");
    // The moved booking: code ...001 occurs once on A and not at all on B, where ...002 takes its
    // place. The move alone leaves the number of rows unchanged.
    EXPECT_EQ(billA.count("011702006001"), 1u);
    EXPECT_EQ(billB.count("011702006001"), 0u);
    EXPECT_EQ(billB.count("011702006002"), 1u);
    EXPECT_GT(billA.count("011701001001"), 1u);
    EXPECT_EQ(billA.count("011701001001"), billB.count("011701001001"));
    // Work rows belong to elements: B lacks the rows of the column, the sump and the post-cast
    // strip only A has.
    EXPECT_EQ(billA.size(), billB.size() + 3);
    EXPECT_EQ(a->GetModel()->FindTable("Business", "ElementNormWorkQtyItem")->Count(),
              b->GetModel()->FindTable("Business", "ElementNormWorkItem")->Count() + 3);
    // Work rows of elements without drawing are kept in a table of their own, so they do not enter
    // the counts above.
    auto nm = b->GetModel()->FindTable("Business", "NMElementBQWorkQtyItem");
    EXPECT_GT(nm->Count(), 0);
    // The pricing interface lists every bill item the side books.
    auto items = b->GetInterfaceModel()->FindTable("PCW", "BQItem");
    for (const auto& code : billB)
      EXPECT_NE(items->Locate("Code", base::Variant(code)), nullptr) << code;

    // Bill items carry their item features as a "BQSpec" table stream.
    auto spec = Engine()->CreateModel(false);
    auto schema = spec->CreateDatabase("DB")->CreateTable("BQSpec")->Schema();
    Key(*schema, "BQSpecID");
    Data(*schema, "Description", zeb::TZEBDataType::dtString);
    Data(*schema, "BQSpecValID", zeb::TZEBDataType::dtString);
    Data(*schema, "OutPutFlag", kBool);
    Data(*schema, "ManualInputFlag", kBool);
    auto specTable = spec->FindTable("DB", "BQSpec");
    auto billRow = b->GetModel()->FindTable("Business", "ElementBQWorkItem")->Item(0);
    const std::string bytes = billRow->GetValue("BQSpecInfo").AsBytes();
    base::TMemoryStream stream;
    stream.Write(bytes.data(), bytes.size());
    // The write leaves the position at the end, so it is set back for the reader to start at the
    // first byte.
    stream.SetPosition(0);
    // Rows are read in the Load state, and the model goes back to Ready before they are looked at.
    spec->SetState(zeb::TZEBState::Load);
    zeb::TZEBTableStreamBuilder::ReadData(stream, *specTable);
    spec->SetState(zeb::TZEBState::Ready);
    ASSERT_GT(specTable->Count(), 0);
    EXPECT_EQ(specTable->Item(0)->GetAsString("Description"), "项目名称");
    // Items of one type share their features: the item's name, not the element's.
    EXPECT_EQ(specTable->Item(0)->GetAsString("BQSpecValID"), billRow->GetAsString("Description"));
  }
  EXPECT_EQ(ReadBytes(fileA), bytesA);
  EXPECT_TRUE(Box.TempEntries().empty());
}

TEST_F(TakeoffProject, CalculatedResultsNeedTheInterfaceModelAndAQtyFile) {
  // Both members are needed, and the interface model's name matches in any letter case. "ProjData_
  // 0.Qty" and "ProjData_ 5.Qty" count as results, while plain "ProjData.qty" does not;
  // "PCWIntf.ZEB.bak" is no substitute for the interface model.
  const struct {
    std::vector<std::string> Names;
    bool Expected;
  } cases[] = {{{"PCWIntf.ZEB", "ProjData_ 0.Qty"}, true},
               {{"pcwintf.zeb", "ProjData_ 5.Qty"}, true},
               {{"PCWIntf.ZEB"}, false},
               {{"PCWIntf.ZEB", "ProjData.qty"}, false},
               {{"ProjData.Qty", "PCWIntf.ZEB.bak"}, false}};
  // Contents the unpacking's checks let through: a model file, a quantity file's magic.
  const std::string modelFile = Box / "Empty.ZEB";
  auto engine = zeb::ZEBEngineUtils::GetEngine("");
  engine->GetSaver()->Save(modelFile, *engine->CreateModel(false));
  const std::string modelBytes = base::ReadFileBytes(modelFile);
  for (const auto& c : cases) {
    base::TZipFile zip;
    // The ending decides the content: "PCWIntf.ZEB" and "pcwintf.zeb" get model bytes, while
    // "PCWIntf.ZEB.bak" falls to the quantity magic like the .Qty names.
    for (const auto& name : c.Names)
      zip.AddBuffer(name, base::EndsText(".zeb", name) ? modelBytes : "HQB00001");
    zip.SaveAs(Box / "R.MXT9");
    // The check works on the file manager alone, so it can be tried on containers that hold no
    // project model at all.
    orva::TORVAProjectFileMgr manager(Box / "R.MXT9", false, true, "", nullptr);
    manager.Open();
    EXPECT_EQ(MXT2008Project::HasCalcResults(manager), c.Expected) << c.Names.front();
  }
  // Without the interface model the project answers no model, and opens all the same.
  auto model = LoadSampleModel();
  // Quantity members are packed without the interface model. That is a normal state for an
  // uncalculated project, so it gives a null model and not an exception.
  Project project = Open(Write("NoPCW.MXT9", *model, QtyMembers(Box.Root(), {})));
  EXPECT_FALSE(project->HasCalcResults());
  EXPECT_EQ(project->GetInterfaceModel(), nullptr);
}

// Each case opens one file twice: first with the check, comparing outcome, upgrade count and
// prompt, then without it, when the same file must open silently. The sample's own level is 9.144,
// so 9.145 is refused as newer even with an upgrader at hand.
TEST_F(TakeoffProject, OpenCheckRefusesNewerProjectsAndUpgradesOlderOnes) {
  const std::string newer = "这是一个新版工程文件[9.1.0.3100]\n\r请使用新版算量打开";
  const struct {
    const char* DBVersion;    // ProjInfo.LastWriteDBVersion
    const char* RuleContent;  // DBInfo.Version
    bool Rules;               // rules installed (content 9.1.5)
    bool Upgrader;
    bool Opens;
    int Upgrades;
    // A null pointer stands for the newer-project message above, and "*" for a prompt of which
    // only the start is compared.
    const char* Prompt;  // after "打开工程失败：\r\n" when the open check refuses; "" none
  } cases[] = {
      {"9.145", "9.144", false, true, false, 0, nullptr},
      {"9.144", "9.144", false, false, true, 0, ""},
      {"9.144", "9.144.3", true, true, true, 1, ""},
      {"9.144", "9.144.5", true, false, true, 0, ""},
      {"9.144", "9.144.7", true, true, false, 0,
       "这是一个新版计算规则工程文件[9.144.7]\n\r请使用新版算量打开"},
      {"9.100", "9.100", false, true, true, 1, ""},
      {"9.100", "9.100", false, false, false, 0, "*"},
  };
  // Numbers the files, so each case writes a container of its own.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.DBVersion) + " " + c.RuleContent);
    Dialogs->ClearRecords();
    // With content 9.1.5 installed, 9.144.3 leads to one upgrade, 9.144.5 to none and 9.144.7 to a
    // refusal. Without rules the content is not held against the project.
    if (c.Rules) InstallRules();
    // Counted through a reference by the hook below and gone at the end of the iteration, so the
    // hook must be removed before then.
    int upgrades = 0;
    if (c.Upgrader)
      MXT2008Project::SetHooks(
          {[&](zeb::IZEBModel&, TMXT2008Project&) { ++upgrades; }, {}, {}, {}, {}});
    auto model = LoadSampleModel();
    // The level and the rule content are set separately, so a case can make just one of them older
    // or newer.
    SetFirstRow(*model, "ProjInfo", {{"LastWriteDBVersion", c.DBVersion}});
    SetFirstRow(*model, "DBInfo", {{"Version", c.RuleContent}});
    const std::string file = Write("V" + std::to_string(n++) + ".MXT9", *model);
    const auto refusal = Refusal(file, true);
    EXPECT_EQ(!refusal.has_value(), c.Opens);
    EXPECT_EQ(upgrades, c.Upgrades);
    const auto texts = Dialogs->Texts();
    // The null case has to come first: building a std::string from a null pointer, as the next
    // branch does, is undefined.
    if (!c.Prompt) {
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0], newer);
    } else if (std::string(c.Prompt) == "*") {
      ASSERT_EQ(texts.size(), 1u);
      // rfind with position 0 finds only a match at the very start, so this tests a prefix and
      // leaves the rest of the text open.
      EXPECT_EQ(texts[0].rfind("打开工程失败：\r\n工程[", 0), 0u) << texts[0];
    } else if (*c.Prompt) {
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0], c.Prompt);
    } else {
      EXPECT_TRUE(texts.empty());
    }
    // Without the open check neither rules nor versions are looked at.
    MXT2008Project::SetHooks({});
    Dialogs->ClearRecords();
    // Even the project of the newer level opens here, and the one whose upgrade was missing too.
    EXPECT_FALSE(Refusal(file, false).has_value());
    EXPECT_TRUE(Dialogs->Texts().empty());
    TMXTCalcRuleDBInfoService::SetInstance(nullptr);
    // Takes away the rules a case may have installed, so the next one starts without them.
    // Removing a file that is not there just returns false.
    fs::remove(Box / "config/HKEY_LOCAL_MACHINE.ini");
  }
  EXPECT_TRUE(Box.TempEntries().empty());
}

TEST_F(TakeoffProject, RuleNamesFollowTheInstalledRulesAndTheVersionLogIsWrittenOnce) {
  InstallRules();
  auto model = LoadSampleModel();
  // The same content as the installed rules, 9.144.5 against 9.1.5, so the open neither upgrades
  // nor prompts.
  SetFirstRow(*model, "DBInfo", {{"Version", "9.144.5"}});
  Project project = Open(Write("Log.MXT9", *model), true);
  auto setting = project->GetModel()->FindTable("Business", "ProjSetting")->Item(0);
  // The shown name joins the registered name and the content version: the key ends in R9.0 and
  // InnerVersion is 9.1.5, which gives R9.1.5.
  EXPECT_EQ(setting->GetAsString("BQCalcRuleName"), "清单规则R9.1.5");
  EXPECT_EQ(setting->GetAsString("NormCalcRuleName"), "定额规则R9.1.5");
  // This is the InstallDir of norm rule 12 with a closing slash added, so a file name can be
  // appended directly.
  EXPECT_EQ(project->GetCalcRulePath(), "/rules/norm/");
  base::TIniFile log(project->GetWorkDir() + "ProjV.Log");
  // The "-" default shows up if the key is missing, so an unwritten log cannot pass as an empty
  // version.
  EXPECT_EQ(log.ReadString("CreateInfo", "ExeVer", "-"), "9.1.0.3100");
  EXPECT_EQ(log.ReadString("CreateInfo", "CalcRuleVer", "-"), "9.144.5");

  // A container that carries its log keeps it as it is.
  const std::string kept = "[CreateInfo]\nExeVer=9.0.0.1\n";
  Project second = Open(Write("Kept.MXT9", *model, {{"ProjV.Log", kept}}), true);
  // Compared byte for byte: not even the missing CalcRuleVer key is added to a log that came with
  // the container.
  EXPECT_EQ(ReadBytes(second->GetWorkDir() + "ProjV.Log"), kept);
}

TEST_F(TakeoffProject, RegionLibraryPathsAndOptions) {
  const std::string data = orva::ORVAAppInfo::Current()->GetCommonDataPath();
  // Paths and flags are derived separately. Norm database 2 gives "Norm2/" under rule 12 and
  // "Norm2R13/" under rule 13; under rule 99 it gives no path, yet both norm flags stay true. Bill
  // database 321 and norm databases 208, 297 and 388 have a library but no option.
  const struct {
    std::optional<int> BillDB, NormDB;
    int NormRule;
    const char* BillPath;
    const char* NormPath;
    bool BillLibrary, BillOption, NormLibrary, NormOption;
  } cases[] = {
      {1, 2, 12, "Regions/Bill1/", "Regions/Norm2/", true, true, true, true},
      {1, 2, 13, "Regions/Bill1/", "Regions/Norm2R13/", true, true, true, true},
      {321, 208, 22, "Regions/Bill321/", "Regions/Norm208/", true, false, true, false},
      {1, 297, 22, "Regions/Bill1/", "Regions/Norm297/", true, true, true, false},
      {1, 388, 22, "Regions/Bill1/", "Regions/Norm388/", true, true, true, false},
      {1, 2, 99, "Regions/Bill1/", "", true, true, true, true},
      {std::nullopt, std::nullopt, 12, "", "", false, false, false, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    auto model = LoadSampleModel();
    // A missing ID becomes an empty variant and not 0, so the last case tests null cells: no paths
    // and all four flags false.
    auto value = [](std::optional<int> v) { return v ? base::Variant(*v) : base::Variant(); };
    SetFirstRow(
        *model, "ProjInfo",
        {{"BQDBID", value(c.BillDB)}, {"NormDBID", value(c.NormDB)}, {"NormCalcRule", c.NormRule}});
    Project project = Open(Write("R" + std::to_string(n++) + ".MXT9", *model));
    // The expected paths are relative to the common data folder. An empty expectation means an
    // empty result, not the bare data folder.
    EXPECT_EQ(project->GetBillRegionPath(), *c.BillPath ? data + c.BillPath : "");
    EXPECT_EQ(project->GetNormRegionPath(), *c.NormPath ? data + c.NormPath : "");
    auto unmodel = project->GetProjectState()->GetUnModelState();
    EXPECT_EQ(unmodel->GetBillLibrary(), c.BillLibrary);
    EXPECT_EQ(unmodel->GetBillOption(), c.BillOption);
    EXPECT_EQ(unmodel->GetNormLibrary(), c.NormLibrary);
    EXPECT_EQ(unmodel->GetNormOption(), c.NormOption);
  }
}

TEST_F(TakeoffProject, VersionInfoAndBuildDefaults) {
  // A model with just the key column of ProjInfo, no rows and no HelpInfo table, so each value
  // below has to come from a default.
  auto bare = Engine()->CreateModel(false);
  bare->CreateDatabase("Business")
      ->CreateTable("ProjInfo")
      ->Schema()
      ->Fields()
      .Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID", zeb::TZEBDataType::dtInteger);
  bare->SetState(zeb::TZEBState::Ready);
  const TVersionInfo defaults = MXT2008Project::ReadVersionInfo(*bare);
  EXPECT_EQ(defaults.First, "");
  EXPECT_EQ(defaults.LastWriteDBVersion, "9.0");
  EXPECT_EQ(defaults.SoftwareVersion, "9.0.0.0");
  EXPECT_EQ(MXT2008Project::ExeBuildOf(*bare), 0);

  auto model = LoadSampleModel();
  // The build is the number after the last dot: "9.0.1.1858" gives 1858 and "77", having no dot,
  // gives 77. A last part that is not a number, as in "9.1.x", gives 0.
  const struct {
    const char* Exe;
    int Build;
  } builds[] = {{"9.0.1.1858", 1858}, {"9.1.x", 0}, {"", 0}, {"77", 77}};
  for (const auto& b : builds) {
    SetFirstRow(*model, "ProjInfo", {{"MXTExeVersion", b.Exe}});
    EXPECT_EQ(MXT2008Project::ExeBuildOf(*model), b.Build) << b.Exe;
  }
  auto help = model->FindTable("Business", "HelpInfo");
  AddRow(*help, {{"SoftwareVersion", "9.2.0.4000"}});
  EXPECT_EQ(MXT2008Project::ReadVersionInfo(*model).SoftwareVersion, "9.2.0.4000") << "last row";
  AddRow(*help, {{"SoftwareVersion", ""}});
  // An empty version in the last row leads to the default and not back to the 9.2.0.4000 of the
  // row before. The data level comes from ProjInfo and is not affected.
  EXPECT_EQ(MXT2008Project::ReadVersionInfo(*model).SoftwareVersion, "9.0.0.0");
  EXPECT_EQ(MXT2008Project::ReadVersionInfo(*model).LastWriteDBVersion, "9.144");
}

TEST_F(TakeoffProject, WithoutARegionRowNoRegionOrFloorIsCurrent) {
  auto model = LoadSampleModel();
  auto elements = model->FindTable("Business", "Element");
  // Picks out the rows of the region type. Floors refer to their region by RegionID, so without a
  // current region no floor can be current either.
  auto regions = elements->Select(
      [](zeb::IZEBRecord& row) { return row.GetAsInteger("ElementTypeID") == ett::Region; });
  ASSERT_GT(regions->Count(), 0);
  model->DeleteRecords(*regions);
  model->TakePendingCommand();
  Project project = Open(Write("NoRegion.MXT9", *model));
  auto state = project->GetProjectState()->GetModelState();
  EXPECT_EQ(state->GetCurRegion(), nullptr);
  EXPECT_EQ(state->GetCurFloor(), nullptr);
  EXPECT_FALSE(project->HasRegionElements());
}

TEST_F(TakeoffProject, HostileContainersAreRefusedWithoutTrace) {
  auto good = LoadSampleModel();
  const std::string goodFile = Write("Good.MXT9", *good);
  const std::string goodBytes = ReadBytes(goodFile);
  // Saved on its own to get the raw model bytes, which are halved below and put into an intact
  // zip. That way the damage lies in the model and not in the container.
  Engine()->GetSaver()->Save(Box / "model.ZEB", *good);
  const std::string modelBytes = ReadBytes(Box / "model.ZEB");

  auto cut = LoadSampleModel();
  auto draws = cut->FindTable("Business", "ElementDrawObj");
  auto row = draws->Item(draws->Count() / 2);
  const base::Variant geo = row->GetValue("GeoData");
  // Keeps the first half of one element's geometry. The zip and the model still load, so the fault
  // only shows when that element is built.
  row->SetValue("GeoData",
                base::Variant::FromBytes(geo.AsBytes().substr(0, geo.AsBytes().size() / 2)));
  cut->TakePendingCommand();
  const std::string cutGeo = Write("CutGeo.MXT9", *cut);

  // The cases fail at different depths: member names that lead out of the work folder, a zip cut
  // short, a cut model in a good zip, a zip without a project model, and cut geometry in a
  // loadable model.
  const struct {
    const char* Name;
    std::string Bytes;  // "" keeps the written file
  } cases[] = {
      {"Parent.MXT9", orva::test::RawZip({{"ProjData.ZEB", "x"}, {"../evil.txt", "evil"}})},
      {"Absolute.MXT9", orva::test::RawZip({{"/tmp/zeb_evil.txt", "evil"}})},
      {"Truncated.MXT9", goodBytes.substr(0, goodBytes.size() / 2)},
      {"CutModel.MXT9",
       orva::test::RawZip({{"ProjData.ZEB", modelBytes.substr(0, modelBytes.size() / 2)}})},
      {"NoModel.MXT9", orva::test::RawZip({{"ProjV.Log", "[CreateInfo]\n"}})},
      {"CutGeo.MXT9", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = Box / c.Name;
    if (!c.Bytes.empty()) WriteBytes(file, c.Bytes);
    // Read after the case's bytes are written, so the comparison covers what the refused open
    // itself does to the file.
    const std::string bytes = ReadBytes(file);
    EXPECT_TRUE(Refusal(file, false).has_value());
    EXPECT_EQ(ReadBytes(file), bytes);
    // Some cases fail after unpacking has begun, so a refusal also has to clear the work folder it
    // had made.
    EXPECT_TRUE(Box.TempEntries().empty());
  }
  EXPECT_FALSE(fs::exists(Box / "evil.txt"));
  // Covers an absolute member name being placed below the sandbox; the next check covers the real
  // path.
  EXPECT_FALSE(fs::exists(Box / "tmp/evil.txt"));
  EXPECT_FALSE(fs::exists("/tmp/zeb_evil.txt"));
  EXPECT_NE(Refusal(cutGeo, false)->find("构件数据已损坏"), std::string::npos);

  // A cut quantity file is refused when the quantities are asked for.
  auto members = QtyMembers(Box.Root(), {{1, 1.0}});
  std::string& part = members.begin()->second;
  // Keeps just the first 64 bytes of the quantity file, so it is present under its proper name but
  // incomplete.
  part.resize(64);
  Project project = Open(Write("CutQty.MXT9", *good, members));
  // The open itself succeeds because quantities are loaded on first use. Callers have to expect
  // this call to throw, and closing afterwards must still clean up.
  EXPECT_ANY_THROW(project->GetQtyManager());
  project.reset();
  EXPECT_TRUE(Box.TempEntries().empty());
}

// Needs only the engine and no project, so it runs without the fixture. RelaxSchema rewrites
// conditions so that a null offset or width passes, and must leave unrelated ones alone.
TEST(TakeoffSchemaRelaxation, ChecksAndAxisOffsetConstraintsAcceptNulls) {
  auto model = Engine()->CreateModel(false);
  auto db = model->CreateDatabase("Business");
  // Adds a float field with a check expression. The properties are edited in a local copy, so they
  // have to be set back on the field to take effect.
  const auto check = [](zeb::IZEBTableSchema& schema, const char* name, const char* expr,
                        bool keep) {
    auto field = Data(schema, name, kFloat);
    auto props = field->Props();
    props.CheckExpr = expr;
    props.CheckKeepExpr = keep;
    field->SetProps(props);
  };
  auto wall = db->CreateTable("wall_geo")->Schema();
  Key(*wall, "ID");
  check(*wall, "AxisOffset", "AxisOffset>=0", false);
  check(*wall, "Width", "Width>0", true);
  // In r1 both names get a null guard. In r2 "SectionWidth" contains "Width" but must not be taken
  // for it, so only Thickness and AxisOffset are guarded. r3 names no axis offset and stays as it
  // is.
  wall->SetRuleDefs(0, {{"r1", "AxisOffset<Width", "", ""},
                        {"r2", "AxisOffset<SectionWidth+Thickness", "", ""},
                        {"r3", "Height>0", "", ""}});
  auto other = db->CreateTable("Room")->Schema();
  Key(*other, "ID");
  other->SetRuleDefs(1, {{"r", "AxisOffset>0", "", ""}});
  model->SetState(zeb::TZEBState::Ready);

  MXT2008Project::RelaxSchema(*model);
  // The model is left in the Design state, so a caller has to set it to Ready again before using
  // its data.
  EXPECT_EQ(model->State(), zeb::TZEBState::Design);
  EXPECT_EQ(wall->Fields().ByName("AxisOffset")->Props().CheckExpr,
            "IsNull(AxisOffset) or (AxisOffset>=0)");
  EXPECT_EQ(wall->Fields().ByName("Width")->Props().CheckExpr, "Width>0") << "kept by its option";
  const auto& rules = wall->RuleDefs(0);
  EXPECT_EQ(rules[0].Constraint, "IsNull(Width) or IsNull(AxisOffset) or (AxisOffset<Width)");
  EXPECT_EQ(rules[1].Constraint,
            "IsNull(Thickness) or IsNull(AxisOffset) or (AxisOffset<SectionWidth+Thickness)");
  EXPECT_EQ(rules[2].Constraint, "Height>0");
  EXPECT_EQ(other->RuleDefs(1)[0].Constraint, "AxisOffset>0") << "not a line-element table";
}

}  // namespace
}  // namespace mxt::test

namespace mxt::test {
namespace {

TEST_F(TakeoffProject, ADanglingReferenceIsRepairedWithConsentAndTheProjectOpens) {
  // Installs the detection that finds the broken reference and offers the repair.
  InstallDetectHooks();
  auto model = LoadSampleModel();
  auto draws = model->FindTable("Business", "ElementDrawObj");
  const int before = draws->Count();
  // Set before the edit below, which gives an element a reference that no Element row answers.
  model->SetState(zeb::TZEBState::Load);
  // A drawn element in the middle that no other hangs on.
  std::set<std::int32_t> parents;
  // Both parent fields are collected. Removing a row that others refer to could affect more than
  // that row, and the expected count of one less would no longer hold.
  for (int i = 0; i < before; ++i)
    for (const char* field : {"EDOPID", "CompositeEDOPID"})
      if (!draws->Item(i)->IsNull(field)) parents.insert(draws->Item(i)->GetAsInteger(field));
  int middle = before / 2;
  while (parents.count(draws->Item(middle)->ID())) ++middle;
  // No element has this ID; the prompt has to quote it.
  draws->Item(middle)->SetAsInteger("ElementID", 987654);
  const std::string file = Write("Dangling.MXT9", *model);
  const std::string bytes = ReadBytes(file);

  // Declined: nothing is repaired and the open is refused.
  Dialogs->QueueAnswer(base::kMrNo);
  // Refused although the version check is off, so the detection does not depend on that flag.
  EXPECT_TRUE(Refusal(file, false).has_value());
  ASSERT_EQ(Dialogs->Texts().size(), 1u);
  EXPECT_NE(Dialogs->Texts()[0].find("[987654]在其主表中不存在"), std::string::npos)
      << Dialogs->Texts()[0];
  EXPECT_NE(Dialogs->Texts()[0].find("修复请点\"是\"，不修复请点\"否\""), std::string::npos);

  // Clears the first prompt, so the count after the second open covers that open alone.
  Dialogs->ClearRecords();
  Dialogs->QueueAnswer(base::kMrYes);
  {
    Project project = Open(file);
    // The repair drops the one dangling row from the opened copy. The file keeps its bytes, so a
    // later open meets the same damage again.
    EXPECT_EQ(project->GetModel()->FindTable("Business", "ElementDrawObj")->Count(), before - 1);
  }
  EXPECT_EQ(Dialogs->Texts().size(), 1u);
  EXPECT_EQ(ReadBytes(file), bytes);
  EXPECT_TRUE(Box.TempEntries().empty());
}

}  // namespace
}  // namespace mxt::test

namespace mxt::test {
namespace {

TEST_F(TakeoffProject, EveryDamagedSampleGetsItsCodeAndMessage) {
  // The generator is looked up beside the running test binary, so the test does not depend on the
  // current directory.
  const fs::path generator = fs::read_symlink("/proc/self/exe").parent_path() / "samplegen";
  // A file that is no zip and a zip without a model share code 1. Codes 2, 3 and 5 tell apart a
  // cut container, an unreadable model and a broken reference.
  const struct {
    const char* Kind;
    int Code;
    const char* Problem;  // the start of the message shown
  } cases[] = {
      {"notzip", 1, kDetectCode1Problem},
      {"cut", 2, kDetectCode2Problem},
      {"nomodel", 1, kDetectCode1Problem},
      {"badmodel", 3, kDetectCode3Problem},
      {"dangling", 5, "[ElementDrawObj]表外键字段[ElementID]的值[987654]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Kind);
    const fs::path output = Box / c.Kind;
    const std::string command =
        generator.string() + " --damage " + c.Kind + " " + output.string() + " >/dev/null";
    // A non-zero exit stops the test, since the files checked next would be missing or stale.
    ASSERT_EQ(std::system(command.c_str()), 0);
    Dialogs->ClearRecords();
    // Detection works on the path alone and reports through its code and one dialog; no project is
    // opened.
    TDetectBeforeOpen detect((output / "B.MXT9").string());
    detect.Detect();
    EXPECT_EQ(detect.GetCode(), c.Code);
    ASSERT_EQ(Dialogs->Texts().size(), 1u);
    // Only the start is compared, as the message may go on after the problem.
    EXPECT_TRUE(Dialogs->Texts()[0].starts_with(c.Problem)) << Dialogs->Texts()[0];
    // Side A stays sound.
    TDetectBeforeOpen sound((output / "A.MXT9").string());
    sound.Detect();
    // The code -1 means that no damage was found.
    EXPECT_EQ(sound.GetCode(), -1);
  }
  // A drawn element whose shape does not decode refuses the open with a report of it; a
  // child's fault is reported on its parent.
  for (const char* kind : {"shape", "childshape"}) {
    SCOPED_TRACE(kind);
    const fs::path output = Box / kind;
    ASSERT_EQ(std::system(
                  (generator.string() + " --damage " + kind + " " + output.string() + " >/dev/null")
                      .c_str()),
              0);
    // Refusal is not used here because it returns only the reason, and this part needs the report
    // as well.
    try {
      Open((output / "B.MXT9").string(), false);
      // Reached only if the open did not throw.
      ADD_FAILURE() << "opened";
    } catch (const EMXTProjectOpenException& e) {
      EXPECT_NE(e.Reason().find("构件数据已损坏"), std::string::npos);
      const std::string& report = e.Report();
      EXPECT_TRUE(report.starts_with("报告名称:创建图元阶段：错误图元列表\r\nLoadEdo\r\n"))
          << report;
      // The finding of a drawn element by its id, "" when none.
      auto findingOf = [&](const std::string& id) {
        // The colon before and the space after the ID fence it in: looking for 12 matches neither
        // 112 nor 123.
        for (const auto& line : base::SplitString(report, '\n'))
          if (line.find(':' + id + ' ') != std::string::npos) return line;
        return std::string();
      };
      if (std::string(kind) == "shape") {
        // The row that could not be built is to be deleted as data.
        std::vector<std::string> unbuilt;
        // Exactly one line may propose deletion; more would mean that sound elements were reported
        // along with the damaged one.
        for (const auto& line : base::SplitString(report, '\n'))
          if (line.find(" 删除数据 未修复") != std::string::npos) unbuilt.push_back(line);
        EXPECT_EQ(unbuilt.size(), 1u) << report;
      } else {
        // The damaged child (the first drawn element with a parent) is reported on its
        // parent.
        auto model = LoadSampleModel("B");
        auto draws = model->FindTable("Business", "ElementDrawObj");
        std::string child, parent;
        for (int i = 0; i < draws->Count() && child.empty(); ++i) {
          auto row = draws->Item(i);
          // Skips rows without a parent and rows whose parent does not exist, so the first row
          // left is the damaged child.
          if (row->IsNull("EDOPID") || !draws->ByID(row->GetAsInteger("EDOPID"))) continue;
          child = std::to_string(row->ID());
          parent = row->GetAsString("EDOPID");
        }
        ASSERT_FALSE(child.empty());
        EXPECT_EQ(findingOf(child), "") << report;
        EXPECT_NE(findingOf(parent), "") << report;
      }
    }
  }
}

}  // namespace
}  // namespace mxt::test

namespace mxt::test {
namespace {

// Samples of an older data level: the level in the project information, the bill-spec
// streams in the level's layout, the three change logs packed with each side.
TEST_F(TakeoffProject, OlderLevelSamplesCarryTheLevelTheirStreamsAndTheChangeLogs) {
  const fs::path generator = fs::read_symlink("/proc/self/exe").parent_path() / "samplegen";
  const struct {
    const char* Level;
    bool WithoutFlag;  // the older layout without "ManualInputFlag", else with it
  } cases[] = {{"9.26", true}, {"9.100", false}};
  // Against the rules the samples were calculated with, as installed, the rule content of an
  // older level is older (so an open of the current level would upgrade it too); the current
  // sample's is the same.
  InstallSampleRules(Box);
  // The comparison gives 0 for equal content and, as used below, -1 when the project's content is
  // older than the installed rules.
  EXPECT_EQ(MXT2008Project::CompareRuleContent(*LoadSampleModel("A")), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Level);
    const fs::path output = Box / c.Level;
    // The level and build come back in the versions checked below: level 9.26 with build 2800
    // gives rule content "9.26.0.2800" and program version "9.1.0.2800".
    ASSERT_EQ(std::system((generator.string() + " --level " + c.Level + " --build 2800 " +
                           output.string() + " >/dev/null")
                              .c_str()),
              0);
    for (const char* side : {"A", "B"}) {
      SCOPED_TRACE(side);
      auto model = Engine()->CreateModel(false);
      // Loads the generator's unpacked model from the side's folder; the packed container is only
      // looked into for its logs.
      Engine()->GetLoader()->Load((output / side / "ProjData.ZEB").string(), *model);
      model->SetState(zeb::TZEBState::Ready);
      auto info = model->FindTable("Business", "ProjInfo")->Item(0);
      EXPECT_EQ(info->GetAsString("LastWriteDBVersion"), c.Level);
      EXPECT_EQ(info->GetAsString("LastWriteBuildVersion"), "9.1.0.2800");
      EXPECT_EQ(model->FindTable("Business", "DBInfo")->Item(0)->GetAsString("Version"),
                std::string(c.Level) + ".0.2800");
      EXPECT_EQ(MXT2008Project::CompareRuleContent(*model), -1);
      int streams = 0;
      // Side A books work quantities and side B work items, so both tables are searched and the
      // streams are counted over the two.
      for (const char* table : {"ElementBQWorkQtyItem", "ElementBQWorkItem"}) {
        auto rows = model->FindTable("Business", table);
        for (int i = 0; i < rows->Count(); ++i) {
          auto row = rows->Item(i);
          if (row->IsNull("BQSpecInfo")) continue;
          ++streams;
          // This loader accepts only the layout without the flag, so its result has to follow the
          // case: true for 9.26, false for 9.100.
          EXPECT_EQ(TryLoadBQSpecInfo(*row), c.WithoutFlag);
          const std::string bytes = row->GetValue("BQSpecInfo").AsBytes();
          if (!c.WithoutFlag) {
            // The layout with the flag has to load into a model built with that column.
            EXPECT_NO_THROW(LoadBQSpecBytes(bytes, *BuildBQSpecModel(true)));
          }
          // The reader for either layout must give the same features, whichever of the two wrote
          // the stream.
          auto features = ReadBQSpecAnyLayout(bytes)->Database(0)->Table(0);
          ASSERT_GT(features->Count(), 0);
          EXPECT_EQ(features->Item(0)->GetAsString("Description"), "项目名称");
        }
      }
      // Guards against a sample in which no row carried a stream, where the checks above would
      // never have run.
      EXPECT_GT(streams, 0);
      base::TZipFile container;
      container.Open((output / (std::string(side) + ".MXT9")).string());
      for (const char* log :
           {"EDOIncrementLog.txt", "WorksIncrementLog.txt", "FloorIncrementLog.txt"})
        EXPECT_GE(container.IndexOf(log), 0) << log;
      TMXTIncrementLog edoLog;
      edoLog.Open((output / side / "EDOIncrementLog.txt").string());
      // The element log holds one entry for each drawn element, so its count has to equal the
      // table's.
      EXPECT_EQ(edoLog.GetCount(), model->FindTable("Business", "ElementDrawObj")->Count());
    }
  }
  TMXTCalcRuleDBInfoService::SetInstance(nullptr);
}

}  // namespace
}  // namespace mxt::test

namespace mxt::test {
namespace {

// A project opened for editing keeps its change logs in its work folder and fills them from
// the model; a comparison side has none.
TEST_F(TakeoffProject, AnEditingProjectKeepsChangeLogsAndAComparisonSideNone) {
  const std::string file = Box / "A.MXT9";
  // Works on a copy, because this file is opened for editing and the generated one is shared.
  fs::copy_file(SampleOutput().ContainerFile("A"), file);
  InstallSampleRules(Box);
  {
    TMXT2008Project editing;
    // The editing class reports failure through its return value and GetOpenError, unlike the
    // comparison side, which throws.
    ASSERT_TRUE(editing.OpenProject(file, false, nullptr, true, nullptr, "", true))
        << editing.GetOpenError();
    TMXTProjIncrementLog* logs = editing.GetIncrementLog();
    ASSERT_NE(logs, nullptr);
    for (const char* name : {kEDOIncrementLogFile, kWorksIncrementLogFile, kFloorIncrementLogFile})
      EXPECT_TRUE(fs::exists(editing.GetWorkDir() + name)) << name;
    auto work = editing.GetModel()->FindTable("Business", "ElementWorkQty")->Item(0);
    const std::int32_t element = work->GetAsInteger("ElementID");
    // The baseline: the element must not be in the works log yet, or the check after the edit
    // would prove nothing.
    EXPECT_FALSE(logs->GetWorksLog()->Contains(element));
    // Setting the cell is all it takes. The log follows changes of the model, and the entry is
    // made under the element's ID, not the work row's.
    work->SetValue("QtyExpr", "TJ*2");
    EXPECT_TRUE(logs->GetWorksLog()->Contains(element));
  }
  // Opened after the editing project has closed, from the same file, so the missing log is due to
  // the kind of project and not to the container.
  Project side = Open(file, false);
  EXPECT_EQ(side->GetIncrementLog(), nullptr);
}

}  // namespace
}  // namespace mxt::test
