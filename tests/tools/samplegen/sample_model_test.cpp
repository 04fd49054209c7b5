// The generated sample models: the same seed gives the same bytes; both sides load side by
// side with every element boxed at its real heights; the sides differ exactly as the
// generator's listing says; named elements have their hand-computed volumes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/stream.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "geom/polygon.h"
#include "geom/solid_polyhedron.h"
#include "model/core/box_tree_service.h"
#include "model/core/check_error_list.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_container.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/edo_validation.h"
#include "model/core/shape_kinds.h"
#include "model/elements/beam_elements.h"
#include "model/elements/custom_model_element.h"
#include "model/elements/element_model_startup.h"
#include "model/elements/opening_elements.h"
#include "model/elements/parapet_elements.h"
#include "model/elements/plan_mark_elements.h"
#include "model/elements/room_element.h"
#include "model/elements/slab_elements.h"
#include "model/elements/wall_finish_elements.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_factory.h"
#include "model/param/param_startup.h"
#include "platform/model_stream.h"
#include "platform/zeb_classes.h"
#include "samplegen/sample_compare.h"
#include "samplegen/sample_side.h"
#include "tools/samplegen/sample_test_support.h"

namespace mxt::test {
namespace {

namespace fs = std::filesystem;

std::string RunTool(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return out;
}

// Runs the generator into a fresh folder (named by the process: other test runs may share
// the temporary folder).
std::vector<fs::path>& Generated() {
  static std::vector<fs::path> folders;
  return folders;
}

fs::path GenerateSample(const std::string& name, const std::string& args) {
  const fs::path out =
      fs::temp_directory_path() / ("zeb_sample_" + name + "_" + std::to_string(getpid()));
  fs::remove_all(out);
  Generated().push_back(out);
  RunTool((BinDir() / "samplegen").string() + " " + args + " " + out.string());
  return out;
}

struct TListed {
  std::string Kind, Name, Field, A, B;
  int Floor = 0;
};

// The generator's listing of what it planted.
std::vector<TListed> Describe(const std::string& args) {
  std::istringstream lines(RunTool((BinDir() / "samplegen").string() + " --describe " + args));
  std::vector<TListed> listed;
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "kind\tfloor\tname\tfield\tA\tB\treason");
  while (std::getline(lines, line)) {
    std::istringstream cells(line);
    TListed l;
    std::string floor;
    std::getline(cells, l.Kind, '\t');
    std::getline(cells, floor, '\t');
    std::getline(cells, l.Name, '\t');
    std::getline(cells, l.Field, '\t');
    std::getline(cells, l.A, '\t');
    std::getline(cells, l.B, '\t');
    l.Floor = std::stoi(floor);
    listed.push_back(l);
  }
  return listed;
}

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::shared_ptr<zeb::IZEBModel> LoadSampleModel(const fs::path& file) {
  std::shared_ptr<zeb::IZEBEngine> engine;
  ::ZEBCreateEngine(&engine);
  auto model = engine->CreateModel(false);
  engine->GetLoader()->Load(file.string(), *model);
  model->SetState(zeb::TZEBState::Ready);
  return model;
}

// ---- the rows of a side, without elements ----

struct TStored {
  std::string Name;
  int Floor = 0, Type = 0, ElementID = 0;
  std::map<std::string, std::string> Values;  // Element, _GEO and _MXT fields but the ids
  std::string GeoData, PropData;
};

std::vector<TStored> StoredElements(zeb::IZEBModel& model) {
  std::map<int, std::string> codes;
  auto types = model.FindTable("Business.ElementTypeDict");
  for (int i = 0; i < types->Count(); ++i)
    codes[types->Item(i)->ID()] = types->Item(i)->GetAsString("Code");
  auto elements = model.FindTable("Business.Element");
  auto edos = model.FindTable("Business.ElementDrawObj");
  // The _GEO and _MXT rows of each element.
  std::multimap<int, std::shared_ptr<zeb::IZEBRecord>> rowsOf;
  for (const auto& [id, code] : codes)
    for (const char* suffix : {"_GEO", "_MXT"})
      if (auto table = model.FindTable("Business." + code + suffix))
        for (int r = 0; r < table->Count(); ++r)
          rowsOf.emplace(table->Item(r)->GetAsInteger("ElementID"), table->Item(r));
  std::vector<TStored> stored;
  for (int i = 0; i < edos->Count(); ++i) {
    auto edo = edos->Item(i);
    auto element = elements->ByID(edo->GetAsInteger("ElementID"));
    TStored s;
    s.Name = element->GetAsString("Description");
    s.Floor = element->GetAsInteger("FloorID");
    s.Type = element->GetAsInteger("ElementTypeID");
    s.ElementID = element->ID();
    s.GeoData = edo->GetValue("GeoData").AsBytes();
    if (!edo->IsNull("PropData")) s.PropData = edo->GetValue("PropData").AsBytes();
    auto [lo, hi] = rowsOf.equal_range(element->ID());
    for (auto it = lo; it != hi; ++it) {
      for (int f = 0; f < it->second->FieldCount(); ++f) {
        auto field = it->second->Field(f);
        if (field->Name() != "ID" && field->Name() != "ElementID")
          s.Values[field->Name()] = field->IsNull() ? ""
                                    : field->GetValue().Type() == base::VarType::Bytes
                                        ? field->GetValue().AsBytes()
                                        : field->GetValue().AsString();
      }
    }
    stored.push_back(std::move(s));
  }
  return stored;
}

// The grade settings of a side by (floor, grade type): concrete grade and type, mortar grade
// and type as their dictionary texts ("" when null).
using TGrades = std::map<std::pair<int, std::string>, std::vector<std::string>>;
TGrades StoredGrades(zeb::IZEBModel& model) {
  auto text = [&](const zeb::IZEBRecord& row, const char* field, const std::string& table,
                  const char* name) -> std::string {
    if (row.IsNull(field)) return "";
    auto target = model.FindTable("Business." + table)->ByID(row.GetAsInteger(field));
    return target ? target->GetAsString(name) : "?";
  };
  TGrades grades;
  auto settings = model.FindTable("Business.GradeSetting");
  for (int i = 0; i < settings->Count(); ++i) {
    auto row = settings->Item(i);
    auto& cells =
        grades[{row->GetAsInteger("FloorID"), text(*row, "TypeID", "GradeTypeDict", "GradeType")}];
    EXPECT_TRUE(cells.empty()) << "two rows of one floor and type";
    for (const char* field : {"ConcGradeID", "ConcTypeID", "MortarGradeID", "MortarTypeID"})
      cells.push_back(
          text(*row, field, std::string(field, std::strlen(field) - 2) + "Dict", "Description"));
  }
  return grades;
}

const TStored* StoredByName(const std::vector<TStored>& stored, const std::string& name) {
  for (const auto& s : stored)
    if (s.Name == name) return &s;
  return nullptr;
}

// Side B's shape stored as side A's: moved back by B's shift (none unless asked for). The
// region is not shifted.
std::string Unshifted(const std::string& geoData, int type, const samplegen::TPoint& shift) {
  if (type == 78 || (shift.X == 0 && shift.Y == 0)) return geoData;
  const double dx = shift.X, dy = shift.Y;
  // What follows the shape record (an axis grid's or auxiliary axis's tail) stays as it is,
  // but for a size mark's extension lines: after its text (a 32-bit byte count and the bytes)
  // their start and end, four doubles each.
  base::TMemoryStream source(geoData);
  auto shape = TMXTShapeFactroy::ReadShape(source, nullptr);
  std::string tail = geoData.substr(static_cast<std::size_t>(source.Position()));
  if (type == 99 && tail.size() >= 4) {
    std::int32_t length = 0;
    std::memcpy(&length, tail.data(), 4);
    const std::size_t at = 4 + static_cast<std::size_t>(std::max(length, 0));
    for (std::size_t i = 0; i < 8 && at + 8 * (i + 1) <= tail.size(); ++i) {
      double v = 0;
      std::memcpy(&v, tail.data() + at + 8 * i, 8);
      v -= i % 2 == 0 ? dx : dy;
      std::memcpy(tail.data() + at + 8 * i, &v, 8);
    }
  }
  base::TMemoryStream stream;
  if (auto* point = dynamic_cast<TMXTPointShape*>(shape.get())) {
    auto at = point->GetInsertPoint3d();
    point->SetInsertPoint3d({at.X - dx, at.Y - dy, at.Z});
    point->SaveToStream(stream);
  } else if (auto* line = dynamic_cast<TMXTLineShape*>(shape.get())) {
    const auto start = line->GetLine()->StartPt(), end = line->GetLine()->EndPt();
    line->SetLine(std::make_unique<geom::THVNLine2d>(geom::THVNVector2d{start.X - dx, start.Y - dy},
                                                     geom::THVNVector2d{end.X - dx, end.Y - dy}));
    line->SaveToStream(stream);
  } else if (auto* face = dynamic_cast<TMXTFaceShape*>(shape.get())) {
    auto polygon = std::make_unique<geom::THVNPolygon2d>();
    const auto& outline = face->GetOutline()->GetItems(0);
    for (int i = 0; i < outline.Count(); ++i)
      polygon->AddLinePoint({outline.Point(i).X - dx, outline.Point(i).Y - dy});
    auto moved = std::make_unique<geom::THVNMultiPolygon2d>();
    moved->Add(std::move(polygon));
    face->SetOutline(std::move(moved));
    face->SaveToStream(stream);
  } else {
    return geoData;
  }
  return stream.ToString() + tail;
}

// A size mark's text: the bytes counted after its shape record.
std::string MarkText(const std::string& geoData) {
  base::TMemoryStream source(geoData);
  auto shape = TMXTShapeFactroy::ReadShape(source, nullptr);
  const auto at = static_cast<std::size_t>(source.Position());
  std::int32_t length = 0;
  if (!shape || at + 4 > geoData.size()) return "?";
  std::memcpy(&length, geoData.data() + at, 4);
  return geoData.substr(at + 4, static_cast<std::size_t>(std::max(length, 0)));
}

double PlanWidth(const std::string& geoData) {
  auto shape = MXTShape::ParseShape(geoData, nullptr);
  auto box = shape->GetOutline()->Box();
  return box.X2 - box.X1;
}

double PlanDepth(const std::string& geoData) {
  auto shape = MXTShape::ParseShape(geoData, nullptr);
  auto box = shape->GetOutline()->Box();
  return box.Y2 - box.Y1;
}

double AxisLength(const std::string& geoData) {
  auto shape = MXTShape::ParseShape(geoData, nullptr);
  return MXTShapeKinds::AsLineShape(shape.get())->GetLine()->Length();
}

// ---- a side opened with its elements ----

struct TSide {
  std::unique_ptr<samplegen::TSampleSide> Opened;
  std::map<std::string, TMXTElementDrawObj*> ByName;  // doors and windows: the last one

  TMXTEDOContainer& Container() { return Opened->Container(); }
  const std::shared_ptr<zeb::IZEBModel>& Model() { return Opened->Model(); }
  TMXTElementDrawObj& operator[](const std::string& name) {
    auto it = ByName.find(name);
    if (it == ByName.end()) throw std::runtime_error("no element " + name);
    return *it->second;
  }
  std::vector<TMXTElementDrawObj*> All() {
    std::vector<TMXTElementDrawObj*> all;
    auto it = Container().CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next())
      if (TMXTElementDrawObj* edo = it->Current()) all.push_back(edo);
    return all;
  }
};

void OpenSide(TSide& side, const fs::path& file, bool isMain) {
  std::shared_ptr<zeb::IZEBEngine> engine;
  ::ZEBCreateEngine(&engine);
  side.Opened = std::make_unique<samplegen::TSampleSide>(
      *engine, file.string(), (BinDir() / "data" / "SysInfo.ZEB").string(), isMain);
  for (TMXTElementDrawObj* edo : side.All())
    side.ByName[edo->GetElementRecord()->GetAsString("Description")] = edo;
}

class SampleModel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    mxt::MXTElementModelStartup::Initialize();
    // As the program starts: a stair with parts loads as the parametric stair.
    mxt::MXTParamModelStartup::Initialize();
  }
  static void TearDownTestSuite() {
    for (const auto& folder : Generated()) fs::remove_all(folder);
  }
};

TEST_F(SampleModel, SameSeedSameBytes) {
  const fs::path first = GenerateSample("seed5a", "--seed 5");
  const fs::path second = GenerateSample("seed5b", "--seed 5");
  const fs::path other = GenerateSample("seed6", "--seed 6");
  for (const char* side : {"A/ProjData.ZEB", "B/ProjData.ZEB", "A.MXT9", "B.MXT9"}) {
    const std::string bytes = Bytes(first / side);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, Bytes(second / side)) << side;
  }
  EXPECT_NE(Bytes(first / "A/ProjData.ZEB"), Bytes(other / "A/ProjData.ZEB"));
  EXPECT_FALSE(fs::exists(first / "A/ProjData.ZEB.part"));
  EXPECT_EQ(RunTool((BinDir() / "samplegen").string() + " --describe --seed 5"),
            RunTool((BinDir() / "samplegen").string() + " --describe --seed 5"));
}

// The written listing also names every project-wide setting and calculation rule the sides
// were given differently, in both rule databases, and nothing the sides share.
TEST_F(SampleModel, ListingNamesTheSettingsAndRulesTheSidesDifferIn) {
  const fs::path out = GenerateSample("settings", "--seed 3");
  std::ifstream file(out / "planted.txt");
  std::set<std::string> listed;
  std::string line;
  while (std::getline(file, line))
    if (line.starts_with("setting\t") || line.starts_with("rule\t")) listed.insert(line);
  // The reason column says "-": these show on the settings pages, not in the element table.
  std::set<std::string> expected = {"setting\t0\tBusiness.ProjInfo\tWorkMode\t0\t1\t-"};
  for (const std::string db : {"BQCalcRule", "NormCalcRule"}) {
    for (const std::string& row :
         {"setting\t0\t" + db + ".MXTWallCalcSettings\tThicknessModulus:200\t190\t200",
          "setting\t0\t" + db + ".MXTSlabCalcSettings\tJointMethod\t1\t2",
          "setting\t0\t" + db + ".MXTOtherCalcSetting\tFormboardPriority\t15,25,0\t15,0,25",
          "setting\t0\t" + db + ".MXTOtherCalcSetting\tStairDeductSlab\t-\t扣除",
          "rule\t0\t" + db + ".InternalQtyCalcRule\t墙体积计算\tL*H*B\tl*h*b",
          "rule\t0\t" + db + ".InternalQtyCalcRule\t墙面积计算\t扣减洞口面积大于0.3平米\t扣减梁柱",
          "rule\t0\t" + db + ".InternalQtyCalcRule\t梁体积计算\t按实际扣减\t-",
          "rule\t0\t" + db + ".InternalQtyCalcRule\t板面积计算\t-\t扣减洞口面积大于0.3平米"})
      expected.insert(row + "\t-");
  }
  EXPECT_EQ(listed, expected);
}

// The comparison is made as a user makes one through the new-comparison dialog: named after
// the audit file, stamped with the generator's fixed day, each side's base point where its
// axis grid starts. It names its takeoff files by full path, so it is compared with itself
// written again into the same folder.
TEST_F(SampleModel, ComparisonIsMadeThroughTheNewComparisonDialog) {
  const fs::path out = GenerateSample("kvt", "--seed 4 --shifted");
  auto model = LoadSampleModel(out / "KVT/ProjData.ZEB");
  auto info = model->FindTable("Business", "ProjInfo")->Item(0);
  EXPECT_EQ(info->GetAsString("Description"), "A(对量)");
  EXPECT_EQ(info->GetAsString("ProjectAPath"), (out / "A.MXT9").string());
  EXPECT_EQ(info->GetAsString("ProjectBPath"), (out / "B.MXT9").string());
  EXPECT_EQ(model->FindTable("Business", "AuthorInfo")->Item(0)->GetAsDateTime("Date"),
            samplegen::SampleCreationDate());
  auto setting = model->FindTable("Business", "ProjSetting")->Item(0);
  const auto a = geom::THVNVector2d::ParseString(setting->GetAsString("ProjectAIP"));
  const auto b = geom::THVNVector2d::ParseString(setting->GetAsString("ProjectBIP"));
  EXPECT_EQ(a.X, 0);
  EXPECT_EQ(a.Y, 0);
  EXPECT_EQ(b.X, samplegen::kSideBShift.X);
  EXPECT_EQ(b.Y, samplegen::kSideBShift.Y);

  const std::string kvt = Bytes(out / "Sample.KVT");
  ASSERT_FALSE(kvt.empty());
  RunTool((BinDir() / "samplegen").string() + " --seed 4 --shifted " + out.string());
  EXPECT_EQ(Bytes(out / "Sample.KVT"), kvt);
}

TEST_F(SampleModel, LargeContainersOfOneSeedAreTheSameBytes) {
  const fs::path first = GenerateSample("large5a", "--seed 5 --large");
  const fs::path second = GenerateSample("large5b", "--seed 5 --large");
  for (const char* side : {"A.MXT9", "B.MXT9"}) {
    const std::string bytes = Bytes(first / side);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, Bytes(second / side)) << side;
  }
}

// Side B is side A with the listed differences and nothing else, in both modes; every
// listed value is what the rows hold.
TEST_F(SampleModel, SidesDifferExactlyAsListed) {
  // The shifted pair differs from the plain one only in where side B is drawn.
  for (const std::string mode : {"", "--large", "--shifted"}) {
    SCOPED_TRACE(mode.empty() ? "small" : mode);
    const samplegen::TPoint shift =
        mode == "--shifted" ? samplegen::kSideBShift : samplegen::TPoint{};
    const fs::path out = GenerateSample("listed" + mode, "--seed 3 " + mode);
    const auto listed = Describe("--seed 3 " + mode);
    auto modelA = LoadSampleModel(out / "A/ProjData.ZEB"),
         modelB = LoadSampleModel(out / "B/ProjData.ZEB");
    auto a = StoredElements(*modelA);
    auto b = StoredElements(*modelB);
    auto gradesA = StoredGrades(*modelA), gradesB = StoredGrades(*modelB);

    std::set<std::string> planted;
    std::map<std::string, int> kinds;
    std::set<int> floors;
    for (const auto& l : listed) {
      ++kinds[l.Kind];
      floors.insert(l.Floor);
      if (l.Kind == "same-doors") {
        for (const auto* side : {&a, &b})
          EXPECT_EQ(std::count_if(side->begin(), side->end(),
                                  [&](auto& s) { return s.Name == l.Name && s.Floor == l.Floor; }),
                    std::stoi(l.A));
        continue;
      }
      if (l.Kind == "grade") {
        // One concrete grade of one floor's grade type; B takes A's back for the rest.
        auto& inA = gradesA[{l.Floor, l.Name}];
        auto& inB = gradesB[{l.Floor, l.Name}];
        ASSERT_EQ(inA.size(), 4u) << l.Name;
        ASSERT_EQ(inB.size(), 4u) << l.Name;
        EXPECT_EQ(l.Field, "ConcGradeID");
        EXPECT_EQ(inA[0], l.A);
        EXPECT_EQ(inB[0], l.B);
        EXPECT_NE(l.A, l.B);
        inB[0] = inA[0];
        continue;
      }
      planted.insert(l.Name);
      const TStored* inA = StoredByName(a, l.Name);
      const TStored* inB = StoredByName(b, l.Name);
      ASSERT_NE(inA, nullptr) << l.Name;
      EXPECT_EQ(inA->Floor, l.Floor) << l.Name;
      if (l.Kind == "thickness" || l.Kind == "material" || l.Kind == "property" ||
          l.Kind == "opening-sill" || l.Kind == "layer" || l.Kind == "opening-size" ||
          l.Kind == "recess-depth") {
        ASSERT_NE(inB, nullptr) << l.Name;
        EXPECT_EQ(inA->Values.at(l.Field), l.A) << l.Name;
        EXPECT_EQ(inB->Values.at(l.Field), l.B) << l.Name;
      } else if (l.Kind == "depth") {
        // Dug deeper from the same top: the depth and the bottom differ, nothing else.
        ASSERT_NE(inB, nullptr) << l.Name;
        EXPECT_EQ(inA->Values.at(l.Field), l.A) << l.Name;
        EXPECT_EQ(inB->Values.at(l.Field), l.B) << l.Name;
        auto rest = [](std::map<std::string, std::string> values) {
          for (const char* moved : {"Depth", "BottomElev", "StartPtBottomElev", "EndPtBottomElev"})
            values.erase(moved);
          return values;
        };
        EXPECT_EQ(rest(inA->Values), rest(inB->Values)) << l.Name;
        const char* bottom = inA->Values.count("BottomElev") ? "BottomElev" : "StartPtBottomElev";
        EXPECT_NE(inA->Values.at(bottom), inB->Values.at(bottom)) << l.Name;
      } else if (l.Kind == "type") {
        ASSERT_NE(inB, nullptr) << l.Name;
        EXPECT_EQ(std::to_string(inA->Type), l.A);
        EXPECT_EQ(std::to_string(inB->Type), l.B);
      } else if (l.Kind == "slab-size" || l.Kind == "light-size") {
        ASSERT_NE(inB, nullptr) << l.Name;
        EXPECT_DOUBLE_EQ(PlanWidth(inA->GeoData), std::stod(l.A)) << l.Name;
        EXPECT_DOUBLE_EQ(PlanWidth(inB->GeoData), std::stod(l.B)) << l.Name;
      } else if (l.Kind == "face-depth") {
        ASSERT_NE(inB, nullptr) << l.Name;
        EXPECT_EQ(inB->Values, inA->Values) << l.Name;
        EXPECT_DOUBLE_EQ(PlanDepth(inA->GeoData), std::stod(l.A)) << l.Name;
        EXPECT_DOUBLE_EQ(PlanDepth(inB->GeoData), std::stod(l.B)) << l.Name;
      } else if (l.Kind == "wall-layer") {
        // An insulating wall as thick as its layers on each side, its insulation the thicker.
        ASSERT_NE(inB, nullptr) << l.Name;
        EXPECT_EQ(inA->Values.at(l.Field), l.A) << l.Name;
        EXPECT_EQ(inB->Values.at(l.Field), l.B) << l.Name;
        for (const auto* side : {&a, &b}) {
          int layers = 0;
          for (const auto& s : *side)
            if (s.Type == 86 && s.Floor == l.Floor && s.Name.rfind(l.Name + "-", 0) == 0) {
              layers += std::stoi(s.Values.at("Thickness"));
              planted.insert(s.Name);
            }
          EXPECT_EQ(std::to_string(layers), side == &a ? l.A : l.B) << l.Name;
        }
      } else if (l.Kind == "member-section" || l.Kind == "embed-section") {
        ASSERT_NE(inB, nullptr) << l.Name;
        EXPECT_EQ(inA->Values.at(l.Field), l.A) << l.Name;
        EXPECT_EQ(inB->Values.at(l.Field), l.B) << l.Name;
      } else if (l.Kind == "hole-host") {
        // Its rows stand; it books the larger hole out.
        ASSERT_NE(inB, nullptr) << l.Name;
        EXPECT_EQ(inB->Values, inA->Values) << l.Name;
        EXPECT_EQ(inB->GeoData.size(), inA->GeoData.size()) << l.Name;
      } else if (l.Kind == "hole-size") {
        ASSERT_NE(inB, nullptr) << l.Name;
        EXPECT_EQ(inA->Values.at(l.Field), l.A) << l.Name;
        EXPECT_EQ(inB->Values.at(l.Field), l.B) << l.Name;
        EXPECT_DOUBLE_EQ(PlanWidth(inA->GeoData), std::stod(l.A)) << l.Name;
        EXPECT_DOUBLE_EQ(PlanWidth(inB->GeoData), std::stod(l.B)) << l.Name;
      } else if (l.Kind == "vault-rise" || l.Kind == "vault-cover") {
        // Another curved top: its crown, nothing else of its rows.
        ASSERT_NE(inB, nullptr) << l.Name;
        EXPECT_NE(inB->GeoData, inA->GeoData) << l.Name;
        auto rest = [](std::map<std::string, std::string> values) {
          values.erase("TopElev");
          return values;
        };
        EXPECT_EQ(rest(inA->Values), rest(inB->Values)) << l.Name;
        EXPECT_NE(inA->Values.at("TopElev"), inB->Values.at("TopElev")) << l.Name;
      } else if (l.Kind == "arc-radius") {
        // Another arc over the same chord: its outline only.
        ASSERT_NE(inB, nullptr) << l.Name;
        EXPECT_EQ(inA->Values, inB->Values) << l.Name;
        EXPECT_NE(inA->GeoData, inB->GeoData) << l.Name;
      } else if (l.Kind == "stair-landing") {
        // The stair's parameter text, its half landing and the beam at its edge.
        ASSERT_NE(inB, nullptr) << l.Name;
        EXPECT_NE(inA->Values.at("SectionInfo").find(l.Field + "=" + l.A), std::string::npos);
        EXPECT_NE(inB->Values.at("SectionInfo").find(l.Field + "=" + l.B), std::string::npos);
        for (const char* part : {"楼梯_LT-1_平台板1", "楼梯_LT-1_梯梁3"}) {
          const TStored* partA = StoredByName(a, part);
          const TStored* partB = StoredByName(b, part);
          ASSERT_TRUE(partA && partB) << part;
          EXPECT_EQ(partA->Values, partB->Values) << part;
          EXPECT_NE(partA->GeoData, partB->GeoData) << part;
          planted.insert(part);
        }
      } else if (l.Kind == "bay-depth") {
        // The swing window's parameter text, and its slabs and side panes reaching further.
        ASSERT_NE(inB, nullptr) << l.Name;
        EXPECT_NE(inA->Values.at("SectionInfo").find(l.Field + "=" + l.A), std::string::npos);
        EXPECT_NE(inB->Values.at("SectionInfo").find(l.Field + "=" + l.B), std::string::npos);
        for (const char* part : {"顶板", "底板", "窗"}) {
          const std::string name = "飘窗_" + l.Name + "_" + part;
          const TStored* partA = StoredByName(a, name);
          const TStored* partB = StoredByName(b, name);
          ASSERT_TRUE(partA && partB) << name;
          EXPECT_EQ(partA->Values, partB->Values) << name;
          EXPECT_NE(partA->GeoData, partB->GeoData) << name;
          planted.insert(name);
        }
      } else if (l.Kind == "dormer-width") {
        // The dormer's parameter text, and every part laid out anew from it.
        ASSERT_NE(inB, nullptr) << l.Name;
        EXPECT_NE(inA->Values.at("SectionInfo").find(l.Field + "=" + l.A + ";"), std::string::npos);
        EXPECT_NE(inB->Values.at("SectionInfo").find(l.Field + "=" + l.B + ";"), std::string::npos);
        for (const char* part :
             {"顶板", "正立面墙", "侧立面墙", "正立面内墙面", "正立面外墙面", "内天棚", "窗",
              "板洞", "顶板出檐底部天棚", "侧立面内墙面", "侧立面外墙面"}) {
          const std::string name = "老虎窗_" + l.Name + "_" + part;
          const TStored* partA = StoredByName(a, name);
          const TStored* partB = StoredByName(b, name);
          ASSERT_TRUE(partA && partB) << name;
          EXPECT_NE(partA->GeoData, partB->GeoData) << name;
          planted.insert(name);
        }
      } else if (l.Kind == "dormer-hole") {
        // The roof is stored alike: the hole it loses is its dormer's.
        ASSERT_NE(inB, nullptr) << l.Name;
        EXPECT_EQ(inA->Values, inB->Values) << l.Name;
        EXPECT_EQ(Unshifted(inB->GeoData, inB->Type, shift), inA->GeoData) << l.Name;
      } else if (l.Kind == "mark-text") {
        // The same size mark with another text behind its line shape.
        ASSERT_NE(inB, nullptr) << l.Name;
        EXPECT_EQ(inB->Values, inA->Values) << l.Name;
        EXPECT_EQ(MarkText(inA->GeoData), l.A) << l.Name;
        EXPECT_EQ(MarkText(inB->GeoData), l.B) << l.Name;
      } else if (l.Kind == "roof-slope") {
        // The same rows; the top's plane rises more steeply from the same eave.
        ASSERT_NE(inB, nullptr) << l.Name;
        EXPECT_EQ(inA->Values, inB->Values) << l.Name;
        for (const auto& [stored, slope] : {std::pair{inA, l.A}, std::pair{inB, l.B}}) {
          auto shape = MXTShape::ParseShape(stored->GeoData, nullptr);
          auto* face = dynamic_cast<TMXTFaceShape*>(shape.get());
          ASSERT_NE(face, nullptr) << l.Name;
          ASSERT_EQ(face->GetElevKind(), fek::EdgeSlope) << l.Name;
          const auto& plane = static_cast<const TMXTEdgeElevInfo&>(face->GetFaceElevInfo());
          EXPECT_EQ(plane.GetEdgeIndex(), 0) << l.Name;
          EXPECT_NEAR(plane.GetSlope(), std::stod(slope), 1e-9) << l.Name;
        }
      } else if (l.Kind == "only-in-a") {
        EXPECT_EQ(inB, nullptr) << l.Name;
      } else if (l.Kind == "split") {
        // B's drawings of one element, together as long as A's beam.
        ASSERT_NE(inB, nullptr) << l.Name;
        double length = 0;
        int drawings = 0;
        for (const auto& h : b) {
          if (h.Name != l.Name || h.Floor != l.Floor) continue;
          ++drawings;
          EXPECT_EQ(h.ElementID, inB->ElementID) << l.Name;
          EXPECT_EQ(h.Values, inA->Values) << l.Name;
          length += AxisLength(h.GeoData);
        }
        EXPECT_EQ(std::to_string(drawings), l.B) << l.Name;
        EXPECT_NEAR(length, AxisLength(inA->GeoData), 1e-6) << l.Name;
      } else if (l.Kind == "reversed") {
        // The same wall drawn the other way round.
        ASSERT_NE(inB, nullptr) << l.Name;
        EXPECT_EQ(inB->Values, inA->Values) << l.Name;
        auto shapeA = MXTShape::ParseShape(inA->GeoData, nullptr);
        auto shapeB = MXTShape::ParseShape(Unshifted(inB->GeoData, inB->Type, shift), nullptr);
        const auto* lineA = MXTShapeKinds::AsLineShape(shapeA.get())->GetLine();
        const auto* lineB = MXTShapeKinds::AsLineShape(shapeB.get())->GetLine();
        EXPECT_TRUE(lineA->StartPt().IsEqualTo(lineB->EndPt())) << l.Name;
        EXPECT_TRUE(lineA->EndPt().IsEqualTo(lineB->StartPt())) << l.Name;
      } else if (l.Kind == "standing") {
        // A column on the foundation whose own planted difference moves its bottom: the
        // column's rows are equal, both standing on the foundation.
        ASSERT_NE(inB, nullptr) << l.Name;
        EXPECT_EQ(inB->Values, inA->Values) << l.Name;
        EXPECT_EQ(inA->Values.at(l.Field), "基础底标高") << l.Name;
        EXPECT_NE(l.A, l.B) << l.Name;
      } else {
        ADD_FAILURE() << "unknown kind " << l.Kind;
      }
    }
    // Every kind on every floor.
    EXPECT_EQ(kinds.size(), 32u);
    EXPECT_EQ(floors, (std::set<int>{1, 2}));
    // Both floors have their grade settings, equal but the listed one.
    std::set<int> gradeFloors;
    for (const auto& [key, cells] : gradesA) gradeFloors.insert(key.first);
    EXPECT_EQ(gradeFloors, (std::set<int>{1, 2}));
    EXPECT_EQ(gradesA, gradesB);

    // Apart from the planted elements the sides are equal, element by element.
    auto key = [](const TStored& s) { return s.Name + "@" + std::to_string(s.Floor); };
    std::multimap<std::string, const TStored*> rest;
    for (const auto& s : b)
      if (!planted.count(s.Name)) rest.emplace(key(s), &s);
    std::size_t matched = 0;
    for (const auto& s : a) {
      if (planted.count(s.Name)) continue;
      auto [lo, hi] = rest.equal_range(key(s));
      auto it = std::find_if(lo, hi, [&](auto& p) {
        return p.second->Type == s.Type && p.second->Values == s.Values &&
               Unshifted(p.second->GeoData, s.Type, shift) == s.GeoData &&
               p.second->PropData == s.PropData;
      });
      if (it == hi) {
        ADD_FAILURE() << "differs in B: " << key(s);
        continue;
      }
      rest.erase(it);
      ++matched;
    }
    EXPECT_TRUE(rest.empty());
    EXPECT_GT(matched, mode == "--large" ? 9000u : 40u);
  }
}

// Elements are stored as the takeoff program stores them: elevations as texts with reference
// names, private values also in PropData, sections by kind and size, materials and grades.
TEST_F(SampleModel, StoredAsTheTakeoffProgramStoresThem) {
  const fs::path out = GenerateSample("stored", "--seed 2");
  auto model = LoadSampleModel(out / "A/ProjData.ZEB");
  auto stored = StoredElements(*model);
  const auto* wall = StoredByName(stored, "Q1-0-0y");
  const auto* beam = StoredByName(stored, "KL1-0-0y");
  const auto* column = StoredByName(stored, "KZ1-0-0");
  const auto* window = StoredByName(stored, "C1515");
  const auto* ceiling = StoredByName(stored, "天棚-办公室");
  ASSERT_TRUE(wall && beam && column && window && ceiling);
  struct TCase {
    const TStored* Element;
    const char* Field;
    const char* Value;
  } cases[] = {{wall, "StartPtTopElev", "层顶标高"},
               {wall, "EndPtBottomElev", "层底标高"},
               {wall, "Thickness", "240"},
               {wall, "Width", "240"},
               {wall, "AxisOffset", "120"},
               {beam, "StartPtBottomElev", "层顶标高-0.6"},
               {beam, "SectionTypeID", "0"},
               {beam, "SectionHeight", "600"},
               {beam, "Area", "150000"},
               {column, "TopElev", "层顶标高"},
               {column, "Perimeter", "2000"},
               {window, "BottomElev", "层底标高+0.9"},
               {window, "OpeningWidth", "1500"},
               {ceiling, "TopElev", "层顶标高-0.12"},
               {column, "Material", "现浇混凝土"}};
  for (const auto& c : cases)
    EXPECT_EQ(c.Element->Values.at(c.Field), c.Value) << c.Element->Name << "." << c.Field;
  EXPECT_TRUE(column->Values.at("ConcreteGrade") == "C25" ||
              column->Values.at("ConcreteGrade") == "C30");

  // The private fields (elevations, axis offset) are marked so and copied into PropData.
  auto geo = model->FindTable("Business.Wall_GEO");
  auto defs = geo->Schema()->Fields().ByName("StartPtTopElev")->ExtPropDefs();
  EXPECT_EQ(defs->Find("PublicFlag")->GetValue(), "False");
  EXPECT_EQ(
      geo->Schema()->Fields().ByName("Thickness")->ExtPropDefs()->Find("PublicFlag")->GetValue(),
      "True");
  std::shared_ptr<zeb::IZEBEngine> engine;
  ::ZEBCreateEngine(&engine);
  auto layout = engine->CreateModel(false);
  auto table = layout->CreateDatabase("P")->CreateTable("Wall");
  table->Schema()->Fields().Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID");
  for (const char* f :
       {"AxisOffset", "StartPtTopElev", "EndPtTopElev", "StartPtBottomElev", "EndPtBottomElev"})
    table->Schema()->Fields().Add(zeb::TZEBFieldKind::fkNormalData, f,
                                  std::string(f) == "AxisOffset"
                                      ? zeb::TZEBDataType::dtFloat
                                      : zeb::TZEBDataType::dtShortString);
  layout->SetState(zeb::TZEBState::Ready);
  auto record = table->NewRecord();
  base::TMemoryStream stream = base::TMemoryStream::View(wall->PropData);
  zeb::TZEBRecordStreamBuilder::ReadFields(stream, *record, true);
  EXPECT_EQ(record->GetAsFloat("AxisOffset"), 120);
  EXPECT_EQ(record->GetAsString("StartPtTopElev"), "层顶标高");
  EXPECT_EQ(record->GetAsString("EndPtBottomElev"), "层底标高");
  EXPECT_TRUE(StoredByName(stored, "B-1")->PropData.size() > 1);
}

TEST_F(SampleModel, BothSidesLoadWithEveryElementBoxedAtItsHeights) {
  const fs::path out = GenerateSample("load", "--seed 2");
  TSide a, b;
  OpenSide(a, out / "A/ProjData.ZEB", true);
  OpenSide(b, out / "B/ProjData.ZEB", false);
  const double bay = a["Q1-0-0y"].GetPropValues()->GetFloat("Len");
  for (TSide* side : {&a, &b}) {
    auto rows = side->Model()->FindTable("Business", "ElementDrawObj");
    ASSERT_GT(rows->Count(), 50);
    for (int i = 0; i < rows->Count(); ++i) {
      TMXTElementDrawObj* edo = MXTElementDrawObj::EDOOfRecord(*rows->Item(i));
      ASSERT_NE(edo, nullptr) << "row " << rows->Item(i)->ID();
      ASSERT_NE(edo->GetShape(), nullptr);
      EXPECT_EQ(edo->GetOwner(), &side->Container());
    }
  }
  EXPECT_EQ(a["Q-南1"].GetPropValues()->GetStoredInteger("Thickness"), 240);
  EXPECT_EQ(b["Q-南1"].GetPropValues()->GetStoredInteger("Thickness"), 370);
  EXPECT_TRUE(a.ByName.count("KZ-A独有") && !b.ByName.count("KZ-A独有"));
  EXPECT_TRUE(b.ByName.count("KL-中") && !b.ByName.count("KL-中-1"));
  EXPECT_EQ(a["Q-屋面"].GetElementTypeID(), 0);
  EXPECT_EQ(b["Q-屋面"].GetElementTypeID(), 69);
  EXPECT_EQ(b["楼地面-办公室"].GetPropValues()->GetString("Material"), "地砖");
  EXPECT_EQ(b["楼地面-办公室"].GetParentEDO(), &b["办公室"]);

  for (TSide* side : {&a, &b}) {
    for (const auto& error : side->Opened->SectionErrors()) ADD_FAILURE() << error;
    for (const auto& f : side->Container().GetBuildReport().Failures)
      ADD_FAILURE() << "element " << f.RecordID << ": " << f.Message;
    for (const auto& f : side->Container().GetLoadReport().Failures)
      ADD_FAILURE() << "element " << f.RecordID << ": " << f.Message;
    for (TMXTElementDrawObj* edo : side->All()) {
      const TMXTBox3d box = edo->GetBox();
      const std::string name = edo->GetElementRecord()->GetAsString("Description");
      // The region, axis grids, auxiliary axes and size marks are plan marks without height
      // (a size mark's box is 1 mm); an embedded beam is a plain model element, boxed by its
      // bare axis.
      const int type = edo->GetElementTypeID();
      const bool region = type == 78 || type == 74 || type == 75 || type == 99;
      const bool axial = type == 16;
      EXPECT_TRUE(axial || (box.MaxX - box.MinX > 1 && box.MaxY - box.MinY > 1 &&
                            (region || box.MaxZ - box.MinZ > 1)))
          << name << ": " << box.MinX << " " << box.MinY << " " << box.MinZ << " / " << box.MaxX
          << " " << box.MaxY << " " << box.MaxZ;
      TMXTBox3d found;
      EXPECT_TRUE(side->Container().GetBoxTreeService()->Find(edo->GetEDOID(), found));
      EXPECT_EQ(found.MaxZ, box.MaxZ) << name;
    }

    // Heights from the floors: 首层 0..3.6 m, 第2层 3.6..6.6 m (a standard floor drawn once
    // and counted twice). A room is a plate 10 thick at its bottom; a floor finish is never
    // thinner than 50, whatever its stored 30 says.
    const struct {
      const char* Name;
      double Bottom, Top;
    } heights[] = {{"Q1-0-0y", 0, 3600},        {"Q-屋面", 3600, 4700},  {"KL1-0-0y", 3000, 3600},
                   {"KZ2-0-0", 3600, 6600},     {"B-1", 3480, 3600},     {"办公室", 0, 10},
                   {"天棚-办公室", 3470, 3480}, {"踢脚-办公室", 0, 150}, {"楼地面-办公室", -50, 0},
                   {"M1021", 0, 2100},          {"C1515", 4500, 6000}};
    for (const auto& h : heights) {
      const TMXTBox3d box = (*side)[h.Name].GetBox();
      EXPECT_NEAR(box.MinZ, h.Bottom, 1e-6) << h.Name;
      EXPECT_NEAR(box.MaxZ, h.Top, 1e-6) << h.Name;
    }

    // Doors and windows lie along their host walls, at the middle of the wall.
    for (TMXTElementDrawObj* opening : side->All()) {
      const int type = opening->GetElementTypeID();
      // A dormer's window stands where the dormer's halves of its front wall meet.
      if ((type != 4 && type != 5) || opening->GetCompositeParent()) continue;
      TMXTElementDrawObj* host = opening->GetParentEDO();
      ASSERT_NE(host, nullptr);
      auto axis = MXTShapeKinds::AsLineShape(host->GetShape())->GetLine();
      auto point = MXTShapeKinds::AsPointShape(opening->GetShape());
      const auto d = axis->EndPt() - axis->StartPt();
      EXPECT_NEAR(point->GetAngle(), std::atan2(d.Y, d.X), 1e-9);
      const auto mid = (axis->StartPt() + axis->EndPt()) * 0.5;
      EXPECT_NEAR(point->GetInsertPoint2d().X, mid.X, 1e-6);
      EXPECT_NEAR(point->GetInsertPoint2d().Y, mid.Y, 1e-6);
      const TMXTBox3d box = opening->GetBox();
      const double along =
          std::fabs(d.X) > std::fabs(d.Y) ? box.MaxX - box.MinX : box.MaxY - box.MinY;
      EXPECT_NEAR(along, opening->GetPropValues()->GetFloat("OpeningWidth"), 1e-6);
    }
  }

  // Planted differences seen in the boxes.
  EXPECT_NEAR(b["Q-南1"].GetBox().MaxY - b["Q-南1"].GetBox().MinY, 370, 1e-6);
  // Both sides share their origin.
  EXPECT_NEAR(b["B-2"].GetBox().MaxX - a["B-2"].GetBox().MaxX, 600, 1e-6);
  EXPECT_NEAR(a["B-2"].GetBox().MaxX, 2 * bay, 1e-6);
}

// The large pair (about 10,000 elements a side) loads into two containers side by side; its
// planted walls show their thickness in the boxes.
TEST_F(SampleModel, LargePairLoadsSideBySide) {
  const fs::path out = GenerateSample("large", "--large --seed 4");
  TSide a, b;
  OpenSide(a, out / "A/ProjData.ZEB", true);
  OpenSide(b, out / "B/ProjData.ZEB", false);
  for (TSide* side : {&a, &b}) {
    auto rows = side->Model()->FindTable("Business", "ElementDrawObj");
    ASSERT_GT(rows->Count(), 10000);
    for (int i = 0; i < rows->Count(); ++i) {
      TMXTElementDrawObj* edo = MXTElementDrawObj::EDOOfRecord(*rows->Item(i));
      ASSERT_NE(edo, nullptr) << "row " << rows->Item(i)->ID();
      ASSERT_NE(edo->GetShape(), nullptr);
    }
  }
  for (TSide* side : {&a, &b}) {
    EXPECT_TRUE(side->Container().GetLoadReport().Failures.empty());
    for (TMXTElementDrawObj* edo : side->All()) {
      const TMXTBox3d box = edo->GetBox();
      const int type = edo->GetElementTypeID();
      const bool axial = type == 16;  // a plain model element, boxed by its axis
      // Plan marks (the region, axis grids, auxiliary axes, size marks) have no height.
      ASSERT_TRUE(axial || (box.MaxX - box.MinX > 1 && box.MaxY - box.MinY > 1 &&
                            (type == 78 || type == 74 || type == 75 || type == 99 ||
                             box.MaxZ - box.MinZ > 1)))
          << edo->GetElementRecord()->GetAsString("Description");
    }
  }
  for (const auto& l : Describe("--large --seed 4")) {
    if (l.Kind != "thickness") continue;
    for (auto [side, width] : {std::pair{&a, 240.0}, std::pair{&b, 370.0}}) {
      const TMXTBox3d box = (*side)[l.Name].GetBox();
      EXPECT_NEAR(std::min(box.MaxX - box.MinX, box.MaxY - box.MinY), width, 1e-6) << l.Name;
    }
  }
}

// Volumes of named elements of the small building against hand-computed values (bay b,
// floor 1 from 0 to 3600): a column on its own, a beam less the columns at its ends, walls
// less their door or window, a slab less the columns it covers. A column's plain body, the
// one other elements deduct, stands 1 mm proud of its outline on every side; its own
// quantity is taken from its body as it stands.
TEST_F(SampleModel, VolumesOfNamedElements) {
  const fs::path out = GenerateSample("volumes", "--seed 2");
  TSide a, b;
  OpenSide(a, out / "A/ProjData.ZEB", true);
  OpenSide(b, out / "B/ProjData.ZEB", false);
  const double bay = a["Q1-0-0y"].GetPropValues()->GetFloat("Len");
  for (TSide* side : {&a, &b}) {
    // The column stands on its pile cap: from the bottom of the cap's bedding (1500 below the
    // floor, 100 thick) up, 3600 + 1600 high.
    EXPECT_NEAR(OwnVolume((*side)["KZ1-0-0"]), 500.0 * 500 * (3600 + 1600), 1);
    EXPECT_NEAR(Volume((*side)["KZ1-0-0"], true), (500.0 + 2 * 1) * (500 + 2 * 1) * (3600 + 1600),
                1);
    EXPECT_NEAR(Volume((*side)["KL1-0-0y"], true), 250.0 * 600 * bay, 1);
    EXPECT_NEAR(Volume((*side)["Q1-0-0y"], true), 240.0 * 3600 * bay, 1);
    EXPECT_NEAR(Volume((*side)["B-1"], true), 120.0 * 2 * bay * bay, 1);
  }
  EXPECT_NEAR(Volume(a["KL-中"], true), 250.0 * 500 * 2 * bay, 1);
  double halves = 0;  // B's two drawings of the beam
  for (TMXTElementDrawObj* edo : b.All())
    if (edo->GetElementRecord()->GetAsString("Description") == "KL-中")
      halves += Volume(*edo, true);
  EXPECT_NEAR(halves, 250.0 * 500 * 2 * bay, 1);

  // The shipped dictionary: walls lose their openings (not the frame), slabs and beams the
  // columns (not each other).
  auto reference = MXTElementDrawObj::GetReferenceManager();
  ASSERT_NE(reference, nullptr);
  const auto wallLoses = reference->GetDeductTypes(0);
  const auto slabLoses = reference->GetDeductTypes(19);
  const auto beamLoses = reference->GetDeductTypes(15);
  ASSERT_TRUE(wallLoses.Contains(4) && !wallLoses.Contains(25) && !wallLoses.Contains(15));
  ASSERT_TRUE(slabLoses.Contains(25) && !slabLoses.Contains(15));
  ASSERT_TRUE(beamLoses.Contains(25) && !beamLoses.Contains(19));
  for (TSide* side : {&a, &b}) {
    // The beam over the west wall between the 500 columns at its ends, each taking half its
    // width and the millimetre it stands proud: 250 + 1 of the beam's length.
    EXPECT_NEAR(Volume((*side)["KL1-0-0y"], false), 250.0 * 600 * (bay - 2 * (250 + 1)), 1);
    // The west wall of floor 1 less its door (1000 x 2100) in the middle and the alcove near its
    // start (600 x 1200, 120 deep).
    EXPECT_NEAR(Volume((*side)["Q1-0-0y"], false),
                240 * (bay * 3600 - 1000.0 * 2100) - 600.0 * 1200 * 120, 1);
    // The middle south wall less its window (1500 x 1500 above a 900 sill).
    EXPECT_NEAR(Volume((*side)["Q1-1-0x"], false), 240 * (bay * 3600 - 1500.0 * 1500), 1);
    // The slab of floor 1 over both bays less a quarter of each corner column, half of the
    // two middle ones and its pipe shaft (800 square, 1000 by 800 on side B).
    const double shaft = side == &a ? 800.0 * 800 : 1000.0 * 800;
    EXPECT_NEAR(Volume((*side)["B-1"], false),
                120 * (2 * bay * bay - 4 * 250.0 * 250 - 2 * 500.0 * 250 - shaft), 1);
  }
  // The planted thicker wall: its door takes a deeper cut.
  EXPECT_NEAR(Volume(a["Q-南1"], false), 240 * (bay * 3600 - 1000.0 * 2100), 1);
  EXPECT_NEAR(Volume(b["Q-南1"], false), 370 * (bay * 3600 - 1000.0 * 2100), 1);
}

}  // namespace
}  // namespace mxt::test

namespace mxt::test {
namespace {

std::string RowsDigest(zeb::IZEBModel& model) {
  base::TMemoryStream stream;
  zeb::TZEBModelStreamBuilder::WriteData(stream, model);
  return stream.ToString();
}

std::multiset<std::string> NamesOf(const std::vector<TMXTElementDrawObj*>& edos) {
  std::multiset<std::string> names;
  for (auto* edo : edos) names.insert(edo->GetElementRecord()->GetAsString("Description"));
  return names;
}

TEST_F(SampleModel, RoomsFindTheirWallsAndFinishesWithoutWritingTheModel) {
  const fs::path out = GenerateSample("rooms", "--seed 3");
  TSide a, b;
  OpenSide(a, out / "A/ProjData.ZEB", true);
  OpenSide(b, out / "B/ProjData.ZEB", false);
  const std::multiset<std::string> expected{"楼地面-办公室", "墙面-办公室", "墙面-办公室",
                                            "墙面-办公室",   "墙面-办公室", "踢脚-办公室",
                                            "天棚-办公室",   "吊顶-办公室", "墙裙-办公室"};
  for (TSide* side : {&a, &b}) {
    const std::string before = RowsDigest(*side->Model());
    auto* room = dynamic_cast<TMXTRoomEDO*>(&(*side)["办公室"]);
    ASSERT_NE(room, nullptr);
    // Loading found the room's walls (the sample stores none), and doing so writes nothing.
    EXPECT_TRUE(room->HasBoundary());
    room->ResetEdgeInfos();
    MXTRoomElements::PrepareLoadedRoom(*room);
    EXPECT_TRUE(room->HasBoundary());
    EXPECT_FALSE(room->GetBoundaryCaching());
    EXPECT_TRUE(RowsDigest(*side->Model()) == before);
    // No wall cuts it apart.
    TMXTElementDrawObj* other = nullptr;
    EXPECT_TRUE(MXTEDOValidation::FindOverlapping(*room,
                                                  {side->Container().GetBoxTreeService().get(),
                                                   room->GetEDORecord()->Table().get()},
                                                  other)
                    .IsEmpty());
    std::vector<TMXTElementDrawObj*> finishes;
    room->CollectFinishes(finishes);
    EXPECT_EQ(NamesOf(finishes), expected);
    for (auto* finish : finishes)  // wall faces and the skirting load as their own classes
      if (finish->GetElementTypeID() >= 36 && finish->GetElementTypeID() <= 38) {
        EXPECT_NE(dynamic_cast<TMXTWallFinishBaseEDO*>(finish), nullptr);
      }
    EXPECT_FALSE(room->GetBoundaryCaching());
    // Bottom, right, top and left edge, each bounded by its wall.
    const char* walls[] = {"Q1-1-0x", "Q1-2-0y", "Q1-1-1x", "Q1-1-0y"};
    for (int edge = 0; edge < 4; ++edge)
      EXPECT_EQ(room->GetEdgeIds(edge), std::vector<std::int32_t>{(*side)[walls[edge]].GetEDOID()})
          << edge;
    bool found = false;
    EXPECT_EQ(room->GetWallHeightBox(found, true).MaxZ, 3600);
    const TMXTBox3d height = room->GetHeightInfo();
    EXPECT_EQ(height.MinZ, 0);
    EXPECT_NEAR(height.MaxZ, 3600, 1e-6);  // the slab's top
    std::vector<TMXTElementDrawObj*> ofTypes;
    room->GetFinishesOfTypes(ofTypes, {255});
    EXPECT_EQ(NamesOf(ofTypes), expected);
    room->GetFinishesOfTypes(ofTypes, {38, 33});
    EXPECT_EQ(NamesOf(ofTypes), (std::multiset<std::string>{"楼地面-办公室", "踢脚-办公室"}));
    TMXTCheckEDOErrList errors;
    EXPECT_TRUE(room->CheckOwnParent(&errors));
    EXPECT_TRUE(RowsDigest(*side->Model()) == before);

    // Every room of the side, with its region rebuilt into its outline: nothing is written.
    for (TMXTElementDrawObj* edo : side->All())
      if (auto* r = dynamic_cast<TMXTRoomEDO*>(edo)) {
        EXPECT_TRUE(r->RebuildRegionFromWalls(true));
        r->CollectFinishes(finishes);
      }
    EXPECT_EQ(NamesOf(finishes), expected);
    EXPECT_TRUE(RowsDigest(*side->Model()) == before);
  }
}

}  // namespace
}  // namespace mxt::test

namespace mxt::test {
namespace {

TEST_F(SampleModel, RoomHeightsAgainstItsWallsAndTheSlabAbove) {
  const fs::path out = GenerateSample("roomheights", "--seed 4");
  TSide a;
  OpenSide(a, out / "A/ProjData.ZEB", true);
  auto* room = dynamic_cast<TMXTRoomEDO*>(&a["办公室"]);
  ASSERT_NE(room, nullptr);
  // Walls and the slab above both reach 3600.
  auto field = room->FindPropField("BottomElev");
  ASSERT_NE(field, nullptr);
  struct TEdit {
    const char* Value;
    bool Passes;
  };
  for (auto c : std::vector<TEdit>{{"3.59", true}, {"3.6", true}, {"3.6005", false}}) {
    std::string message;
    EXPECT_EQ(room->CheckPropValue(*field, base::Variant(std::string(c.Value)), message), c.Passes)
        << c.Value;
    EXPECT_EQ(message, c.Passes ? "" : "办公室不能超出围成其封闭区域的墙体高度范围") << c.Value;
  }

  // The slab (3480..3600) limits the room only when its underside lies more than 10 above
  // the room's bottom, and then at its top.
  struct TLimit {
    const char* Bottom;
    double Limit;
    bool NoneAbove;
  };
  for (auto c : std::vector<TLimit>{{"3.469", 3600, false}, {"3.47", 5000, true}}) {
    // The room's own bottom: its drawing's, ahead of its element's.
    room->GetPropValues()->SetValue("BottomElev", base::Variant(std::string(c.Bottom)));
    room->LoadProps(room->GetPropValues().get());
    bool found = false;
    TMXTBox3d box = room->GetWallHeightBox(found, true);
    box.MaxZ = 5000;
    bool none = !c.NoneAbove;
    EXPECT_NEAR(room->GetTopLimit(none, box), c.Limit, 1e-6) << c.Bottom;
    EXPECT_EQ(none, c.NoneAbove) << c.Bottom;
  }

  // Moved away from every wall, the room finds no region: its check says so.
  auto far = std::make_unique<geom::THVNMultiPolygon2d>();
  far->Add(geom::THVNPolygon2d::FromRect({-100000, -100000}, 3000, 3000));
  room->SetNotifyEnabled(false);
  dynamic_cast<TMXTFaceShape*>(room->GetShape())->SetOutline(std::move(far));
  room->SetNotifyEnabled(true);
  room->SetBoxDirty(true);
  room->ResetEdgeInfos();
  EXPECT_FALSE(room->RebuildRegionFromWalls(false));
  TMXTCheckEDOErrList errors;
  EXPECT_FALSE(room->CheckOwnParent(&errors));
  ASSERT_EQ(errors.Count(), 1);
  EXPECT_NE(errors.GetMessage(0).find("房间没有找到封闭区域"), std::string::npos)
      << errors.GetMessage(0);
}

}  // namespace
}  // namespace mxt::test

namespace mxt::test {
namespace {

// The sample's doors, windows, beams and slabs load as their own classes, with the
// elevations their classes derive: the ground floor's windows sit 900 above the floor.
TEST_F(SampleModel, OpeningsBeamsAndSlabsLoadAsTheirOwnClasses) {
  for (int type : {4, 5, 6, 7, 8, 9, 15, 16, 17, 18, 19, 20, 21, 24, 47}) {
    const TMXTEDOClass* edoClass = MXTElementDrawObj::EDOClassOfType(type);
    ASSERT_NE(edoClass, nullptr) << type;
    EXPECT_NE(edoClass->Name, "TMXTPlainModelEdo") << type;
  }
  const fs::path out = GenerateSample("classes", "--seed 2");
  TSide a, b;
  OpenSide(a, out / "A/ProjData.ZEB", true);
  OpenSide(b, out / "B/ProjData.ZEB", false);
  for (TSide* side : {&a, &b}) {
    int windows = 0, upper = 0, beams = 0, slabs = 0;
    for (TMXTElementDrawObj* edo : side->All()) {
      const int type = edo->GetElementTypeID();
      const std::string name = edo->GetElementRecord()->GetAsString("Description");
      if (type == 4 || type == 5) {
        ASSERT_NE(dynamic_cast<TMXTDoorWinOpeningEDO*>(edo), nullptr) << name;
      } else if (type == 15) {
        ASSERT_NE(dynamic_cast<TMXTBeamEDO*>(edo), nullptr) << name;
        ++beams;
      } else if (type == 19) {
        ASSERT_NE(dynamic_cast<TMXTSlabEDO*>(edo), nullptr) << name;
        ++slabs;
      }
      if (name != "C1515") continue;
      const double bottom = edo->GetPropValues()->GetFloat("BottomElev");
      const double top = edo->GetPropValues()->GetFloat("TopElev");
      if (edo->GetFloorID() == 1) {
        EXPECT_DOUBLE_EQ(bottom, 900);
        EXPECT_DOUBLE_EQ(top, 2400);
        ++windows;
      } else {
        EXPECT_DOUBLE_EQ(bottom, 4500);
        EXPECT_DOUBLE_EQ(top, 6000);
        ++upper;
      }
    }
    EXPECT_EQ(windows, 2);
    EXPECT_EQ(upper, 2);
    EXPECT_GT(beams, 10);
    EXPECT_GT(slabs, 1);
  }
}

TEST_F(SampleModel, ParapetsAndRegionsLoadAsTheirOwnClasses) {
  for (int type : {10, 11, 12, 13, 14, 63, 69, 70, 78, 99}) {
    const TMXTEDOClass* edoClass = MXTElementDrawObj::EDOClassOfType(type);
    ASSERT_NE(edoClass, nullptr) << type;
    EXPECT_NE(edoClass->Name, "TMXTPlainModelEdo") << type;
  }
  const fs::path out = GenerateSample("remaining", "--seed 2");
  TSide a, b;
  OpenSide(a, out / "A/ProjData.ZEB", true);
  OpenSide(b, out / "B/ProjData.ZEB", false);
  // B draws the low wall as a parapet: swept from its 200 x 1100 section on its bottoms.
  auto* parapet = dynamic_cast<TMXTParapetEDO*>(&b["Q-屋面"]);
  ASSERT_NE(parapet, nullptr);
  EXPECT_EQ(parapet->GetFloorID(), 2);
  const auto& values = *parapet->GetPropValues();
  EXPECT_DOUBLE_EQ(values.GetFloat("Width"), 200);
  EXPECT_DOUBLE_EQ(values.GetFloat("StartPtBottomElev"), 3600);
  EXPECT_DOUBLE_EQ(values.GetFloat("StartPtTopElev"), 4700);
  EXPECT_DOUBLE_EQ(values.GetFloat("EndPtTopElev"), values.GetFloat("EndPtBottomElev") + 1100);
  auto body = parapet->Build3DBody(false, 0);
  ASSERT_NE(body, nullptr);
  const double length = MXTShapeKinds::AsLineShape(parapet->GetShape())->GetLine()->Length();
  EXPECT_NEAR(body->GetVolume(), length * 200 * 1100, 1);
  EXPECT_EQ(dynamic_cast<TMXTParapetEDO*>(&a["Q-屋面"]), nullptr);  // A's is a wall
  // Regions: a plate 1 mm thick, 100 above the bottom of the floor shown; the box at z 0..1.
  int regions = 0;
  for (TSide* side : {&a, &b}) {
    for (TMXTElementDrawObj* edo : side->All()) {
      auto* region = dynamic_cast<TMXTRegionEDO*>(edo);
      if (!region) continue;
      ++regions;
      EXPECT_DOUBLE_EQ(region->GetBox().MinZ, 0);
      EXPECT_DOUBLE_EQ(region->GetBox().MaxZ, 1);
      const auto& v = *region->GetPropValues();
      EXPECT_DOUBLE_EQ(v.GetFloat("BottomElev"), v.GetFloat("TopElev"));
      EXPECT_DOUBLE_EQ(v.GetFloat("Thickness"), 1);
      auto floor =
          side->Model()->FindTable("Business", "Floor")->ByID(region->GetAssignedFloorID());
      ASSERT_NE(floor, nullptr);
      EXPECT_DOUBLE_EQ(v.GetFloat("BottomElev"),
                       floor->GetAsFloat("StructuralElevation") * 1000 + 100);
    }
  }
  EXPECT_GT(regions, 0);
}

}  // namespace
}  // namespace mxt::test
