/*
 * Checks how swing windows of types 179 and 183 to 189 turn a parameter text into sub-elements:
 * their counts, outlines, axes, elevations, colours and row values. Where a window is needed,
 * SwingText makes the text, Build stores it in model rows and lets a container create the window,
 * and the test reads the sub-elements back by kind, 0 to 20. Model, Source, Rows and Container are
 * shared through the fixture, so a test that changes the model drops the container and points
 * Source at the new model before it builds again. The writer tests need no container and call
 * WriteSubProps on the rows directly.
 */
#include "model/param/param_swing_win_funcs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/exception.h"
#include "framework/framework_test_util.h"
#include "framework/sys_model_manager.h"
#include "geom/solid_polyhedron.h"
#include "model/core/check_error_list.h"
#include "model/core/edo_container.h"
#include "model/core/multi_select_data.h"
#include "model/core/zeb_data_source.h"
#include "model/elements/element_merge.h"
#include "model/elements/generic_elements.h"
#include "model/elements/slab_elements.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_test_support.h"
#include "model/param/element_section_builder.h"
#include "model/param/param_family_fixture.h"
#include "model/param/param_startup.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;

// Every parameter a swing window type may read, after the type's own sizes (the first of
// equal names counts, so a size given here wins over the defaults).
std::string SwingText(int type, const std::string& sizes) {
  // The text has the form x+type+name=value;...+0,0. For example, X1=100 in the sizes of type 184
  // comes before the X1=0 below and therefore wins.
  return "x+" + std::to_string(type) + "+" + sizes +
         ";H1=600;ZG=0;ZK=200;CG=1500;H2=100;DG=2100;DK=1500;X1=0;X2=0;X3=0;X4=0;X5=0;X6=0;"
         "CBH=100;YCBH=100;ZCBH=100;D1=1000;D2=500+0,0";
}

// Kinds 0 to 20, 21 in all, the same number as the SubElements entries checked in the last test.
std::vector<int> AllSwingKinds() {
  std::vector<int> kinds;
  for (int kind = 0; kind <= 20; ++kind) kinds.push_back(kind);
  return kinds;
}

// Reads the first polygon of the outline. The result is empty when the shape is not a face or its
// outline holds no polygon, so callers check the size before they index.
std::vector<THVNVector2d> Points(const TMXTElementDrawObj& edo) {
  std::vector<THVNVector2d> points;
  auto* face = dynamic_cast<TMXTFaceShape*>(edo.GetShape());
  if (!face || face->Outline().GetCount() == 0) return points;
  const auto& polygon = face->Outline().GetItems(0);
  for (int i = 0; i < polygon.Count(); ++i) points.push_back(polygon.Point(i));
  return points;
}

// Gives null for a shape that is not a line. The line still belongs to the shape, so clone it if
// its values are needed after a rebuild.
const geom::THVNCustomLine2d* SwingAxisOf(const TMXTElementDrawObj& edo) {
  auto* line = dynamic_cast<TMXTLineShape*>(edo.GetShape());
  return line ? line->GetLine() : nullptr;
}

// Members are destroyed in reverse order, so Container goes before Rows, Source and Model. Keep
// that order: the container is built on Source, and its elements work on the model's rows.
class SwingWin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { TFaceElevInfoFactroy::RegisterFaceElevInfos(); }
  SwingWin() {
    for (int type : {0, 8, 9, 19, 33, 34, 36, 69})
      StandIns.Set(MXTElementDrawObj::EDOClassOf<TMXTPlainModelEdo>("TMXTPlainModelEdo"), type);
    // Source has its own Model member, so assigning the fixture's Model later does not change it;
    // tests that take a fresh model must set both.
    Source.Model = Model;
  }

  // The window of the type with rows for the kinds given, made as the program makes a new
  // one (its sub-elements built, in the local frame).
  TMXTParamElementDrawObj& Build(int type, const std::string& sizes,
                                 const std::vector<int>& kinds = AllSwingKinds()) {
    // The rows must exist before AddNewEDO, because the window is created from the text and the
    // kinds found in them. The returned reference ends with Container, which means at the next
    // Build or at Container.reset().
    Rows = AddFamilyElement(*Model, 10, SwingText(type, sizes), kinds);
    Container = std::make_unique<TMXTEDOContainer>(Source, true, nullptr, "", nullptr,
                                                   std::make_shared<TColourStyles>());
    auto* edo = Container->AddNewEDO(1, 1, std::make_unique<TMXTPointShape>(), nullptr);
    auto* window = dynamic_cast<TMXTParamElementDrawObj*>(edo);
    EXPECT_NE(window, nullptr);
    return *window;
  }
  // Changes the stored text alone. The sub-elements keep their shapes until UpdateSubShapes or
  // SetSubShapes is called.
  void SetText(const std::string& text) {
    Rows.Element.Geo->SetValue("SectionInfo", MXTCommonUtils::TextToBlobDefault(text));
  }
  std::string GeoText(int kind, const char* field) {
    return Rows.Kinds[kind].Geo->GetAsString(field);
  }

  MXTParamModelStartup::TScope Startup;
  TEDOClassStandIns StandIns;
  std::shared_ptr<zeb::IZEBModel> Model = FamilyModel();
  TMXTZEBDataSource Source;
  TFamilyRows Rows;
  std::unique_ptr<TMXTEDOContainer> Container;
};

TEST_F(SwingWin, EachTypeMakesTheSubElementsOfItsPlanForm) {
  struct TCase {
    int Type;
    std::string Sizes;
    std::vector<int> Counts;  // kinds 0-20
    std::vector<THVNVector2d> BottomSlab;
  };
  // Indexed by kind. The entries for kinds 2, 3 and 4 are overwritten by counts(), which gives
  // windows (2) and bases (4) the same number of pieces. Kinds 10, 11 and 15 to 20 stay at 0 here
  // and occur in type 188 alone.
  const std::vector<int> common = {1, 1, 0, 1, 0, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0};
  auto counts = [&](int window, int opening) {
    auto c = common;
    c[2] = c[4] = window;
    c[3] = opening;
    return c;
  };
  auto all188 = std::vector<int>(21, 1);
  all188[2] = all188[3] = all188[4] = 2;
  // Type 184 with CTQC=1200 and CK=600 is a triangle whose legs run at 45 degrees, such as x + y =
  // 600. Moving a leg outward by X1=100 shifts its crossings with the axes by 100 times the root
  // of 2, giving about 741.42.
  const double d = 600 + 100 * std::numbers::sqrt2;
  // Symmetric forms are centred on x = 0, so CC=1800 gives x of 900 and -900. In the corner forms
  // the wing reaches to -CC2 = -600 and the main part ends at CC1 - CC2 = 1400, with the inner
  // edge at CK1 - CK2 = 500. Type 187 adds a board of 100 at the right end (1500), and type 188
  // also one at the wing (400).
  for (const TCase& c : std::vector<TCase>{
           {179, "CC=1800;CK=600", counts(3, 1), {{900, 0}, {900, 600}, {-900, 600}, {-900, 0}}},
           {183,
            "CTQC=2400;CC=1800;CK=600",
            counts(3, 1),
            {{1200, 0}, {900, 600}, {-900, 600}, {-1200, 0}}},
           {184, "CTQC=1200;CK=600;X1=100", counts(2, 1), {{d, 0}, {0, d}, {-d, 0}}},
           {185, "CTQC=1600;CK=400", counts(2, 1), {{800, 0}, {0, 400}, {-800, 0}}},
           {186,
            "CC1=2000;CC2=600;CK1=800;CK2=300",
            counts(4, 2),
            {{1400, 0}, {1400, 800}, {-600, 800}, {-600, 500}, {0, 500}, {0, 0}}},
           {187,
            "CC1=2000;CC2=600;CK1=800;CK2=300",
            counts(3, 2),
            {{1500, 0}, {1500, 800}, {-600, 800}, {-600, 500}, {0, 500}, {0, 0}}},
           {188,
            "CC1=2000;CC2=600;CK1=800;CK2=300",
            all188,
            {{1500, 0}, {1500, 800}, {-600, 800}, {-600, 400}, {0, 400}, {0, 0}}},
           {189, "CC1=2000;CK1=800", counts(2, 1), {{2000, 0}, {2000, 800}, {0, 800}, {0, 0}}},
       }) {
    SCOPED_TRACE(c.Type);
    // A fresh model per case keeps the rows of the previous window, added under the same id 10,
    // out of this one.
    Model = FamilyModel();
    Source.Model = Model;
    auto& window = Build(c.Type, c.Sizes);
    for (int kind = 0; kind <= 20; ++kind)
      EXPECT_EQ(window.GetSubEDOsByParamSubID(kind).size(),
                static_cast<std::size_t>(c.Counts[kind]))
          << "kind " << kind;
    // The slab outlines run counter-clockwise; compare them from the vertex the table starts
    // with.
    const auto slab = window.GetSubEDOsByParamSubID(1);
    ASSERT_EQ(slab.size(), 1u);
    auto points = Points(*slab[0]);
    ASSERT_EQ(points.size(), c.BottomSlab.size());
    // The start vertex has to match within 1e-6, so a rounded 741.42 for type 184 would not be
    // found. If no vertex matches, start ends at points.size() and the assertion below stops the
    // test. With start 2 of four points, the order compared is 2, 3, 0, 1.
    std::size_t start = 0;
    while (start < points.size() && !points[start].IsEqualTo(c.BottomSlab[0], 1e-6)) ++start;
    ASSERT_LT(start, points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
      EXPECT_TRUE(points[(start + i) % points.size()].IsEqualTo(c.BottomSlab[i], 0.01)) << i;
    auto* face = dynamic_cast<TMXTFaceShape*>(slab[0]->GetShape());
    EXPECT_GT(face->Outline().GetItems(0).Area(), 0) << "counter-clockwise";
    // Drops the window and its sub-elements before the next pass replaces the model they were
    // built on.
    Container.reset();
  }
}

// A joiner that joins every piece of a net into the first one, as a joiner of corners would
// the two legs of a corner opening (the built-in one joins straight runs only).
class TJoinAllNet : public IMXTPolyLineNet {
 public:
  // Puts all pieces into one group and remembers them, since the operators need the whole list to
  // delete the surplus pieces later.
  std::vector<std::vector<TMXTElementDrawObj*>> GroupNets(
      const std::vector<TMXTElementDrawObj*>& edos) override {
    FAll = edos;
    return {edos};
  }
  // Each operator refers back to this net, so a join made through one of them is seen by the
  // others. The net must outlive its operators.
  std::unique_ptr<IMXTPolyLineOperator> CreateOperator(TMXTElementDrawObj& edo) override {
    return std::make_unique<TOperator>(*this, edo);
  }

 private:
  class TOperator : public IMXTPolyLineOperator {
   public:
    TOperator(TJoinAllNet& net, TMXTElementDrawObj& edo) : FNet(net), FEDO(&edo) {}
    // The assignment is also the result: the join is recorded in the net and reported as
    // successful, whatever the two pieces look like.
    bool Join(IMXTPolyLineOperator&, bool) override { return FNet.FJoined = true; }
    bool SamePolyLine(const IMXTPolyLineOperator&) const override { return FNet.FJoined; }
    // Starts at 1 because the first piece is the one that survives and stands for the joined line.
    void WriteBack() override {
      for (std::size_t i = 1; i < FNet.FAll.size(); ++i) FNet.FAll[i]->Delete(0);
    }
    // Before a join each operator answers with its own piece; afterwards all of them answer with
    // the first piece of the net.
    TMXTElementDrawObj* FirstEDO() const override {
      return FNet.FJoined ? FNet.FAll.front() : FEDO;
    }

   private:
    TJoinAllNet& FNet;
    TMXTElementDrawObj* FEDO;
  };
  std::vector<TMXTElementDrawObj*> FAll;
  // Not reset once set. The factory in the test below makes a new net per call, so one merge does
  // not affect the next.
  bool FJoined = false;
};

// The pieces of a ribbon opening are merged where the installed joiner joins them: the
// built-in one leaves the two legs of a corner opening apart (see above); one that joins
// corners leaves one opening, the other piece gone from the window.
TEST_F(SwingWin, OpeningPiecesAreMergedWhereTheyJoin) {
  // Has to be installed before Build, since the pieces are merged while the window's sub-elements
  // are being built.
  MXTEDOCommon::SetPolyLineNetFactory([] { return std::make_unique<TJoinAllNet>(); });
  // The factory is a global setting. The destructor clears it even when an ASSERT leaves the test
  // early, so later tests do not inherit this joiner.
  struct TRestore {
    ~TRestore() { MXTEDOCommon::SetPolyLineNetFactory(nullptr); }
  } restore;
  auto& window = Build(186, "CC1=2000;CC2=600;CK1=800;CK2=300");
  const auto openings = window.GetSubEDOsByParamSubID(3);
  // Without this joiner type 186 has two openings, as the table in the first test shows.
  ASSERT_EQ(openings.size(), 1u);
  EXPECT_FALSE(openings[0]->IsDeleted());
  EXPECT_EQ(openings[0]->GetParentEDO(), &window);
  // Only the opening is merged: the ribbon window keeps its four pieces.
  EXPECT_EQ(window.GetSubEDOsByParamSubID(2).size(), 4u);
}

TEST_F(SwingWin, ShapesOfTheRectangleTrapezoidAndSegment) {
  // 179: the outer floor ring of zero width, the window's three sides, the opening.
  auto& rect = Build(179, "CC=1800;CK=600");
  const auto pieces = rect.GetSubEDOsByParamSubID(2);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(SwingAxisOf(*pieces[2])->StartPt(), THVNVector2d(-900, 600));
  EXPECT_EQ(SwingAxisOf(*pieces[2])->EndPt(), THVNVector2d(900, 600));
  // The opening is centred on the window's axis, so DK=1500 puts its start at -750.
  EXPECT_EQ(SwingAxisOf(*rect.GetSubEDOsByParamSubID(3)[0])->StartPt(), THVNVector2d(-750, 0));
  auto* ring = dynamic_cast<TMXTFaceShape*>(rect.GetSubEDOsByParamSubID(8)[0]->GetShape());
  // The ring is a single polygon that runs along the four outer corners and back along the four
  // inner ones. At zero width both runs coincide and their areas cancel out.
  EXPECT_EQ(ring->Outline().GetItems(0).Count(), 8);
  EXPECT_NEAR(ring->Outline().GetItems(0).Area(), 0, 1e-6);
  // Ceilings hang under the top slab, the wall faces under the side board.
  EXPECT_EQ(rect.GetSubEDOsByParamSubID(5)[0]->GetParentEDO(), rect.GetSubEDOsByParamSubID(0)[0]);
  EXPECT_EQ(rect.GetSubEDOsByParamSubID(12)[0]->GetParentEDO(), rect.GetSubEDOsByParamSubID(9)[0]);
  Container.reset();

  // 185: chord 1600, rise 400 give radius 1000 for the window's arcs and the inner outline.
  Model = FamilyModel();
  Source.Model = Model;
  auto& segment = Build(185, "CTQC=1600;CK=400");
  const auto* arc =
      dynamic_cast<const geom::THVNArc2d*>(SwingAxisOf(*segment.GetSubEDOsByParamSubID(2)[0]));
  ASSERT_NE(arc, nullptr);
  // With half the chord at 800 and a rise of 400, the radius is (800² + 400²) / (2 * 400) = 1000.
  // The centre therefore lies at y = 400 - 1000 = -600.
  EXPECT_DOUBLE_EQ(arc->Radius(), 1000);
  // Clockwise from (-800, 0) over the circle about (0, -600) to the apex.
  EXPECT_NEAR(arc->MiddlePt().DistanceTo({0, -600}), 1000, 1e-6);
  // The short arc from (-800, 0) to (0, 400) has its middle near (-447, 294). The long way round
  // the same circle would have it near (447, -1494), so the two signs tell them apart.
  EXPECT_LT(arc->MiddlePt().X, 0);
  EXPECT_GT(arc->MiddlePt().Y, 0);
  const auto& inner =
      dynamic_cast<TMXTFaceShape*>(segment.GetSubEDOsByParamSubID(5)[0]->GetShape())->Outline();
  EXPECT_DOUBLE_EQ(inner.GetItems(0).Vertex(0).Radius, 1000);
  // The apex of the inner outline stays at the rise of 400 because X1 to X6 are 0 here.
  EXPECT_NEAR(inner.Box().Y2, 400, 1e-6);
}

TEST_F(SwingWin, BoardsAndTheirFacesOfTheCornerForms) {
  struct TCase {
    int Type, Kind;
    THVNVector2d Start, End;
  };
  // CC1 2000, CC2 600, CK1 800, CK2 300, boards 100 thick, no overhang: the main part ends at
  // x 1400, the wing's inner edge lies at y 500.
  for (const TCase& c : std::vector<TCase>{{187, 9, {1450, 0}, {1450, 800}},
                                           {187, 13, {1400, 800}, {1400, 800}},
                                           {187, 14, {1500, 0}, {1500, 800}},
                                           {188, 10, {1450, 0}, {1450, 800}},
                                           {188, 11, {0, 450}, {-600, 450}},
                                           {188, 18, {0, 500}, {-600, 500}},
                                           {188, 20, {0, 400}, {-600, 400}},
                                           {186, 3, {0, -500}, {0, 0}},
                                           {189, 3, {0, 0}, {1000, 0}}}) {
    SCOPED_TRACE(std::to_string(c.Type) + " kind " + std::to_string(c.Kind));
    Model = FamilyModel();
    Source.Model = Model;
    auto& window = Build(c.Type, "CC1=2000;CC2=600;CK1=800;CK2=300");
    const auto subs = window.GetSubEDOsByParamSubID(c.Kind);
    ASSERT_FALSE(subs.empty());
    EXPECT_TRUE(SwingAxisOf(*subs[0])->StartPt().IsEqualTo(c.Start, 1e-9));
    EXPECT_TRUE(SwingAxisOf(*subs[0])->EndPt().IsEqualTo(c.End, 1e-9));
    Container.reset();
  }
}

TEST_F(SwingWin, ElevationsStackSlabBaseWindowAndTopSlab) {
  auto& window = Build(179, "CC=1800;CK=600");
  const TSwingWinParamEDOFunc* func =
      dynamic_cast<const TSwingWinParamEDOFunc*>(MXTParamElementDrawObj::FindParamEDOFunc(179));
  ASSERT_NE(func, nullptr);
  const auto info = window.GetParamPolyInfo();
  // Calls the elevation step directly, with 3000 as the base level in millimetres; the rows
  // receive metres as text.
  for (int kind = 0; kind <= 20; ++kind)
    func->SetSubElevations(kind, window.GetSubEDOsByParamSubID(kind), 3000, *info);
  // Adding up from the base: 3000 + H1 600 = 3600 is the top of the bottom slab, + CG 1500 = 5100
  // the top of the window, + H2 100 = 5200 the top of the top slab. ZG=0 lets the window start
  // right on the bottom slab.
  EXPECT_EQ(GeoText(0, "TopElev"), "5.2");
  EXPECT_EQ(GeoText(1, "TopElev"), "3.6");
  EXPECT_EQ(GeoText(7, "TopElev"), "3.6");
  EXPECT_EQ(GeoText(2, "StartPtBottomElev"), "3.6");
  EXPECT_EQ(GeoText(2, "EndPtTopElev"), "5.1");
  EXPECT_EQ(GeoText(3, "StartPtTopElev"), "5.7");  // DG 2100 above the bottom slab
  EXPECT_EQ(GeoText(4, "EndPtBottomElev"), "3.6");
  EXPECT_TRUE(Rows.Kinds[4].Geo->IsNull("StartPtTopElev")) << "the base has no top";
  EXPECT_EQ(GeoText(9, "StartPtTopElev"), "5.1");
}

TEST_F(SwingWin, SlabsTakeTheirColourInOneUpdate) {
  auto& window = Build(188, "CC1=2000;CC2=600;CK1=800;CK2=300");
  for (int kind : {0, 1}) {
    // UpdateSubShapes is not called again after Build, so the colour has to be in place from the
    // first build.
    const TColourStyle* style = StyleOf(*window.GetSubEDOsByParamSubID(kind)[0]);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->Border, 13642709);
    EXPECT_EQ(style->Solid, 13642709);
    EXPECT_EQ(style->Depth, 0);
  }
  // Kinds other than the two slabs keep a border of -1, which shows that the colour is not spread
  // over the whole window.
  for (int kind : {9, 12, 5})
    EXPECT_EQ(StyleOf(*window.GetSubEDOsByParamSubID(kind)[0])->Border, -1);
}

TEST_F(SwingWin, RebuildFollowsAChangedParameterAndRepeatsItself) {
  auto& window = Build(179, "CC=1800;CK=600");
  SetText(SwingText(179, "CC=2400;CK=600"));
  TMXTParamEDOFunc::UpdateSubShapes(window);
  // The pointer is used again after the second update, so the test also relies on a rebuild
  // reshaping the existing slab and not replacing it.
  const auto slab = window.GetSubEDOsByParamSubID(1)[0];
  const auto first = Points(*slab);
  EXPECT_EQ(first.at(0), THVNVector2d(1200, 0));
  // Cloned because the next update may replace the line inside the shape, which would leave a
  // plain pointer dangling.
  const auto line = SwingAxisOf(*window.GetSubEDOsByParamSubID(2)[0])->Clone();
  TMXTParamEDOFunc::UpdateSubShapes(window);
  EXPECT_EQ(Points(*slab), first);
  EXPECT_EQ(SwingAxisOf(*window.GetSubEDOsByParamSubID(2)[0])->StartPt(), line->StartPt());
  EXPECT_EQ(SwingAxisOf(*window.GetSubEDOsByParamSubID(2)[0])->EndPt(), line->EndPt());
}

TEST_F(SwingWin, OpenDomainsGiveNoOutlineAndAMessageOnTheWindow) {
  struct TCase {
    int Type;
    const char* Sizes;
  };
  // The cases cover sizes that leave no valid form: a trapezoid whose two widths are equal, a
  // depth or rise of 0, a chord of 0, and an offset X1=-400 that uses up the whole rise of 400.
  for (const TCase& c : std::vector<TCase>{{183, "CTQC=1800;CC=1800;CK=600"},
                                           {183, "CTQC=2400;CC=1800;CK=0"},
                                           {184, "CTQC=0;CK=600"},
                                           {185, "CTQC=1600;CK=0"},
                                           {185, "CTQC=1600;CK=400;X1=-400"}}) {
    SCOPED_TRACE(std::to_string(c.Type) + " " + c.Sizes);
    Model = FamilyModel();
    Source.Model = Model;
    auto& window = Build(c.Type, std::string(c.Sizes));
    for (int kind = 0; kind <= 20; ++kind)
      for (auto* sub : window.GetSubEDOsByParamSubID(kind)) {
        if (auto* face = dynamic_cast<TMXTFaceShape*>(sub->GetShape())) {
          // An invalid form still has one polygon in its outline, but without vertices, so
          // GetItems(0) can be called here.
          EXPECT_EQ(face->Outline().GetItems(0).Count(), 0) << kind;
        }
        if (const auto* axis = SwingAxisOf(*sub)) {
          // Axes are not left at old or half-computed values; both ends fall back to the origin.
          EXPECT_EQ(axis->StartPt(), THVNVector2d(0, 0)) << kind;
          EXPECT_EQ(axis->EndPt(), THVNVector2d(0, 0)) << kind;
        }
      }
    TMXTCheckEDOErrList errors;
    EXPECT_FALSE(window.ValidateAndApply(true, false, &errors, {}));
    // The window reports once for itself, however many of its sub-elements came out empty.
    ASSERT_EQ(errors.Count(), 1);
    EXPECT_EQ(errors.GetMessage(0), "飘窗PC-1中的图形不合法");
    Container.reset();
  }
}

TEST_F(SwingWin, AMissingParameterIsNamedBeforeAnythingIsWritten) {
  auto& window = Build(179, "CC=1800;CK=600");
  const auto before = Points(*window.GetSubEDOsByParamSubID(0)[0]);
  // CK is left out while CC changes to 2400. If anything were written before the error, the top
  // slab would move from x = 900 to 1200 and the last check would notice.
  SetText(
      "x+179+H1=600;ZG=0;CG=1500;H2=100;DG=2100;DK=1500;CC=2400;X1=0;X2=0;X3=0;X4=0;X5=0;"
      "X6=0+0,0");
  try {
    TMXTParamEDOFunc::UpdateSubShapes(window);
    FAIL() << "no error";
  } catch (const base::Exception& e) {
    EXPECT_NE(std::string(e.what()).find("CK"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Points(*window.GetSubEDOsByParamSubID(0)[0]), before);
}

TEST_F(SwingWin, AKindWithFewerSubElementsThanShapesSetsThoseItHas) {
  auto& window = Build(179, "CC=1800;CK=600");
  auto pieces = window.GetSubEDOsByParamSubID(2);
  // Shapes are handed out by position in the list. With the first piece gone, the former second
  // piece gets the first shape, starting at (-1200, 0), the former third gets the second, starting
  // at (1200, 0), and the third shape is left over.
  pieces.erase(pieces.begin());
  const auto info = window.GetParamPolyInfo();
  SetText(SwingText(179, "CC=2400;CK=600"));
  // Read again after SetText, because the new sizes are taken from the stored text.
  const auto changed = window.GetParamPolyInfo();
  MXTParamElementDrawObj::FindParamEDOFunc(179)->SetSubShapes(2, pieces, *changed);
  EXPECT_EQ(SwingAxisOf(*pieces[0])->StartPt(), THVNVector2d(-1200, 0));
  EXPECT_EQ(SwingAxisOf(*pieces[1])->StartPt(), THVNVector2d(1200, 0));
}

TEST_F(SwingWin, TheTopSlabOfARectangularWindowHoldsItsVolume) {
  // The outline comes straight from a parameter text, so this test needs neither model rows nor a
  // container.
  const TParamPolyInfo info(SwingText(179, "CC=1800;CK=600"));
  const auto* func =
      dynamic_cast<const TSwingWinParamEDOFunc*>(MXTParamElementDrawObj::FindParamEDOFunc(179));
  ASSERT_NE(func, nullptr);
  auto values = std::make_shared<TMapPropValues>();
  values->Integers = {{"Thickness", 100}};
  values->Floats = {{"TopElev", 5200}};
  auto shape = std::make_unique<TMXTFaceShape>();
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
  outline->Add(func->Outline(0, info));
  shape->SetOutline(std::move(outline));
  TMXTSlabEDO slab;
  slab.SetElementTypeID(19);
  slab.Create(nullptr, std::move(shape), values);
  auto body = slab.Build3DBody(false, 0);
  ASSERT_NE(body, nullptr);
  // 1800 * 600 * 100 mm³ is 1.08e8 mm³; dividing by 1e9 gives 0.108 m³.
  EXPECT_NEAR(body->GetVolume() / 1e9, 0.108, 1e-9);
}

// The writer of the sub-element rows.
class SwingWinWriter : public SwingWin {
 protected:
  // Releases any instance left by an earlier test first, so that the system models are installed
  // from a known state.
  void SetUp() override {
    orva::TORVASysModelManager::ReleaseInstance();
    orva::TORVASysModelManager::InstallSysModels();
  }
  void TearDown() override {
    // TearDown runs before the fixture's members are destroyed, so Source and its model still
    // exist while the sections are freed.
    MXTElementSectionBuilder::FreeSections(Source);
    orva::TORVASysModelManager::ReleaseInstance();
  }
  // The text holds just the parameters given, without the defaults of SwingText, so a test can
  // leave one out on purpose. The writer used is that of type 179, even for rows made for type
  // 188. A failed ASSERT in here leaves this helper but not the calling test.
  void Write(int kind, const std::string& params) {
    const TParamPolyInfo info("x+179+" + params + "+0,0");
    const TParamElementInfo* elementInfo = MXTParamElementUtils::ParamElementInfo(179);
    ASSERT_NE(elementInfo, nullptr);
    const TElementRows& r = Rows.Kinds[kind];
    elementInfo->ElementFunc->WriteSubProps(kind, {r.Element, r.Geo, r.Mxt}, info);
  }

  orva::test::TSandbox Box;
};

TEST_F(SwingWinWriter, ThicknessesSectionsAndFaces) {
  Rows = AddFamilyElement(*Model, 10, SwingText(179, "CC=1800;CK=600"), AllSwingKinds());
  Write(0, "H2=100");
  EXPECT_EQ(Rows.Kinds[0].Geo->GetAsInteger("Thickness"), 100);
  Write(1, "H1=120.5");
  EXPECT_EQ(Rows.Kinds[1].Geo->GetAsInteger("Thickness"), 0) << "a fraction reads as 0";
  Write(2, "");
  // Written although the text holds no parameters, so the value 5 is fixed by the writer.
  EXPECT_EQ(Rows.Kinds[2].Mxt->GetAsInteger("FrameThickness"), 5);
  Write(4, "ZK=200;ZG=300");
  EXPECT_EQ(Rows.Kinds[4].Geo->GetAsInteger("SectionTypeID"), 0);
  // ZK becomes the width of the base's section and ZG its height.
  EXPECT_EQ(Rows.Kinds[4].Geo->GetAsInteger("SectionWidth"), 200);
  EXPECT_EQ(Rows.Kinds[4].Geo->GetAsInteger("SectionHeight"), 300);
  // The base's section follows at once.
  const auto* section = MXTElementSectionBuilder::SectionOf(*Rows.Kinds[4].Element);
  ASSERT_NE(section, nullptr);
  EXPECT_NEAR(section->GetPolygon()->Area(), 200 * 300, 1e-6);
  // Wall faces come in groups of three, 12 to 14, 15 to 17 and 18 to 20. The first of each group
  // gets flag 0 and the other two get 1.
  for (int kind : {12, 15, 18}) {
    Write(kind, "");
    EXPECT_EQ(Rows.Kinds[kind].Mxt->GetAsInteger("InnerOuterFlag"), 0) << kind;
  }
  for (int kind : {13, 14, 16, 17, 19, 20}) {
    Write(kind, "");
    EXPECT_EQ(Rows.Kinds[kind].Mxt->GetAsInteger("InnerOuterFlag"), 1) << kind;
  }
  try {
    // Kind 10 takes its thickness from YCBH. CBH belongs to kind 9 and is not accepted in its
    // place.
    Write(10, "CBH=100");
    FAIL() << "no error";
  } catch (const base::Exception& e) {
    EXPECT_NE(std::string(e.what()).find("YCBH"), std::string::npos);
  }
  EXPECT_TRUE(Rows.Kinds[10].Geo->IsNull("Thickness")) << "nothing written";
}

TEST_F(SwingWinWriter, SideBoardsAreConcrete) {
  Rows = AddFamilyElement(*Model, 10, SwingText(188, "CC1=2000;CC2=600;CK1=800;CK2=300"),
                          AllSwingKinds());
  struct TCase {
    const char* Material;
    const char* Expected;
  };
  // A concrete material is kept, under either of its two Chinese words. A block material is
  // replaced even if its name contains the word for concrete, as in the third case, and so is an
  // empty one.
  for (const TCase& c : std::vector<TCase>{{"C30混凝土", "C30混凝土"},
                                           {"砼", "砼"},
                                           {"混凝土砌块", "现浇混凝土"},
                                           {"砌块", "现浇混凝土"},
                                           {"", "现浇混凝土"}}) {
    Rows.Kinds[9].Mxt->SetAsString("Material", c.Material);
    Write(9, "CBH=120");
    EXPECT_EQ(Rows.Kinds[9].Mxt->GetAsString("Material"), c.Expected) << c.Material;
  }
  EXPECT_EQ(Rows.Kinds[9].Geo->GetAsInteger("Thickness"), 120);
  EXPECT_EQ(Rows.Kinds[9].Geo->GetAsInteger("Type"), 0);
  // A dictionary without a concrete wall material leaves the material.
  auto dict = Model->FindTable("Business", "MaterialDict");
  // Runs backwards so that deleting a row does not shift those still to be visited. What remains
  // are the rows whose description contains the word for blocks.
  for (int i = dict->Count() - 1; i >= 0; --i)
    if (dict->Item(i)->GetAsString("Description").find("砌块") == std::string::npos)
      dict->Item(i)->Delete();
  Rows.Kinds[11].Mxt->SetAsString("Material", "砌块");
  Write(11, "ZCBH=90");
  EXPECT_EQ(Rows.Kinds[11].Mxt->GetAsString("Material"), "砌块");
  // The thickness is written even though no concrete material could be found, so the missing
  // dictionary entry does not stop the rest of the write.
  EXPECT_EQ(Rows.Kinds[11].Geo->GetAsInteger("Thickness"), 90);
}

TEST_F(SwingWinWriter, DescriptionsListTheKindsAndTheirParameters) {
  for (int type : {179, 183, 184, 185, 186, 187, 188, 189}) {
    const TParamElementInfo* info = MXTParamElementUtils::ParamElementInfo(type);
    ASSERT_NE(info, nullptr) << type;
    // Must hold before the loop indexes up to 20. The loop then checks that an entry's position in
    // the list equals its kind.
    ASSERT_EQ(info->SubElements.size(), 21u);
    for (int kind = 0; kind <= 20; ++kind) EXPECT_EQ(info->SubElements[kind].Kind, kind);
    const auto& outer = info->SubElements[6].ParamNames;
    // For kind 6, type 179 reads three separate offsets, X4 to X6, where the other seven types
    // share the single X2.
    EXPECT_EQ(outer, type == 179 ? std::vector<std::string>({"H2", "X4", "X5", "X6"})
                                 : std::vector<std::string>({"H2", "X2"}));
    EXPECT_EQ(info->ElementFunc->GetSubElementType(9), 0);
    EXPECT_EQ(info->ElementFunc->GetSubNamePattern(0), "飘窗_%s_顶板");
  }
  // Types 179 and 183 must have separate descriptions, since their parameter lists differ, as kind
  // 6 above shows.
  EXPECT_NE(MXTParamElementUtils::ParamElementInfo(179),
            MXTParamElementUtils::ParamElementInfo(183));
}

}  // namespace
}  // namespace mxt::test
