// The takeoff upgrade through the takeoff open: older samples open upgraded in memory, their
// files untouched; the template of the project's rule; the after-load pass with and without a
// packer.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/str_utils.h"
#include "base/stream.h"
#include "base/zip_file.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/framework_test_util.h"
#include "framework/project_file_mgr.h"
#include "framework/project_file_service.h"
#include "framework/sys_model_manager.h"
#include "model/core/common_utils.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/shape_factory.h"
#include "platform/engine_loader.h"
#include "platform/model_stream.h"
#include "projects/calc_rule_db_info.h"
#include "projects/container_fixture.h"
#include "projects/edo_prop_stream_upgrader.h"
#include "projects/project_upgrader.h"
#include "projects/qty_store.h"
#include "projects/takeoff_project.h"
#include "projects/upgrade_edo_loaded.h"

namespace mxt::test {
namespace {

// Records what it is asked to pack.
class TRecordingPacker : public orva::IORVAProjectFileService {
 public:
  std::vector<std::string> Lists;
  bool UnzipTo(const std::string& zipFile, const std::string& folder) override {
    base::TZipFile zip;
    zip.Open(zipFile);
    zip.ExtractAll(folder);
    return true;
  }
  bool ZipFileList(const std::string& files, const std::string&) override {
    Lists.push_back(files);
    return true;
  }
  std::string MakeBackup(const std::string&, int, const std::string&, const std::string&) override {
    return {};
  }
  bool UnzipToList(const std::string& zipFile, const std::string& folder,
                   std::vector<std::string>* list) override {
    base::TZipFile zip;
    zip.Open(zipFile);
    zip.ExtractAll(folder);
    for (int i = 0; list && i < zip.Count(); ++i)
      list->push_back(base::IncludeTrailingPathDelimiter(folder) + zip.Entry(i).Name());
    return true;
  }
  bool ZipFiles(const std::vector<std::string>&, const std::string&) override { return false; }
  bool UnzipExceptNotepad(const std::string& zipFile, const std::string& folder) override {
    return UnzipTo(zipFile, folder);
  }
  bool PackByProgram(const std::vector<std::string>&, const std::string&) override { return false; }
};

// A takeoff project opened for editing with a packer: its upgrade runs the comparison's
// upgrader, so that the after-load pass sees an upgraded project and a packer.
class TPackedProject : public TMXT2008Project {
 protected:
  void Upgrade(zeb::IZEBModel& model) override {
    MXT2008Project::Hooks().UpgradeForComparison(model, *this);
  }
  bool CheckRuleInstalled(zeb::IZEBModel&, std::string& message) override {
    message.clear();
    return true;
  }
  bool CheckRuleVersion(zeb::IZEBModel&, std::string& message) override {
    message.clear();
    return true;
  }
  void CreateIncrementLog() override {}
};

class TakeoffUpgrade : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TEdgeInfoFactroy::RegisterEdgeInfos();
    TFaceElevInfoFactroy::RegisterFaceElevInfos();
    MXTShape::RegisterShapeFactories();
    SampleOutput();
  }
  void SetUp() override {
    orva::TORVASysModelManager::ReleaseInstance();
    orva::TORVASysModelManager::InstallSysModels();
    TMXTCalcRuleDBInfoService::SetInstance(nullptr);
    base::SetDialogService(Dialogs);
    fs::create_directories(Box / "tmp");
    InstallUpgradeHooks();
    // The layout catalogue of the data folder installed just now.
    MXTEdoLayouts::Reset();
  }
  void TearDown() override {
    MXT2008Project::SetHooks({});
    MXTEdoLayouts::Reset();
    TMXTProjectUpgrader::SetTemplateArchive("");
    TMXTCalcRuleDBInfoService::SetInstance(nullptr);
    base::SetDialogService(nullptr);
    orva::TORVASysModelManager::ReleaseInstance();
  }
  // An archive of rule templates: the shipped takeoff template under each member name.
  std::string MakeArchive(const std::vector<std::string>& members) {
    const std::string source = MXTCommonUtils::GetExePath() + "data/MXT/ProjData.ZEB";
    base::TZipFile zip;
    for (const auto& name : members) zip.AddFile(source, name);
    const std::string archive = Box / "CalcRules.cr";
    zip.SaveAs(archive);
    TMXTProjectUpgrader::SetTemplateArchive(archive);
    return archive;
  }
  // The sample side A at an older data level, written as a container.
  std::string OlderSample(const std::string& name, const char* level, const char* build,
                          const std::map<std::string, std::string>& members = {}) {
    auto model = LoadSampleModel();
    SetFirstRow(*model, "ProjInfo",
                {{"LastWriteDBVersion", level}, {"LastWriteBuildVersion", build}});
    SetFirstRow(*model, "DBInfo", {{"Version", std::string(level) + ".1"}});
    // The current sample's property streams are in today's layouts, which no build of an older
    // level wrote: stored as none, they have nothing to convert.
    auto edos = model->FindTable("Business", "ElementDrawObj");
    for (int i = 0; i < edos->Count(); ++i) edos->Item(i)->SetValue("PropData", base::Variant());
    model->TakePendingCommand();
    const std::string file = Box / name;
    WriteContainer(file, *model, members);
    return file;
  }
  std::vector<std::string> TempLeftovers() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Box / "tmp")) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("MXTCalcRule", 0) == 0) names.push_back(name);
    }
    return names;
  }

  orva::test::TSandbox Box;
  std::shared_ptr<base::TAnsweringDialogService> Dialogs =
      std::make_shared<base::TAnsweringDialogService>();
};

std::string FirstRowText(const zeb::IZEBModel& model, const char* table, const char* field) {
  return model.FindTable("Business", table)->Item(0)->GetAsString(field);
}

int CountEDOs(TMXT2008Project& project) {
  auto all = project.GetEDOContainer()->CreateIteratorAll();
  return all->Count();
}

TEST_F(TakeoffUpgrade, OlderSideOpensUpgradedInMemoryAndItsFileStaysAsItWas) {
  MakeArchive({"12.zeb"});
  const std::string file = OlderSample("Old.MXT9", "9.040", "9.1.0.752");
  const std::string before = ReadBytes(file);
  auto project = TMXT2008Project4VPQ::Create(file, nullptr, nullptr, true);
  ASSERT_TRUE(project->GetOpened());
  const auto& model = *project->GetModel();
  // The comparison's upgrader writes no stamps.
  EXPECT_EQ(FirstRowText(model, "ProjInfo", "LastWriteDBVersion"), "9.040");
  EXPECT_EQ(FirstRowText(model, "ProjInfo", "LastWriteBuildVersion"), "9.1.0.752");
  EXPECT_EQ(FirstRowText(model, "DBInfo", "Version"), "9.040.1");
  // Every element stands on a floor of its own now.
  auto elements = model.FindTable("Business", "Element");
  for (int i = 0; i < elements->Count(); ++i) {
    auto e = elements->Item(i);
    const int type = e->GetAsInteger("ElementTypeID");
    if (type != 74 && type != 75 && type != 78) {
      EXPECT_FALSE(e->IsNull("FloorID")) << e->ID();
    }
  }
  // The same drawn elements as the current-level side.
  const std::string current = Box / "Current.MXT9";
  WriteContainer(current, *LoadSampleModel());
  auto plain = TMXT2008Project4VPQ::Create(current, nullptr, nullptr, true);
  EXPECT_EQ(CountEDOs(*project), CountEDOs(*plain));
  project.reset();
  EXPECT_EQ(ReadBytes(file), before);
  EXPECT_TRUE(TempLeftovers().empty()) << "the extracted template goes";
  EXPECT_EQ(TMXTUpgradeProjectResultInfo::Instance().OldVersion, -1);
  EXPECT_FALSE(TMXTUpgradeProjectResultInfo::Instance().LintelFlag);
}

TEST_F(TakeoffUpgrade, WithoutTheRulesTemplateTheOpenIsRefused) {
  // A rule the program ships no template for, and an archive without the rule's member.
  auto model = LoadSampleModel();
  SetFirstRow(*model, "ProjInfo",
              {{"LastWriteDBVersion", "9.100"}, {"NormCalcRule", 77}, {"BillCalcRule", 78}});
  const std::string unknownRule = Box / "Unknown.MXT9";
  WriteContainer(unknownRule, *model);
  const std::string file = OlderSample("Old.MXT9", "9.100", "9.1.0.900");
  for (bool withArchive : {false, true}) {
    SCOPED_TRACE(withArchive);
    if (withArchive) {
      MakeArchive({"99.zeb"});
    } else {
      TMXTProjectUpgrader::SetTemplateArchive(Box / "missing.cr");
    }
    try {
      TMXT2008Project4VPQ::Create(withArchive ? file : unknownRule, nullptr, nullptr, true);
      ADD_FAILURE() << "opened";
    } catch (const EMXTProjectOpenException& e) {
      EXPECT_EQ(e.Reason(), kMsgNoRuleLibrary);
    }
  }
  EXPECT_TRUE(TempLeftovers().empty());
}

TEST_F(TakeoffUpgrade, TemplateOfTheNormRuleElseTheBillRule) {
  MakeArchive({"11.zeb", "12.zeb"});
  auto model = LoadSampleModel();
  std::string path;
  ASSERT_TRUE(TMXTProjectUpgrader::LocateTemplate(*model, path));
  EXPECT_EQ(fs::path(path).filename(), "12.zeb");
  EXPECT_NE(path.find(Box / "tmp"), std::string::npos);
  fs::remove_all(fs::path(path).parent_path());
  SetFirstRow(*model, "ProjInfo", {{"NormCalcRule", base::Variant()}});
  ASSERT_TRUE(TMXTProjectUpgrader::LocateTemplate(*model, path));
  EXPECT_EQ(fs::path(path).filename(), "11.zeb");
  fs::remove_all(fs::path(path).parent_path());
  // Without an archive the program's own template of the rule is copied: the copy goes, the
  // shipped file stays.
  TMXTProjectUpgrader::SetTemplateArchive(Box / "missing.cr");
  const std::string shipped = FindCalcRuleTemplate(11);
  ASSERT_FALSE(shipped.empty());
  ASSERT_TRUE(TMXTProjectUpgrader::LocateTemplate(*model, path));
  EXPECT_NE(path, shipped);
  EXPECT_EQ(ReadBytes(path), ReadBytes(shipped));
  fs::remove_all(fs::path(path).parent_path());
  EXPECT_TRUE(fs::exists(shipped));
}

TEST_F(TakeoffUpgrade, PackerKeepsQuantityFilesUnlessTheUpgradeInvalidatedThem) {
  const std::pair<int, int> crossings[] = {{9140, 9144}, {9011, 9012}, {9130, 9131}};
  for (auto [from, to] : crossings)
    EXPECT_TRUE(TMXTUpgradeProjectEdoLoaded::QuantitiesInvalidated(from, to)) << from;
  EXPECT_FALSE(TMXTUpgradeProjectEdoLoaded::QuantitiesInvalidated(9141, 9144));
  EXPECT_FALSE(TMXTUpgradeProjectEdoLoaded::QuantitiesInvalidated(9012, 9034));

  MakeArchive({"12.zeb"});
  const auto quantities = QtyMembers(Box.Root(), {{1, 2.5}});
  for (auto [level, keeps] : {std::pair{"9.141", true}, std::pair{"9.140", false}}) {
    SCOPED_TRACE(level);
    const std::string file =
        OlderSample(std::string("P") + level + ".MXT9", level, "9.1.0.3000", quantities);
    auto packer = std::make_shared<TRecordingPacker>();
    TPackedProject project;
    ASSERT_TRUE(project.OpenProject(file, false, nullptr, true, packer, "", true))
        << project.GetOpenError();
    ASSERT_EQ(packer->Lists.size(), 1u);
    const std::string& list = packer->Lists[0];
    EXPECT_EQ(list.rfind(project.GetWorkDir() + "ProjData.ZEB", 0), 0u) << list;
    EXPECT_EQ(list.find("ProjData_ 0.Qty") != std::string::npos, keeps) << list;
    EXPECT_EQ(fs::exists(project.GetWorkDir() + "ProjData_ 0.Qty"), keeps);
    project.Close();
  }
  // Without a packer nothing is packed and the work folder keeps its files.
}

// The drawn elements' property streams of a table by drawn-element id, with their type codes.
struct TStreams {
  std::map<int, std::pair<std::string, std::string>> ByEdo;  // id -> (code, bytes)
};

TStreams StreamsOf(const zeb::IZEBModel& model, const std::set<std::string>& codes) {
  TStreams streams;
  auto edos = model.FindTable("Business", "ElementDrawObj");
  auto elements = model.FindTable("Business", "Element");
  auto types = model.FindTable("Business", "ElementTypeDict");
  for (int i = 0; i < edos->Count(); ++i) {
    auto row = edos->Item(i);
    auto element = elements->ByID(row->GetAsInteger("ElementID"));
    auto type = element ? types->ByID(element->GetAsInteger("ElementTypeID")) : nullptr;
    const std::string code = type ? type->GetAsString("Code") : std::string();
    if (!codes.count(code) || row->IsNull("PropData")) continue;
    streams.ByEdo[row->ID()] = {code, row->GetValue("PropData").AsBytes()};
  }
  return streams;
}

// The values of a stream read with a layout of the shipped catalogue, by field name.
std::map<std::string, std::string> ReadStream(const std::string& layouts, const std::string& code,
                                              const std::string& bytes) {
  auto record = TMXTEdoPropStreamUpgrader::LayoutRecord(layouts, code);
  if (!record) throw std::runtime_error("no layout " + layouts + "." + code);
  base::TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), bytes.size());
  stream.SetPosition(0);
  zeb::TZEBRecordStreamBuilder::ReadFields(stream, *record, true);
  std::map<std::string, std::string> values;
  for (int i = 1; i < record->FieldCount(); ++i)
    values[record->Field(i)->Name()] = record->IsNull(i) ? "<null>" : record->GetAsString(i);
  return values;
}

// Samples written by builds of older levels keep their streams in the property layouts of
// those builds (walls, beams and wall faces; other kinds by their field counts); opened for a
// comparison they are converted, walls, beams and wall faces into the current layouts with the
// values the current-level sample stores.
TEST_F(TakeoffUpgrade, OlderSamplesStreamsAreConvertedToTheCurrentLayouts) {
  MakeArchive({"12.zeb"});
  const std::set<std::string> codes = {"Wall", "Beam", "WallFaceFinish"};
  const TStreams current = StreamsOf(*LoadSampleModel(), codes);
  ASSERT_FALSE(current.ByEdo.empty());
  const std::string samplegen = MXTCommonUtils::GetExePath() + "samplegen";
  struct TCase {
    const char* Level;
    const char* Build;
    std::set<std::string> Older;  // the codes whose streams the level wrote in another layout
    // Other kinds: the number of fields of the layout their build wrote (today's: foot steps
    // 2, skirtings 6, windows 3, floor areas 2, eaves 2).
    std::map<std::string, int> Fields;
  };
  for (const TCase& c :
       {TCase{"9.005",
              "700",
              {"Wall", "Beam", "WallFaceFinish"},
              {{"FootStep", 3}, {"Skirt", 6}, {"Window", 4}, {"FloorArea", 2}}},
        TCase{"9.020", "752", {"Wall", "Beam", "WallFaceFinish"}, {{"FootStep", 2}}},
        TCase{"9.020",
              "753",
              {"Wall", "Beam", "WallFaceFinish"},
              {{"Skirt", 5}, {"FloorArea", 3}, {"Window", 4}}},
        TCase{"9.100", "900", {"Wall", "Beam"}, {{"Eave", 2}, {"Window", 4}, {"Skirt", 6}}}}) {
    SCOPED_TRACE(std::string(c.Level) + " " + c.Build);
    const fs::path out = Box / (std::string("L") + c.Level + "_" + c.Build);
    const std::string command = samplegen + " --level " + c.Level + " --build " + c.Build + " " +
                                out.string() + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // As written: the older layouts.
    auto written = Engine()->CreateModel(false);
    Engine()->GetLoader()->Load((out / "A" / "ProjData.ZEB").string(), *written);
    written->SetState(zeb::TZEBState::Ready);
    const TStreams older = StreamsOf(*written, codes);
    ASSERT_EQ(older.ByEdo.size(), current.ByEdo.size());
    for (const auto& [id, stream] : older.ByEdo)
      EXPECT_EQ(stream.second != current.ByEdo.at(id).second, c.Older.count(stream.first) > 0)
          << stream.first << " " << id;
    for (const auto& [code, fields] : c.Fields) {
      const TStreams streams = StreamsOf(*written, {code});
      EXPECT_FALSE(streams.ByEdo.empty()) << code;
      for (const auto& [id, stream] : streams.ByEdo) {
        ASSERT_FALSE(stream.second.empty()) << code << " " << id;
        EXPECT_EQ(static_cast<unsigned char>(stream.second[0]), fields) << code << " " << id;
      }
    }
    // As opened: the current layouts with the sample's values.
    const std::string file = (out / "A.MXT9").string();
    const std::string before = ReadBytes(file);
    auto project = TMXT2008Project4VPQ::Create(file, nullptr, nullptr, true);
    ASSERT_TRUE(project->GetOpened());
    const TStreams opened = StreamsOf(*project->GetModel(), codes);
    int walls = 0, beams = 0, faces = 0;
    for (const auto& [id, stream] : current.ByEdo) {
      const auto& [code, bytes] = stream;
      ASSERT_TRUE(opened.ByEdo.count(id)) << id;
      const std::string& got = opened.ByEdo.at(id).second;
      if (code != "WallFaceFinish") {
        EXPECT_EQ(got, bytes) << code << " " << id;
        ++(code == "Wall" ? walls : beams);
        continue;
      }
      // A wall face of an older build stored no axis offset: it reads as the default.
      auto want = ReadStream("V1144", code, bytes);
      auto have = ReadStream("V1144", code, got);
      if (c.Older.count(code)) want["AxisOffset"] = "<null>";
      EXPECT_EQ(have, want) << id;
      ++faces;
    }
    EXPECT_GT(walls, 0);
    EXPECT_GT(beams, 0);
    EXPECT_GT(faces, 0);
    project.reset();
    EXPECT_EQ(ReadBytes(file), before);
  }
}

// A field's value as text; blobs by their bytes, so that a stream of another layout differs.
std::string FieldText(const zeb::IZEBRecord& row, int field) {
  if (row.IsNull(field)) return "<null>";
  const base::Variant value = row.GetValue(field);
  if (value.Type() != base::VarType::Bytes) return row.GetAsString(field);
  static const char kDigits[] = "0123456789abcdef";
  std::string hex = "bytes:";
  for (unsigned char c : value.AsBytes()) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

// Every row of a table that belongs to the elements given (by the field naming the element,
// "ID" for the Element table itself), as "field=value" lines per row id.
using TFieldText = std::function<std::string(const zeb::IZEBRecord&, int)>;

std::map<int, std::string> RowsOf(const zeb::IZEBModel& model, const std::string& table,
                                  const char* byField, const std::set<int>& elements,
                                  const TFieldText& text = FieldText) {
  std::map<int, std::string> rows;
  auto t = model.FindTable("Business", table);
  if (!t) return rows;
  for (int i = 0; i < t->Count(); ++i) {
    auto row = t->Item(i);
    const int element = std::string(byField) == "ID" ? row->ID() : row->GetAsInteger(byField);
    if (!elements.count(element)) continue;
    std::string lines;
    for (int f = 0; f < row->FieldCount(); ++f)
      lines += row->Field(f)->Name() + "=" + text(*row, f) + "\n";
    rows[row->ID()] = lines;
  }
  return rows;
}

// What a side holds of one element kind: its elements, their property rows and their drawn
// elements with their property and shape streams. A sub-type is told by its name: an older
// build's library numbered the sub-types otherwise, and the project keeps its own numbers.
std::map<std::string, std::map<int, std::string>> KindOf(const zeb::IZEBModel& model, int type,
                                                         const std::string& code) {
  std::set<int> elements;
  auto rows = model.FindTable("Business", "Element");
  for (int i = 0; i < rows->Count(); ++i)
    if (rows->Item(i)->GetAsInteger("ElementTypeID") == type) elements.insert(rows->Item(i)->ID());
  auto subTypes = model.FindTable("Business", "TypeDict");
  const TFieldText subTypeByName = [&](const zeb::IZEBRecord& row, int field) {
    if (row.Field(field)->Name() != "Type" || row.IsNull(field) || !subTypes)
      return FieldText(row, field);
    for (int i = 0; i < subTypes->Count(); ++i) {
      auto sub = subTypes->Item(i);
      if (sub->GetAsInteger("ElementTypeID") == type &&
          sub->GetAsInteger("Index") == row.GetAsInteger(field))
        return sub->GetAsString("Description");
    }
    return "<no sub-type " + row.GetAsString(field) + ">";
  };
  return {
      {"Element", RowsOf(model, "Element", "ID", elements)},
      {code + "_GEO", RowsOf(model, code + "_GEO", "ElementID", elements, subTypeByName)},
      {code + "_MXT", RowsOf(model, code + "_MXT", "ElementID", elements)},
      {"ElementDrawObj", RowsOf(model, "ElementDrawObj", "ElementID", elements)},
      {"CompositeElementDetail", RowsOf(model, "CompositeElementDetail", "ElementID", elements)}};
}

// Sides that builds of the older levels the comparison takes wrote (builds from 1528 on) open
// upgraded with the elements of the same building written at today's level: kind by kind, every
// kind the sample holds, their rows and streams field by field.
TEST_F(TakeoffUpgrade, AcceptedOlderLevelsOpenWithTodaysElementsKindByKind) {
  MakeArchive({"12.zeb"});
  auto today = TMXT2008Project4VPQ::Create(SampleOutput().ContainerFile("A").string(), nullptr,
                                           nullptr, true);
  ASSERT_TRUE(today->GetOpened());
  std::map<int, std::string> kinds;  // type id -> code, of the types the sample draws
  {
    auto& model = *today->GetModel();
    auto elements = model.FindTable("Business", "Element");
    auto types = model.FindTable("Business", "ElementTypeDict");
    for (int i = 0; i < elements->Count(); ++i) {
      const int type = elements->Item(i)->GetAsInteger("ElementTypeID");
      if (auto row = types->ByID(type)) kinds[type] = row->GetAsString("Code");
    }
  }
  ASSERT_GT(kinds.size(), 10u);
  const std::string samplegen = MXTCommonUtils::GetExePath() + "samplegen";
  struct TLevel {
    const char* Level;
    const char* Build;
  };
  for (const TLevel& l :
       {TLevel{"9.141", "1700"}, TLevel{"9.142", "1858"}, TLevel{"9.143", "2600"}}) {
    const fs::path out = Box / (std::string("A") + l.Level + "_" + l.Build);
    const std::string command = samplegen + " --level " + l.Level + " --build " + l.Build + " " +
                                out.string() + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    auto older = TMXT2008Project4VPQ::Create((out / "A.MXT9").string(), nullptr, nullptr, true);
    ASSERT_TRUE(older->GetOpened()) << l.Level << " " << older->GetOpenError();
    for (const auto& [type, code] : kinds) {
      SCOPED_TRACE(std::string(l.Level) + "/" + l.Build + " " + code);
      const auto want = KindOf(*today->GetModel(), type, code);
      const auto have = KindOf(*older->GetModel(), type, code);
      for (const auto& [table, rows] : want) EXPECT_EQ(have.at(table), rows) << table;
    }
  }
}

}  // namespace
}  // namespace mxt::test
