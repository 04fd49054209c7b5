// The sample's outer works (floor areas, the levelled site, aprons, the entrance steps and
// canopy, wall insulation, the roof and its eave) and what lies below the ground storey
// (piles, caps, beddings, foundation beams, the raft and its sump, the gate posts' footings,
// excavations and backfills) through a whole comparison run as the program makes it: each
// type pairs its elements, shows its planted differences with their reasons and nothing else.
// And over every type of the sample: a side against itself shows nothing, and B against A
// mirrors A against B.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "compare/collect_calc.h"
#include "compare/compare_data_pool.h"
#include "compare/compare_fixture.h"
#include "compare/edo_compare_result.h"
#include "compare/run_entry.h"
#include "engine/engine.h"
#include "framework/app_info.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/element_draw_obj.h"
#include "platform/engine_loader.h"
#include "projects/takeoff_project.h"
#include "samplegen/sample_compare.h"

namespace vpq {
namespace {

// One element row of the element table: its type's group, both captions and the reasons of
// the row and of its drawn rows.
struct TOuterRow {
  std::string Type, CaptionA, CaptionB, Reason, DrawnReason;
};

class OuterWorksRun : public test::SampleComparison {
 protected:
  void RunAll() {
    std::vector<std::string> floors;
    for (int i = 0; i < Project->GetFloorContainer()->Count(); ++i)
      floors.push_back(Project->GetFloorContainer()->GetItem(i)->GetCaption());
    VPQCommon::PrepareRecompute(*Project, floors);
    std::string message;
    ASSERT_TRUE(VPQCollectCalc::RunCollectCalc(*Project, nullptr, true, floors, message))
        << message;
  }
  // The bill element table's rows of the given type groups (of every group when none).
  std::vector<TOuterRow> RowsOf(const std::set<std::string>& types) {
    std::vector<TOuterRow> rows;
    for (const auto& [name, group] : Project->GetCompareDataPool()->EntProvider(true).Groups()) {
      if (!types.empty() && !types.count(name)) continue;
      for (const auto& floor : group->Children)
        for (const auto& element : floor->Children) {
          const auto* first = element->GetFirstRecord();
          std::string drawn;
          for (const auto* edo : element->Children)
            if (const auto* r = edo->GetFirstRecord(); r && !r->Reason.empty())
              drawn += (drawn.empty() ? "" : ",") + r->Reason;
          rows.push_back({name, first->Rec.CaptionA, first->Rec.CaptionB, first->Reason, drawn});
        }
    }
    return rows;
  }
  // Drawn elements of a type on one side of the open comparison.
  int CountOf(bool sideA, int type) {
    auto* project = sideA ? Project->GetProjectA() : Project->GetProjectB();
    auto it = project->GetEDOContainer()->CreateIteratorAll();
    int count = 0;
    for (it->First(); !it->Eof(); it->Next())
      if (auto* edo = it->Current(); edo && !edo->IsDeleted() && edo->GetElementTypeID() == type)
        ++count;
    return count;
  }
  // Reopens the comparison over the given takeoff files, made as the new-comparison dialog
  // makes one.
  void Reopen(const std::string& name, const std::string& a, const std::string& b) {
    Project->Close();
    auto engine = zeb::ZEBEngineUtils::GetEngine("");
    const std::string file = Box / name;
    samplegen::WriteComparisonProject(
        *engine,
        base::IncludeTrailingPathDelimiter(orva::ORVAAppInfo::Current()->GetCommonDataPath()) +
            kTemplateFile,
        *mxt::test::LoadSampleModel("A"), {a, b, {}, {}}, Box / ("staging-" + name), file);
    Project = std::make_shared<TVPQProject>();
    Project->Open(file, nullptr, true, true);
  }
  static std::string Side(const char* side) {
    return mxt::test::SampleOutput().ContainerFile(side).string();
  }
};

// One row per type of the outer works: the group the element table shows it in, the class
// the registry gives it, its drawn elements per side, its element rows, and the rows that
// differ with their reasons (the element row's, then its drawn rows'). Every other row is
// paired on both sides and shows no reason.
struct TOuterCase {
  int Type;
  const char* Group;
  const char* ClassName;
  int CountA, CountB, Rows;
  std::map<std::string, std::pair<std::string, std::string>> Differences;
};

const std::vector<TOuterCase>& OuterCases() {
  static const std::vector<TOuterCase> cases = {
      {58, "建筑面积", "TMXTFloorAreaEDO", 2, 2, 2, {}},
      {60, "平整场地", "TMXTSiteLevelingEDO", 1, 1, 1, {}},
      {61, "散水", "TMXTApronEDO", 5, 5, 5, {{"散水-南", {"", "示意图"}}}},
      {62, "台阶", "TMXTFootStepEDO", 1, 1, 1, {{"台阶-入口", {"属性", "属性"}}}},
      {64, "挑檐", "TMXTEaveEDO", 1, 1, 1, {{"挑檐-北", {"属性", "属性"}}}},
      {65, "雨篷", "TMXTCanopyEDO", 1, 1, 1, {{"雨篷-入口", {"", "示意图"}}}},
      // The lean-to roof along the top storey's south front, steeper in B: its covering measures
      // more along it. The west roof's covering, under the dormer, is alike on both sides.
      {67,
       "屋面",
       "TMXTRoofEDO",
       5,
       5,
       5,
       {{"屋面", {"", "示意图"}}, {"屋面-弧形", {"", "示意图"}}, {"屋面-坡", {"", "计算式"}}}},
      {68, "保温层", "TMXTInsulatingLayerEDO", 4, 4, 4, {{"保温层-1-0", {"属性", "属性"}}}},
      // The foundations under the building: a pile under each ground-storey column.
      {54, "桩", "TMXTPileEDO", 6, 6, 6, {{"ZH-KZ1-0-0", {"属性", "属性"}}}},
      // Lintels over the windows; the insulated partition of the ground storey.
      {12, "过梁", "TMXTLintelEDO", 4, 4, 4, {{"GL-Q1-1-0x[120]", {"属性", "属性"}}}},
      {1, "保温墙", "TMXTInsulatingWallEDO", 1, 1, 1, {{"保温墙-冷库[280]", {"属性", "属性"}}}},
      // The fittings: room finishes, column plaster, openings and the balcony (its slab,
      // planted thicker, shows with the slabs).
      {35, "吊顶", "TMXTHungCeilingEDO", 1, 1, 1, {{"吊顶-办公室", {"", "示意图"}}}},
      {37, "墙裙", "TMXTDadoEDO", 1, 1, 1, {{"墙裙-办公室", {"属性", "属性"}}}},
      {39,
       "独立柱装修",
       "TMXTIsolatedColumnFinishEDO",
       4,
       4,
       4,
       {{"柱面-KZ2-1-0", {"属性", "属性"}}}},
      // Openings show by their type and size; the door-window's lower sill changes its own
      // area and its wall's (the wall's drawn row says 计算式 too).
      {6,
       "门联窗",
       "TMXTDoorWinEDO",
       1,
       1,
       1,
       {{"门联窗[洞宽：2400 洞高：2400 窗宽：1500]", {"", "计算式"}}}},
      {7, "墙洞", "TMXTOpeningEDO", 1, 1, 1, {}},
      {66, "阳台", "TMXTBalconyEDO", 1, 1, 1, {}},
      {70, "压顶", "TMXTCopingEDO", 1, 1, 1, {{"YT-2-压顶", {"属性", "属性"}}}},
      // Below the ground storey: caps over the piles on their beddings, foundation beams
      // between them, the raft over them, and the earthwork around them. A layer unit has no
      // row of its own: the comparison shows it within its cap's or backfill's row, which
      // carries the layer's planted difference too.
      {53, "桩承台", "TMXTPileCapEDO", 6, 6, 6, {{"CT-KZ1-0-0[1200*1200*800]", {"属性", "属性"}}}},
      {83, "承台单元", "TMXTPileCapUnitEDO", 6, 6, 0, {}},
      {55, "垫层", "TMXTBeddingEDO", 6, 6, 6, {{"DC-KZ1-0-1", {"属性", "属性"}}}},
      {47, "基础梁", "TMXTFDBeamEDO", 7, 7, 7, {{"JL-Q-南1[300*600 ]", {"属性", "属性"}}}},
      {48, "筏板", "TMXTRaftFDEDO", 1, 1, 1, {{"FB-1[ 400]", {"属性", "属性"}}}},
      {40, "大开挖土方", "TMXTExcavatedEarthEDO", 1, 1, 1, {{"大开挖-1", {"属性", "属性"}}}},
      {41, "基槽土方", "TMXTDitchEarthEDO", 1, 1, 1, {{"基槽-南", {"属性", "属性"}}}},
      {42, "基坑土方", "TMXTPitEarthEDO", 1, 1, 1, {{"基坑-检查井", {"属性", "属性"}}}},
      {43,
       "大开挖灰土回填",
       "TMXTExcavateEarthBackfillEDO",
       1,
       1,
       1,
       {{"大开挖回填-1", {"属性", "属性"}}}},
      {44,
       "基槽灰土回填",
       "TMXTDitchEarthBackfillEDO",
       1,
       1,
       1,
       {{"基槽回填-南", {"属性", "属性"}}}},
      {45,
       "基坑灰土回填",
       "TMXTPitEarthBackfillEDO",
       1,
       1,
       1,
       {{"基坑回填-检查井", {"属性", "属性"}}}},
      {87, "大开挖回填单元", "TMXTExcavatedEarthBackfillUnitEDO", 2, 2, 0, {}},
      {88, "基槽回填单元", "TMXTDitchEarthBackfillUnitEDO", 1, 1, 0, {}},
      {89, "基坑回填单元", "TMXTPitEarthBackfillUnitEDO", 1, 1, 0, {}},
      {56, "集水坑", "TMXTSumpEDO", 1, 0, 1, {{"JSK-1", {"位置不匹配", "位置不匹配"}}}},
      {52,
       "独立基础",
       "TMXTIsolatedFDEDO",
       2,
       2,
       2,
       {{"DJ-门柱-东[1600*1600*600]", {"属性", "属性"}}}},
      {82, "独基单元", "TMXTIsolatedFDUnitEDO", 4, 4, 0, {}},
      {46, "房心回填", "TMXTRoomBackfillEDO", 1, 1, 1, {{"房心回填-办公室", {"属性", "属性"}}}},
      // The boundary wall's strips either side of the gate posts and the trench in the service
      // ditch, each of layer units that show within their parent's row.
      {51, "条形基础", "TMXTStripFDEDO", 2, 2, 2, {{"TJ-围墙-东[600*800]", {"属性", "属性"}}}},
      {81, "条基单元", "TMXTStripFDUnitEDO", 4, 4, 0, {}},
      {80, "地沟", "TMXTTrenchEDO", 1, 1, 1, {{"DG-南", {"属性", "属性"}}}},
      {84, "地沟单元", "TMXTTrenchUnitEDO", 4, 4, 0, {}},
      // With the columns and walls: a pier, a tie column, a cap under the roof slab and two
      // bases on the raft.
      {3, "墙垛", "TMXTPierEDO", 1, 1, 1, {{"DZ-Q2-0-1x", {"属性", "属性"}}}},
      {26, "构造柱", "TMXTTieColumnEDO", 1, 1, 1, {{"GZ-Q2-0-0y[240*240 C20]", {"属性", "属性"}}}},
      {27,
       "柱帽",
       "TMXTColumnCapEDO",
       1,
       1,
       1,
       {{"ZM-KZ2-1-1[矩形单倾角柱帽 ]", {"属性", "属性"}}}},
      {28, "柱墩", "TMXTColumnBaseEDO", 2, 2, 2, {{"ZD-KZ1-1-0[棱台形上柱墩 ]", {"属性", "属性"}}}},
      // A post-cast strip across the roof slab and its beams; the courtyard before the building.
      {63, "后浇带", "TMXTPostCastStripEDO", 1, 0, 1, {{"HJD-1", {"位置不匹配", "位置不匹配"}}}},
      {59, "天井", "TMXTCourtyardEDO", 1, 1, 1, {{"天井-前院", {"", "示意图"}}}},
      // Ribbons in the upper storey's end walls pair by their type and size: the planted other
      // height leaves each side's ribbon on a row of its own. The swing window's three panes and
      // its opening are counted with them and shown within the window.
      {8,
       "带形窗",
       "TMXTRibbonWinEDO",
       4,
       4,
       2,
       {{"带形窗[3000*1500]", {"位置不匹配", "位置不匹配"}}, {"", {"位置不匹配", "位置不匹配"}}}},
      {9,
       "带形洞",
       "TMXTRibbonOpeningEDO",
       2,
       2,
       2,
       {{"带形洞[3000*900]", {"位置不匹配", "位置不匹配"}}, {"", {"位置不匹配", "位置不匹配"}}}},
      // A parametric stair on each storey; its flights are parts the element table shows
      // within it (its landings and beams too): the ground one's longer half landing changes
      // what it covers. The vault over the top one shows with the slabs and roofs.
      {29, "楼梯", "TMXTStairEDO", 2, 2, 2, {{"LT-1", {"", "计算式"}}}},
      {30, "梯段", "TMXTFlightEDO", 4, 4, 0, {}},
      // The members inlaid on the ground storey, the pit's cover and the slab's shaft. An
      // embedded beam has no body of its own and a slab hole pairs by its section: changed,
      // each stands on its side alone (the B row's side-A caption is empty).
      {16,
       "暗梁",
       "TMXTEmbedBeamEDO",
       1,
       1,
       2,
       {{"AL-1", {"位置不匹配", "位置不匹配"}}, {"", {"位置不匹配", "位置不匹配"}}}},
      {17, "连梁", "TMXTLinkBeamEDO", 1, 1, 1, {{"LL-1[240*500 ]", {"属性", "属性"}}}},
      {18, "圈梁", "TMXTTieBeamEDO", 1, 1, 1, {{"QL-1[240*240 ]", {"属性", "属性"}}}},
      {20, "预制板", "TMXTPrecastSlabEDO", 1, 1, 1, {{"YB-检查井", {"属性", "属性"}}}},
      // The dormer's hole in its roof is one of its parts, shown within it.
      {24,
       "板洞",
       "TMXTSlabHoleEDO",
       2,
       2,
       2,
       {{"板洞[矩形: B*H 800*800]", {"位置不匹配", "位置不匹配"}},
        {"", {"位置不匹配", "位置不匹配"}}}},
      // The well the upper storey's stair climbs through, deeper on side B; the spiral stair
      // beyond the north-west corner: its flight thicker, its ramp of another concrete. The
      // curved bay's slab and roof show with the slabs and roofs.
      {85, "楼梯井", "TMXTStairWellEDO", 1, 1, 1, {{"楼梯井-2", {"", "示意图"}}}},
      {31, "螺旋梯段", "TMXTSpiralFlightEDO", 1, 1, 1, {{"LXTD-1", {"属性", "属性"}}}},
      {21, "螺旋板", "TMXTSpiralSlabEDO", 1, 1, 1, {{"LXB-2", {"属性", "属性"}}}},
      // A swing window in the ground storey's north wall, 200 deeper in B: its parts are shown
      // within it. An alcove on each storey, the upper one shallower in B; a roof light in the top
      // slab, longer in B.
      {10, "飘窗", "TMXTSwingWinEDO", 1, 1, 1, {{"PC-1", {"", "计算式"}}}},
      {13, "壁龛", "TMXTAlcoveEDO", 2, 2, 2, {{"BK-2", {"属性", "属性"}}}},
      {14, "天窗", "TMXTRooflightEDO", 1, 1, 1, {{"TC-1", {"", "示意图"}}}},
      // A gable dormer on the west roof of the top storey, wider in B: its parts (top slab
      // panes, walls, window, the hole in the roof) are shown within it.
      {11, "老虎窗", "TMXTDormerEDO", 1, 1, 1, {{"LHC-1", {"", "计算式"}}}},
      // Size marks on every storey, side B's first span with another text: they take no
      // quantities, so the element table has no row of them.
      {99, "尺寸标注", "TMXTSizeMarkEDO", 8, 8, 0, {}},
      // An equipment base, a moulding and a raised floor on each storey, the ground storey's
      // larger in B.
      {71, "自定义点", "TMXTCustomPointEDO", 2, 2, 2, {{"设备基础-1", {"属性", "属性"}}}},
      {72, "自定义线", "TMXTCustomLineEDO", 2, 2, 2, {{"装饰线-1", {"属性", "属性"}}}},
      {73, "自定义面", "TMXTCustomFaceEDO", 2, 2, 2, {{"架空地板-1", {"属性", "属性"}}}},
  };
  return cases;
}

TEST_F(OuterWorksRun, EachTypeShowsItsPlantedDifferencesAndNothingElse) {
  RunAll();
  for (const auto& c : OuterCases()) {
    SCOPED_TRACE(c.Group);
    const mxt::TMXTEDOClass* edoClass = mxt::MXTElementDrawObj::EDOClassOfType(c.Type);
    ASSERT_NE(edoClass, nullptr);
    EXPECT_EQ(edoClass->Name, c.ClassName);
    EXPECT_EQ(CountOf(true, c.Type), c.CountA);
    EXPECT_EQ(CountOf(false, c.Type), c.CountB);
    const auto rows = RowsOf({c.Group});
    EXPECT_EQ(static_cast<int>(rows.size()), c.Rows);
    std::set<std::string> seen;
    for (const auto& row : rows) {
      const auto planted = c.Differences.find(row.CaptionA);
      if (planted == c.Differences.end()) {
        EXPECT_EQ(row.CaptionA, row.CaptionB);
        EXPECT_EQ(row.Reason, "") << row.CaptionA;
        EXPECT_EQ(row.DrawnReason, "") << row.CaptionA;
        continue;
      }
      seen.insert(row.CaptionA);
      EXPECT_EQ(row.Reason, planted->second.first) << row.CaptionA;
      EXPECT_EQ(row.DrawnReason, planted->second.second) << row.CaptionA;
    }
    EXPECT_EQ(seen.size(), c.Differences.size());
  }
}

// Every planted difference with a reason (planted.txt lists them) shows it on its element:
// on the element row, or on its drawn row where the element row names none.
TEST_F(OuterWorksRun, EveryPlantedDifferenceShowsItsListedReason) {
  RunAll();
  const auto rows = RowsOf({});
  std::ifstream list(mxt::test::SampleOutput().ContainerFile("A").parent_path() / "planted.txt");
  std::string line;
  std::getline(list, line);
  ASSERT_EQ(line, "kind\tfloor\tname\tfield\tA\tB\treason");
  int checked = 0;
  while (std::getline(list, line)) {
    std::vector<std::string> cells;
    for (std::istringstream in(line); std::getline(in, line, '\t');) cells.push_back(line);
    ASSERT_EQ(cells.size(), 7u);
    const std::string& name = cells[2];
    const std::string& reason = cells[6];
    if (reason == "-") continue;
    ++checked;
    bool seen = false;
    for (const auto& row : rows) {
      if (row.CaptionA.substr(0, row.CaptionA.find('[')) != name) continue;
      const std::string shown = row.Reason.empty() ? row.DrawnReason : row.Reason;
      for (std::istringstream in(shown); std::getline(in, line, ',');) seen |= line == reason;
    }
    EXPECT_TRUE(seen) << cells[0] << " " << name << ": " << reason;
  }
  EXPECT_GE(checked, 12);
}

// Over every type of the sample, the frame's too.
TEST_F(OuterWorksRun, ASideAgainstItselfShowsNothingAndBAgainstAMirrors) {
  const std::set<std::string> groups;  // all
  RunAll();
  const auto forward = RowsOf(groups);

  // The new-comparison dialog takes no file as both sides: a copy of side A stands opposite.
  const std::string copyOfA = Box / "copy-of-A.MXT9";
  std::filesystem::copy_file(Side("A"), copyOfA);
  Reopen("AA.KVT", Side("A"), copyOfA);
  RunAll();
  const auto same = RowsOf(groups);
  EXPECT_FALSE(same.empty());
  for (const auto& row : same) {
    EXPECT_EQ(row.CaptionA, row.CaptionB) << row.Type;
    EXPECT_EQ(row.Reason + row.DrawnReason, "") << row.CaptionA;
  }

  Reopen("BA.KVT", Side("B"), Side("A"));
  RunAll();
  // A row goes to the group of its side-A element's type, and a caption describes its element
  // by that type: the names pair, the reasons hold.
  auto name = [](const std::string& caption) { return caption.substr(0, caption.find('[')); };
  auto key = [&](const TOuterRow& row, bool swap) {
    return name(swap ? row.CaptionB : row.CaptionA) + "|" +
           name(swap ? row.CaptionA : row.CaptionB) + "|" + row.Reason + "|" + row.DrawnReason;
  };
  std::multiset<std::string> ab, ba;
  for (const auto& row : forward) ab.insert(key(row, false));
  for (const auto& row : RowsOf(groups)) ba.insert(key(row, true));
  std::vector<std::string> onlyAB, onlyBA;
  std::set_difference(ab.begin(), ab.end(), ba.begin(), ba.end(), std::back_inserter(onlyAB));
  std::set_difference(ba.begin(), ba.end(), ab.begin(), ab.end(), std::back_inserter(onlyBA));
  EXPECT_EQ(onlyAB, std::vector<std::string>{});
  EXPECT_EQ(onlyBA, std::vector<std::string>{});
}

}  // namespace
}  // namespace vpq
