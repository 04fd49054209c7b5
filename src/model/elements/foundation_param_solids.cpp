/*
 * Builds the bodies of foundation units, pile caps and piles from a section type number and
 * numbered parameters. Build checks that the section is parametric, which also fetches the rows,
 * then parses the section text and hands over to the BuildSolid of the concrete builder. That
 * method takes the base elevation from its element and switches on the type, stacking prisms and
 * frustums, adding hand-made faces or revolving a profile. Plan outlines pass through PlaceSection
 * to get from the section's local frame to the plan. An empty solid means there is nothing to
 * build, while null means a construction step failed.
 */
#include "model/elements/foundation_param_solids.h"

#include <cmath>

#include "base/str_utils.h"
#include "base/variant.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/plane_common.h"
#include "geom/solid_boolean.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "geom/transform2d.h"
#include "model/core/common_utils.h"
#include "model/elements/custom_model_element.h"
#include "model/elements/element_helpers.h"
#include "model/elements/foundation_elements.h"
#include "model/geometry/point_shape.h"

namespace mxt {

namespace {

bool Positive(double value) {
  // Sizes within kTol of zero count as absent, so layers of negligible height are left out of the
  // shapes.
  return geom::Hvncommon2d::CompareValue(value, 0, kTol) > 0;
}

// Pieces of a parameter entry: split at "=" and blanks, a double-quoted run kept whole.
std::vector<std::string> EntryPieces(std::string_view entry) {
  std::vector<std::string> pieces;
  std::string current;
  bool quoted = false;
  for (char c : entry) {
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    // Empty pieces are dropped, so "B = 1200" and "B=1200" both give "B" and "1200". The quotes
    // themselves are never kept.
    if (!quoted && (c == '=' || c == ' ')) {
      if (!current.empty()) pieces.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) pieces.push_back(current);
  return pieces;
}

geom::THVNVector2d BoxCentre(const geom::THVNPolygon2d& polygon) {
  const auto box = polygon.Box();
  return {(box.X1 + box.X2) / 2, (box.Y1 + box.Y2) / 2};
}

}  // namespace

// ---- base ----

std::unique_ptr<geom::THVNPolyhedron3d> TMXTParamPolyhedron3dBuilder::Build() {
  if (!IsParamSection()) return EmptySolid();
  // Must follow IsParamSection, which sets FGeoRecord, and precede BuildSolid, which reads the
  // parsed fields.
  ReadSectionInfo();
  return BuildSolid();
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTParamPolyhedron3dBuilder::BuildSolid() {
  return EmptySolid();
}

bool TMXTParamPolyhedron3dBuilder::IsParamSection() {
  if (!FElement) return false;
  FElementRecord = FElement->GetElementRecord();
  FGeoRecord = FElement->GetGeoRecord();
  if (!FGeoRecord || !FGeoRecord->HasField("SectionTypeID") || FGeoRecord->IsNull("SectionTypeID"))
    return false;
  return FGeoRecord->GetAsInteger("SectionTypeID") == 3;
}

void TMXTParamPolyhedron3dBuilder::ReadSectionInfo() {
  std::string text;
  if (FGeoRecord && FGeoRecord->HasField("SectionInfo") && !FGeoRecord->IsNull("SectionInfo"))
    text = MXTCommonUtils::BlobToText(FGeoRecord->GetValue("SectionInfo"));
  // A missing or null field leaves the text empty; parsing it still resets the fields and sets
  // type -1, so a builder used again does not keep the previous section.
  SetSectionInfo(text);
}

// For example "0,0;500,0;500,400+50+B=500;H=400;T=900+250,200" gives a three-vertex outline, type
// 50, three parameters and the insertion point (250, 200). The fourth field is optional and
// defaults to the origin.
void TMXTParamPolyhedron3dBuilder::SetSectionInfo(std::string_view text) {
  const auto parts = base::SplitString(text, '+');
  FOutlineText.clear();
  FParamText.clear();
  FInsertPoint = {};
  FSectionType = -1;
  if (parts.size() < 3) return;
  FOutlineText = parts[0];
  FSectionType = base::StrToIntDef(base::Trim(parts[1]), -1);
  FParamText = parts[2];
  if (parts.size() > 3) {
    const auto xy = base::SplitString(parts[3], ',');
    if (xy.size() >= 2)
      FInsertPoint = {base::StrToFloatDef(base::Trim(xy[0]), 0),
                      base::StrToFloatDef(base::Trim(xy[1]), 0)};
  }
}

std::string TMXTParamPolyhedron3dBuilder::GetParam(int k) const {
  if (k < 1) return {};
  const auto entries = base::SplitString(FParamText, ';');
  // k counts from 1: with "A=1200;B=800", k = 2 reads "800" and k = 3 is missing.
  if (static_cast<std::size_t>(k) > entries.size()) return {};
  const std::string& entry = entries[static_cast<std::size_t>(k - 1)];
  const auto pieces = EntryPieces(entry);
  if (pieces.size() >= 2) return pieces[1];
  return pieces.empty() ? std::string() : pieces.front();
}

double TMXTParamPolyhedron3dBuilder::Param(int k) const {
  return base::StrToFloatDef(base::Trim(GetParam(k)), 0);
}

// A vertex reads as x, y, arc radius and arc kind. Kinds 1 to 4 make an arc point; with any other
// kind, or none, the vertex is a line point and the radius is ignored.
geom::THVNPolygon2d TMXTParamPolyhedron3dBuilder::RawOutlineFromText(std::string_view text) {
  geom::THVNPolygon2d polygon;
  for (const auto& vertex : base::SplitString(text, ';')) {
    // A trailing ";" would otherwise add a vertex at the origin.
    if (base::IsEmpty(vertex)) continue;
    const auto parts = base::SplitString(vertex, ',');
    auto number = [&](std::size_t i) {
      return i < parts.size() ? base::StrToFloatDef(base::Trim(parts[i]), 0) : 0.0;
    };
    const int kind = parts.size() > 3 ? base::StrToIntDef(base::Trim(parts[3]), 0) : 0;
    const geom::THVNVector2d p(number(0), number(1));
    if (kind >= 1 && kind <= 4) {
      polygon.AddArcPoint(p, static_cast<geom::THVNArcType>(kind), number(2));
    } else {
      polygon.AddLinePoint(p);
    }
  }
  return polygon;
}

std::unique_ptr<geom::THVNMultiPolygon2d> TMXTParamPolyhedron3dBuilder::OutlineFromText(
    std::string_view text) {
  auto result = std::make_unique<geom::THVNMultiPolygon2d>();
  auto polygon = std::make_unique<geom::THVNPolygon2d>(RawOutlineFromText(text));
  // Clean-up may change the vertices, so code that addresses them by index starts from
  // RawOutlineFromText instead.
  polygon->Normalize(kTol);
  result->Add(std::move(polygon));
  return result;
}

geom::THVNPolygon2d TMXTParamPolyhedron3dBuilder::MakeRect(double w, double h) {
  w = std::fabs(w);
  h = std::fabs(h);
  geom::THVNPolygon2d polygon;
  polygon.AddLinePoint({0, 0});
  polygon.AddLinePoint({w, 0});
  polygon.AddLinePoint({w, h});
  polygon.AddLinePoint({0, h});
  return polygon;
}

void TMXTParamPolyhedron3dBuilder::CenterOn(geom::THVNPolygon2d& polygon,
                                            const geom::THVNVector2d& point) {
  geom::THVNMoveFunc2d::Move(polygon, point - BoxCentre(polygon));
}

double TMXTParamPolyhedron3dBuilder::ArcRadius(double h, double c) {
  // A flat arc has no finite radius, and dividing by h would blow up. Otherwise, h = 100 and c =
  // 600 give 360000 / 800 + 50 = 500.
  if (std::fabs(h) <= kTol) return 0;
  return c * c / (8 * h) + h / 2;
}

bool TMXTParamPolyhedron3dBuilder::IsMirrored() const {
  auto* point = FElement ? dynamic_cast<TMXTPointShape*>(FElement->GetShape()) : nullptr;
  return point && point->IsMirrored();
}

void TMXTParamPolyhedron3dBuilder::PlaceSection(geom::THVNPolygon2d& polygon) const {
  auto* point = FElement ? dynamic_cast<TMXTPointShape*>(FElement->GetShape()) : nullptr;
  // Without a point shape the polygon stays in the section's local frame.
  if (!point) return;
  const geom::THVNVector2d base = point->GetBasePoint();
  if (point->IsMirrored())
    geom::THVNMirrorFunc2d::Mirror(polygon, base, base + geom::THVNVector2d{0, 1});
  // Mirroring and turning both use the local base point, so the move to the insertion point has to
  // come last; moving first would swing the section around a point it has already left.
  geom::THVNRotateFunc2d::Rotate(polygon, base, point->GetAngle());
  geom::THVNMoveFunc2d::Move(polygon, point->GetInsertPoint2d() - base);
}

geom::THVNPolygon2d TMXTParamPolyhedron3dBuilder::R(double a, double b) const {
  auto polygon = MakeRect(a, b);
  PlaceSection(polygon);
  return polygon;
}

geom::THVNPolygon2d TMXTParamPolyhedron3dBuilder::C(double a, double b) const {
  auto polygon = MakeRect(a, b);
  // The insertion point is given in the local frame, so centring comes before placing. The
  // rectangle is then mirrored and turned together with the one R lays out from the local origin.
  CenterOn(polygon, FInsertPoint);
  PlaceSection(polygon);
  return polygon;
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTParamPolyhedron3dBuilder::MakePrism(
    const geom::THVNPolygon2d& polygon, double base, double height) {
  geom::THVNMultiPolygon2d outline;
  auto copy = std::make_unique<geom::THVNPolygon2d>(polygon);
  // Orientation is fixed on a copy, so the caller's polygon keeps its vertex numbering.
  copy->SetStandardOrientation();
  outline.Add(std::move(copy));
  return OwnSolid(geom::MakePrism(outline, base, height, true));
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTParamPolyhedron3dBuilder::MakeFrustum(
    const geom::THVNPolygon2d& bottom, double a, double b, double base, double height) {
  const auto top = MakeRect(a, b);
  const int n = bottom.Count();
  std::vector<double> offsets(static_cast<std::size_t>(n), 0.0);
  // With a 2000 x 1000 bottom and a 600 x 400 top, the long edges move by (400 - 1000) / 2 = -300
  // and the short ones by (600 - 2000) / 2 = -700. Negative values move inward, which leaves 600 x
  // 400 at the top.
  for (int i = 0; i < n; ++i) {
    const int next = (i + 1) % n;
    const double topLength = next < top.Count() ? top.EdgeSeg(next).Length() : 0.0;
    offsets[static_cast<std::size_t>(i)] = (topLength - bottom.EdgeSeg(next).Length()) / 2;
  }
  geom::THVNPolygon2d lower = bottom;
  if (lower.IsClockwise()) {
    // A mirrored section runs clockwise; reversing renumbers its edges (j -> n - 2 - j).
    std::vector<double> turned(offsets.size(), 0.0);
    // With four edges, 0, 1, 2, 3 become 2, 1, 0, 3. For the last edge n - 2 - j is -1, and the
    // added n brings it back to 3. Without this step the long and short offsets could land on the
    // wrong edges for other vertex counts.
    for (int j = 0; j < n; ++j)
      turned[static_cast<std::size_t>(((n - 2 - j) % n + n) % n)] =
          offsets[static_cast<std::size_t>(j)];
    offsets = std::move(turned);
    lower.Reverse();
  }
  bool failed = false;
  auto solid = geom::MakeOffsetPrism(lower, base, height, offsets, true, failed);
  if (failed) return nullptr;
  return OwnSolid(std::move(solid));
}

bool TMXTParamPolyhedron3dBuilder::Combine(std::unique_ptr<geom::THVNPolyhedron3d>& a,
                                           std::unique_ptr<geom::THVNPolyhedron3d> b, int kind) {
  if (!a || !b) return false;
  // Empty operands are settled here without the boolean operator. Adding to an empty solid takes
  // the other one over, while subtracting from an empty solid leaves it empty.
  if (b->IsEmpty()) return true;
  if (a->IsEmpty()) {
    if (kind == 1) a = std::move(b);
    return true;
  }
  return geom::THVNNewPolyBooleanOperator::BooleanOperate(*a, *b, kind, 1);
}

// ---- isolated foundation units ----

std::unique_ptr<geom::THVNPolyhedron3d> TMXTIsolatedFDParamPolyhedron3dBuilder::BuildSolid() {
  // An element of another class leaves BaseElev as it was set before, 0 by default.
  if (auto* unit = dynamic_cast<TMXTPointFaceBaseUnitEDO*>(FElement))
    BaseElev = unit->GetUnitBottom();
  const double z0 = BaseElev;
  auto p = [this](int k) { return Param(k); };
  std::unique_ptr<geom::THVNPolyhedron3d> solid;
  bool ok = true;
  // The first part becomes the body whatever its kind, so a part to be subtracted has to come
  // after the body it cuts. Once a step fails, later parts are dropped and the result is null.
  auto add = [&](std::unique_ptr<geom::THVNPolyhedron3d> part, int kind) {
    if (!ok) return;
    if (!solid) {
      solid = std::move(part);
      ok = solid != nullptr;
      return;
    }
    ok = Combine(solid, std::move(part), kind);
  };
  switch (FSectionType) {
    case 1:
      // The heights stack: with p(5) = 300 and p(6) = 200 the prism ends at z0 + 300 and the
      // frustum at z0 + 500.
      add(MakePrism(R(p(1), p(2)), z0, p(5)), 1);
      add(MakeFrustum(R(p(1), p(2)), p(3), p(4), z0 + p(5), p(6)), 1);
      break;
    case 2:
      add(MakePrism(R(p(1), p(2)), z0, p(9)), 1);
      add(MakeFrustum(R(p(1), p(2)), p(3), p(4), z0 + p(9), p(10)), 1);
      add(MakePrism(C(p(3), p(4)), z0 + p(9) + p(10), p(11)), 1);
      // The cut hangs from the top of the pedestal, p(12) deep. With heights 200, 300 and 400 and
      // a depth of 700, the top lies at z0 + 900 and the cut starts at z0 + 200. It measures p(7)
      // x p(8) at its floor and p(5) x p(6) at its mouth.
      add(MakeFrustum(C(p(7), p(8)), p(5), p(6), z0 + p(9) + p(10) + p(11) - p(12), p(12)), 2);
      break;
    case 3:
      // This type lists each pair of plan sizes with the y size first, hence the swapped
      // arguments.
      add(MakePrism(R(p(2), p(1)), z0, p(7)), 1);
      add(MakePrism(C(p(4), p(3)), z0 + p(7), p(8)), 1);
      add(MakePrism(C(p(6), p(5)), z0 + p(7) + p(8), p(9)), 1);
      break;
    case 4:
      add(MakePrism(R(p(1), p(2)), z0, p(12)), 1);
      add(MakePrism(C(p(3), p(4)), z0 + p(12), p(13)), 1);
      add(MakePrism(C(p(5), p(6)), z0 + p(12) + p(13), p(14)), 1);
      // Same kind of cut as in type 2, here p(11) deep from the top of the third step.
      add(MakeFrustum(C(p(9), p(10)), p(7), p(8), z0 + p(12) + p(13) + p(14) - p(11), p(11)), 2);
      break;
    case 5:
      add(MakePrism(R(p(1), p(2)), z0, p(7)), 1);
      // The frustum starts from its own p(3) x p(4) rectangle instead of the full base, so a
      // smaller one leaves a level ledge around it.
      add(MakeFrustum(C(p(3), p(4)), p(5), p(6), z0 + p(7), p(8)), 1);
      break;
    case 24:
      add(MakePrism(R(p(1), p(2)), z0, p(5)), 1);
      add(MakeFrustum(R(p(1), p(2)), p(3), p(4), z0 + p(5), p(6)), 1);
      // The neck continues upward with the same p(3) x p(4) that the frustum ends in.
      add(MakePrism(C(p(3), p(4)), z0 + p(5) + p(6), p(7)), 1);
      break;
    default:
      return EmptySolid();
  }
  if (!ok) return nullptr;
  return solid ? std::move(solid) : EmptySolid();
}

// ---- pile-cap units ----

std::unique_ptr<geom::THVNPolyhedron3d> TMXTPileCapParamPolyhedron3dBuilder::MakeOutlinePrism(
    double base, double height) const {
  auto outline = OutlineFromText(FOutlineText);
  geom::THVNPolygon2d polygon = outline->GetItems(0);
  PlaceSection(polygon);
  return MakePrism(polygon, base, height);
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTPileCapParamPolyhedron3dBuilder::MakeTransition(
    double zb, double zt, const geom::THVNPolygon2d& top) const {
  // The face lists below name vertices by number, so the outline is taken as written, without
  // clean-up.
  geom::THVNPolygon2d u = RawOutlineFromText(FOutlineText);
  PlaceSection(u);
  const int n = u.Count();
  const bool mirrored = IsMirrored();
  int oU = 0, oV = 0;
  using TFace = std::vector<std::pair<char, int>>;
  // 'U' numbers a vertex of the outline at zb and 'V' a corner of the top at zt. In each list the
  // eight faces use every outline edge and every top edge once, as a triangle or as one side of a
  // quadrilateral, which closes the sides without gaps.
  std::vector<TFace> faces;
  switch (FSectionType) {
    case 56:
      // With six vertices, U0 then reads point 4, the image of vertex 1, and U1 reads point 5, the
      // image of vertex 0. V0 and V1 swap likewise, so the first face covers the same edge as in
      // the unmirrored section. Changing an offset alone would twist the sides.
      if (mirrored) oU = 4, oV = 2;
      faces = {{{'U', 0}, {'U', 1}, {'V', 1}, {'V', 0}}, {{'U', 1}, {'U', 2}, {'V', 1}},
               {{'U', 2}, {'V', 2}, {'V', 1}},           {{'U', 2}, {'U', 3}, {'V', 2}},
               {{'U', 3}, {'U', 4}, {'V', 3}, {'V', 2}}, {{'U', 4}, {'U', 5}, {'V', 3}},
               {{'U', 5}, {'V', 0}, {'V', 3}},           {{'U', 5}, {'U', 0}, {'V', 0}}};
      break;
    case 58:
      if (mirrored) oU = 3, oV = 2;
      faces = {{{'U', 0}, {'U', 1}, {'V', 1}, {'V', 0}}, {{'U', 1}, {'U', 2}, {'V', 1}},
               {{'U', 2}, {'V', 2}, {'V', 1}},           {{'U', 2}, {'U', 3}, {'V', 2}},
               {{'U', 3}, {'V', 3}, {'V', 2}},           {{'U', 3}, {'U', 4}, {'V', 3}},
               {{'U', 4}, {'V', 0}, {'V', 3}},           {{'U', 4}, {'U', 0}, {'V', 0}}};
      break;
    default:  // 59
      if (mirrored) oU = 0, oV = 2;
      faces = {{{'U', 0}, {'U', 1}, {'V', 1}}, {{'U', 1}, {'V', 2}, {'V', 1}},
               {{'U', 1}, {'U', 2}, {'V', 2}}, {{'U', 2}, {'U', 3}, {'V', 3}, {'V', 2}},
               {{'U', 3}, {'U', 4}, {'V', 3}}, {{'U', 4}, {'V', 0}, {'V', 3}},
               {{'U', 4}, {'U', 5}, {'V', 0}}, {{'U', 5}, {'U', 0}, {'V', 1}, {'V', 0}}};
      break;
  }
  const int needed = FSectionType == 58 ? 5 : 6;
  // An outline with fewer vertices than the face list names has no transition.
  if (n < needed || top.Count() < 4) return EmptySolid();
  auto at = [&](char which, int k) {
    return which == 'U' ? Point3dAt(u.Point((oU + k) % n), zb)
                        : Point3dAt(top.Point((oV + k) % 4), zt);
  };
  auto solid = EmptySolid();
  for (const auto& face : faces) {
    std::vector<geom::THVNPoint3d> points;
    for (auto [which, k] : face) points.push_back(at(which, k));
    solid->AddPlanarFace(points);
  }
  std::vector<geom::THVNPoint3d> lid, base;
  for (int k = 0; k < 4; ++k) lid.push_back(Point3dAt(top.Point(k), zt));
  // The base is walked backwards so that it faces the opposite way to the lid.
  for (int k = n - 1; k >= 0; --k) base.push_back(Point3dAt(u.Point(k), zb));
  solid->AddPlanarFace(lid);
  solid->AddPlanarFace(base);
  // The box is built last, once all faces are in.
  solid->BuildBox();
  return solid;
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTPileCapParamPolyhedron3dBuilder::BuildSolid() {
  if (auto* unit = dynamic_cast<TMXTPointFaceBaseUnitEDO*>(FElement))
    BaseElev = unit->GetUnitBottom();
  const double z0 = BaseElev;
  auto p = [this](int k) { return Param(k); };
  // Starting from the empty solid lets either layer be absent, since the first part added simply
  // replaces it.
  std::unique_ptr<geom::THVNPolyhedron3d> solid = EmptySolid();
  bool ok = true;
  auto add = [&](std::unique_ptr<geom::THVNPolyhedron3d> part) {
    if (ok) ok = Combine(solid, std::move(part), 1);
  };
  switch (FSectionType) {
    case 50:
    case 51:
      return MakeOutlinePrism(z0, p(3));
    case 52:
    case 53:
    case 54:
      return MakeOutlinePrism(z0, p(2));
    case 140:
    case 141:
      return MakeOutlinePrism(z0, p(5));
    case 55:
      if (Positive(p(6))) add(MakePrism(R(p(2), p(1)), z0, p(6)));
      // If the lower layer is left out because p(6) is zero, this one starts directly at z0.
      if (Positive(p(5))) add(MakeFrustum(R(p(2), p(1)), p(4), p(3), z0 + p(6), p(5)));
      break;
    case 57:
      if (Positive(p(5))) add(MakePrism(R(p(1), p(1)), z0, p(5)));
      // p(1) serves as both sides, so the plan is square.
      if (Positive(p(4))) add(MakeFrustum(R(p(1), p(1)), p(3), p(2), z0 + p(5), p(4)));
      break;
    case 56:
      if (Positive(p(6))) add(MakeOutlinePrism(z0, p(6)));
      // With p(6) = 600 and p(5) = 300 the slope runs from z0 + 600 to z0 + 900, where the placed
      // top rectangle p(4) x p(3) lies.
      if (Positive(p(5))) add(MakeTransition(z0 + p(6), z0 + p(6) + p(5), C(p(4), p(3))));
      break;
    case 58:
    case 59:
      if (Positive(p(5))) add(MakeOutlinePrism(z0, p(5)));
      if (Positive(p(4))) add(MakeTransition(z0 + p(5), z0 + p(5) + p(4), C(p(3), p(2))));
      break;
    default:
      return EmptySolid();
  }
  if (!ok) return nullptr;
  return solid;
}

// ---- piles ----

geom::THVNVector2d TMXTPileParamPolyhedron3dBuilder::GetAxisPoint() const {
  auto outline = OutlineFromText(FOutlineText);
  geom::THVNPolygon2d polygon = outline->GetItems(0);
  PlaceSection(polygon);
  return BoxCentre(polygon);
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTPileParamPolyhedron3dBuilder::MakeRevolved(
    const geom::THVNLines2d& profile) const {
  // In the profile, x is the distance from this axis and y the elevation.
  return OwnSolid(geom::MakeRevolution(profile, GetAxisPoint(), true));
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTPileParamPolyhedron3dBuilder::BuildSquareWithTip()
    const {
  const double z0 = BaseElev, p3 = Param(3), p4 = Param(4);
  geom::THVNPolygon2d o = RawOutlineFromText(FOutlineText);
  PlaceSection(o);
  // The shaft sits above the tip: with p4 = 500 and p3 = 9000 it runs from z0 + 500 to z0 + 9500,
  // and the apex lies at z0.
  auto shaft = MakePrism(o, z0 + p4, p3);
  if (!Positive(p4) || o.Count() < 4) return shaft;
  const geom::THVNPoint3d apex = Point3dAt(BoxCentre(o), z0);
  // Captures the outline by reference, so the reversal below also applies to the points it
  // returns.
  auto ok = [&](int k) { return Point3dAt(o.Point(k), z0 + p4); };
  // The faces' normals follow the outline's turn: a clockwise outline is turned first so
  // that they point out of the tip.
  if (o.IsClockwise()) o.Reverse();
  auto tip = EmptySolid();
  // The apex is below the outline, so each edge is taken backwards to make the face look outward.
  tip->AddPlanarFace({ok(1), ok(0), apex});
  tip->AddPlanarFace({ok(2), ok(1), apex});
  tip->AddPlanarFace({ok(3), ok(2), apex});
  tip->AddPlanarFace({ok(0), ok(3), apex});
  // Closes the tip at the level where it meets the shaft, so that the union gets two closed
  // bodies.
  std::vector<geom::THVNPoint3d> lid;
  for (int k = 0; k < o.Count(); ++k) lid.push_back(ok(k));
  tip->AddPlanarFace(lid);
  tip->BuildBox();
  if (!Combine(shaft, std::move(tip), 1)) return nullptr;
  return shaft;
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTPileParamPolyhedron3dBuilder::BuildSolid() {
  if (auto* pile = dynamic_cast<TMXTPileEDO*>(FElement)) BaseElev = pile->GetBottomElev();
  const double z0 = BaseElev;
  auto p = [this](int k) { return Param(k); };
  geom::THVNLines2d profile;
  auto point = [&](double x, double y) { profile.AddLinePoint({x, y}); };
  auto tip = [&](double h, double c) {
    // The arc starts on the axis and ends at the next point added, which therefore has to be (c /
    // 2, z0 + h). For h = 100 and c = 600 the radius is 500 and that point is (300, z0 + 100).
    profile.AddArcPoint({0, z0}, geom::THVNArcType::CCW, ArcRadius(h, c));
  };
  switch (FSectionType) {
    case 142: {
      // Tells whether there is a widened foot; the tip then spans p(2) instead of p(1). With p(1)
      // to p(6) = 800, 1200, 9000, 500, 300, 200, the radius is 600 from z0 + 200 to z0 + 500,
      // narrows to 400 at z0 + 1000 and stays so up to z0 + 10000.
      const bool e = Positive(p(5) + p(4));
      const double d = e ? p(2) : p(1);
      if (Positive(p(6))) tip(p(6), d);
      point(d / 2, z0 + p(6));
      if (Positive(p(5))) point(p(2) / 2, z0 + p(6) + p(5));
      if (e) point(p(1) / 2, z0 + p(6) + p(5) + p(4));
      point(p(1) / 2, z0 + p(6) + p(5) + p(4) + p(3));
      break;
    }
    case 143:
    case 144: {
      auto outline = OutlineFromText(FOutlineText);
      geom::THVNPolygon2d polygon = outline->GetItems(0);
      PlaceSection(polygon);
      return MakePrism(polygon, z0, p(3));
    }
    case 145:
      if (Positive(p(8))) tip(p(8), 2 * p(4) + p(6));
      point(p(6) / 2 + p(4), z0 + p(8));
      // p(7) is measured from z0 and already includes the tip, unlike the stacked heights of type
      // 142.
      point(p(6) / 2 + p(4), z0 + p(7));
      break;
    case 146: {
      const bool e = Positive(p(10) + p(9));
      if (Positive(p(11))) tip(p(11), e ? p(7) : p(6) + p(4));
      point(e ? p(7) / 2 : p(6) / 2, z0 + p(11));
      if (Positive(p(10))) point(p(7) / 2, z0 + p(11) + p(10));
      if (Positive(p(4)) || Positive(p(9))) point(p(6) / 2 + p(4), z0 + p(11) + p(10) + p(9));
      if (Positive(p(4)) || Positive(p(8)))
        point(p(6) / 2 + p(4), z0 + p(11) + p(10) + p(9) + p(8));
      break;
    }
    case 42:
      return BuildSquareWithTip();
    case 43:
      // A point on the axis makes a cone; without it the profile starts at the shaft radius and
      // the end is flat.
      if (Positive(p(3))) point(0, z0);
      point(p(1) / 2, z0 + p(3));
      point(p(1) / 2, z0 + p(3) + p(2));
      break;
    case 44:
      if (Positive(p(6))) point(0, z0);
      if (Positive(p(6) + p(5))) point(p(2) / 2, z0 + p(6));
      // Skipped when p(5) is zero, because it would repeat the point before it.
      if (Positive(p(5))) point(p(2) / 2, z0 + p(6) + p(5));
      point(p(1) / 2, z0 + p(6) + p(5) + p(4));
      point(p(1) / 2, z0 + p(6) + p(5) + p(4) + p(3));
      break;
    case 45:
      // Starts at the shaft radius with a flat end, widens to p(2) / 2 over p(6), then narrows
      // back over p(4).
      point(p(1) / 2, z0);
      point(p(2) / 2, z0 + p(6));
      if (Positive(p(5))) point(p(2) / 2, z0 + p(6) + p(5));
      point(p(1) / 2, z0 + p(6) + p(5) + p(4));
      point(p(1) / 2, z0 + p(6) + p(5) + p(4) + p(3));
      break;
    case 46:
      if (Positive(p(3))) tip(p(3), p(1));
      point(p(1) / 2, z0 + p(3));
      point(p(1) / 2, z0 + p(3) + p(2));
      break;
    case 47: {
      auto outline = OutlineFromText(FOutlineText);
      geom::THVNPolygon2d polygon = outline->GetItems(0);
      PlaceSection(polygon);
      polygon.SetStandardOrientation();
      // The last argument is an elevation p(3) + p(4) above the pile's bottom, not the bottom
      // itself.
      return OwnSolid(geom::MakeTaperedPrism(polygon, p(1), p(2), p(3), p(4), z0 + p(3) + p(4)));
    }
    case 48:
      if (Positive(p(4))) tip(p(4), p(1));
      point(p(1) / 2, z0 + p(4));
      // Same height as the point before, so the body steps out level by p(2): with p(1) = 800 and
      // p(2) = 150 the radius goes from 400 to 550.
      point(p(1) / 2 + p(2), z0 + p(4));
      point(p(1) / 2 + p(2), z0 + p(3));
      break;
    case 49:
      if (Positive(p(6))) tip(p(6), 2 * p(4) + p(3));
      point(p(3) / 2 + p(4), z0 + p(6));
      // As in type 145, the top is measured from z0, here by p(5).
      point(p(3) / 2 + p(4), z0 + p(5));
      break;
    default:
      return EmptySolid();
  }
  return MakeRevolved(profile);
}

}  // namespace mxt
