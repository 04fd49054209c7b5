/*
 * Orders border lines along a common direction and merges overlapping parallel ones into spans
 * with a centre line and a width. A span added to the container is stored as a heap record, and
 * the serializer keeps a clone of its curve plus a raw pointer back to that record, so both lists
 * have to change together. Normalize drives the work: ordering writes positions into the records,
 * pairing turns one border of a pair into the centre line, unpaired records are dropped, and the
 * changed curves go back to the serializer for a second ordering. Pairing relies on ascending
 * start positions, so it must follow an ordering.
 */
#include "cad/cad_span_infos.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "geom/offset.h"
#include "geom/plane_common.h"
#include "geom/position.h"

namespace mxt {

using geom::Hvncommon2d;
using geom::THVNArc2d;
using geom::THVNCustomLine2d;
using geom::THVNPositionFunc2d;
using geom::THVNVector2d;

namespace {

// The arc a curve is, when it is a valid one; invalid arcs count as straight lines.
const THVNArc2d* SpanInfosTrueArc(const THVNCustomLine2d* curve) {
  if (curve == nullptr || !curve->IsArc()) return nullptr;
  const auto* arc = static_cast<const THVNArc2d*>(curve);
  return arc->IsValidateArc() ? arc : nullptr;
}

// Beyond this a covered end counts as none (nothing formed yet).
constexpr double kSpanNoneFormed = -2147483647.0;
// A partner must lie at least this far away; closer lines continue one border.
constexpr double kSpanMinPartnerDistance = 10.0;
// A collinear continuation extends the open edge when it reaches this much further.
constexpr double kSpanContinuationReach = 25.0;

}  // namespace

// ---- TLineSerializer ----

void TLineSerializer::Add(const THVNCustomLine2d& curve, void* data) {
  Add(curve, data, 0, 0);
}

// The positions given here serve until the next Serialize, which measures them anew.
void TLineSerializer::Add(const THVNCustomLine2d& curve, void* data, double startPos,
                          double endPos) {
  auto item = std::make_unique<TLineSerializerItem>();
  item->Line = curve.Clone();
  item->StartPos = startPos;
  item->EndPos = endPos;
  item->Data = data;
  FItems.push_back(std::move(item));
}

void TLineSerializer::Clear() {
  FItems.clear();
}

void TLineSerializer::Delete(int index) {
  FItems.erase(FItems.begin() + index);
}

void TLineSerializer::Serialize(double gapTolerance) {
  if (FItems.empty()) return;
  // The first item decides for the whole list, which is why straight lines and arcs must not be
  // mixed.
  if (SpanInfosTrueArc(FItems.front()->Line.get()) != nullptr) {
    SerializeArcs(gapTolerance);
  } else {
    SerializeLines();
  }
}

bool TLineSerializer::ItemLess(const TLineSerializerItem& a, const TLineSerializerItem& b) {
  // Positions within the tolerance count as equal, so two borders drawn side by side fall through
  // to the crosswise test. Horizontal lines at Y 0 and Y 200 that both start at X 0 are ordered by
  // Y, the lower one first.
  const int byPos = Hvncommon2d::CompareValue(a.StartPos, b.StartPos, kSpanTolerance);
  if (byPos != 0) return byPos < 0;
  if (a.Line->IsArc() || b.Line->IsArc()) return false;
  // Lines steeper than 45 degrees are told apart across their direction by X, flatter ones
  // by Y: the coordinate that changes more from one parallel line to the next.
  const bool steep = Hvncommon2d::NormalAngleHalfPI(a.Line->Angle()) > geom::kPi / 4;
  const double va = steep ? a.Line->StartPt().X : a.Line->StartPt().Y;
  const double vb = steep ? b.Line->StartPt().X : b.Line->StartPt().Y;
  return Hvncommon2d::CompareValue(va, vb, kSpanTolerance) < 0;
}

void TLineSerializer::ArcPositions(const THVNArc2d& arc, double radius, double origin,
                                   double& startPos, double& endPos) {
  // The start angle is taken relative to the origin and wrapped into one turn. With radius 1000
  // and the origin at 120 degrees, an arc starting at 30 degrees gives -90, wrapped to 270
  // degrees, so startPos is about 4712; a sweep of 90 degrees puts endPos at about 6283.
  double a = (arc.StartPt() - arc.CenterPt()).Angle() - origin;
  if (Hvncommon2d::LessThan(a, 0, kSpanTolerance)) a += geom::kTwoPi;
  // A start that rounding leaves just short of a full turn belongs at the origin; without the snap
  // it would sort last instead of first.
  if (std::fabs(a - geom::kTwoPi) < 0.001) a = 0;
  // A full circle leaves a remainder of 0 and is raised to one turn again, so endPos stays greater
  // than startPos.
  double sweep = std::fmod(arc.SweepAngle(), geom::kTwoPi);
  if (sweep <= 0) sweep += geom::kTwoPi;
  startPos = radius * a;
  endPos = radius * (a + sweep);
}

void TLineSerializer::SortItems() {
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](const std::unique_ptr<TLineSerializerItem>& a,
                      const std::unique_ptr<TLineSerializerItem>& b) { return ItemLess(*a, *b); });
}

void TLineSerializer::SerializeLines() {
  // Positions are measured along a separate clone, so the reference stays fixed while the items
  // are changed in the loop.
  const auto reference = FItems.front()->Line->Clone();
  const double refAngle = reference->Angle();
  for (auto& item : FItems) {
    // Reversal has to come before measuring, so that StartPos lies before EndPos. Against a
    // reference running from X 0 to X 1000, a line drawn from 800 back to 100 is turned round and
    // gets positions 100 and 800.
    if (!Hvncommon2d::IsSameAngle2PI(item->Line->Angle(), refAngle, geom::kPi / 4)) {
      item->Line->Reverse();
    }
    item->StartPos = THVNPositionFunc2d::LengthAtPoint(*reference, item->Line->StartPt());
    item->EndPos = THVNPositionFunc2d::LengthAtPoint(*reference, item->Line->EndPt());
  }
  SortItems();
}

void TLineSerializer::SerializeArcs(double gapTolerance) {
  for (auto& item : FItems) {
    const THVNArc2d* arc = SpanInfosTrueArc(item->Line.get());
    // ArcPositions adds the sweep counter-clockwise from the start point, so clockwise arcs are
    // turned round first.
    if (arc != nullptr && arc->Clockwise()) item->Line->Reverse();
  }
  // One radius scales the positions of all arcs, so equal angles get equal positions on concentric
  // borders: with a first radius of 1000, 90 degrees is about 1571 on an arc of radius 1200 too.
  // It is read before sorting, while the front item is still the one Serialize found to be an arc.
  const double radius = static_cast<const THVNArc2d&>(*FItems.front()->Line).Radius();
  const auto place = [&](double origin) {
    for (auto& item : FItems) {
      const THVNArc2d* arc = SpanInfosTrueArc(item->Line.get());
      if (arc == nullptr) continue;  // never mixed with arcs by the callers
      ArcPositions(*arc, radius, origin, item->StartPos, item->EndPos);
    }
  };
  place(0);
  SortItems();

  // The origin goes where the runs of pieces leave their largest gap, so that a run crossing
  // angle 0 is not torn apart.
  double covered = 0;
  double largestGap = 0;
  double origin = 0;
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    const auto& item = *FItems[i];
    // The items are sorted by start, so covered is the furthest end reached so far. With a run up
    // to 500 and a tolerance of 50, a piece starting at 540 still belongs to the run. The maximum
    // keeps a short piece lying inside a longer one from pulling the end back.
    if (item.StartPos <= covered + gapTolerance) {
      covered = std::max(covered, item.EndPos);
      continue;
    }
    const double gap = item.StartPos - covered;
    if (gap > largestGap) {
      largestGap = gap;
      origin = i == 0 ? item.StartPos : FItems[i - 1]->StartPos;
    }
    covered = item.EndPos;
  }
  // A single arc becomes its own origin and so starts at position 0.
  if (FItems.size() == 1) origin = FItems.front()->StartPos;
  {
    double lastStart = 0, lastEnd = 0, firstStart = 0, firstEnd = 0;
    const THVNArc2d* last = SpanInfosTrueArc(FItems.back()->Line.get());
    const THVNArc2d* first = SpanInfosTrueArc(FItems.front()->Line.get());
    if (last != nullptr && first != nullptr) {
      ArcPositions(*last, 1.0, 0, lastStart, lastEnd);
      ArcPositions(*first, 1.0, 0, firstStart, firstEnd);
      if (largestGap < radius * std::fabs(lastStart - firstEnd)) {
        origin = FItems.front()->StartPos;
      }
    }
  }
  // The origin is a length along the first radius while place expects an angle, hence the
  // division. An origin close to 0 leaves the positions of the first pass standing.
  if (std::fabs(origin) > 0.001) {
    place(origin / radius);
    SortItems();
  }
  SortItems();
}

// ---- TSpanInfo ----

TSpanInfo::TSpanInfo(const TSpanInfo& other) {
  *this = other;
}

// The curve is polymorphic and is copied through Clone; Line and Outline may both be null and then
// stay null in the copy.
TSpanInfo& TSpanInfo::operator=(const TSpanInfo& other) {
  if (this == &other) return *this;
  Line = other.Line ? other.Line->Clone() : nullptr;
  StartPos = other.StartPos;
  EndPos = other.EndPos;
  Width = other.Width;
  Height = other.Height;
  LabelText = other.LabelText;
  SpanCount = other.SpanCount;
  Labelled = other.Labelled;
  Outline = other.Outline ? std::make_unique<geom::THVNPolygon2d>(*other.Outline) : nullptr;
  CadEdoID = other.CadEdoID;
  LayerType = other.LayerType;
  ElevValue = other.ElevValue;
  ElevKind = other.ElevKind;
  return *this;
}

// ---- TSpanInfos ----

TSpanInfos::TSpanInfos(TSpanPairFormed onPairFormed, double maxWidth)
    : FMaxWidth(maxWidth), FOnPairFormed(std::move(onPairFormed)) {}

TSpanInfos::~TSpanInfos() = default;

// The check comes before anything is stored, so a rejected span leaves the container unchanged.
// The serializer can hold the record's address because the record stays put on the heap while
// FSpans grows and moves its pointers.
void TSpanInfos::Add(const TSpanInfo& span) {
  if (!span.Line) throw std::invalid_argument("a span needs a curve");
  auto record = std::make_unique<TSpanInfo>(span);
  FSerializer.Add(*record->Line, record.get());
  FSpans.push_back(std::move(record));
}

void TSpanInfos::AddAll(const TSpanInfos& other) {
  for (int i = 0; i < other.Count(); ++i) Add(other.Items(i));
}

void TSpanInfos::Clear() {
  // The serializer goes first because its Data pointers refer to the records freed next.
  FSerializer.Clear();
  FSpans.clear();
}

void TSpanInfos::Delete(int index) {
  // The record is looked up before the serializer entry goes, since the index counts in serializer
  // order. FSpans keeps its own order, so the record is found there by address.
  TSpanInfo* span = &Items(index);
  FSerializer.Delete(index);
  std::erase_if(FSpans, [span](const std::unique_ptr<TSpanInfo>& s) { return s.get() == span; });
}

// An index out of range throws std::out_of_range from the serializer's at().
TSpanInfo& TSpanInfos::Items(int index) const {
  return *static_cast<TSpanInfo*>(FSerializer.Items(index).Data);
}

int TSpanInfos::IndexOfEdo(std::int32_t edoID) const {
  for (int i = 0; i < Count(); ++i) {
    if (Items(i).CadEdoID == edoID) return i;
  }
  return -1;
}

void TSpanInfos::Serialize() {
  FSerializer.Serialize(kSpanSerializeGap);
  for (int i = 0; i < Count(); ++i) {
    const TLineSerializerItem& item = FSerializer.Items(i);
    TSpanInfo& span = Items(i);
    // The span gets its own clone, so pairing can cut and offset it without moving the
    // serializer's curve.
    span.Line = item.Line->Clone();
    span.StartPos = item.StartPos;
    span.EndPos = item.EndPos;
  }
}

// Pairing changes the spans' curves but not the serializer's. Without this step the next Serialize
// would copy the old border lines back over the new centre lines.
void TSpanInfos::SyncLines() {
  for (int i = 0; i < Count(); ++i) FSerializer.Items(i).Line = Items(i).Line->Clone();
}

void TSpanInfos::Compact(bool rebuildOutlines) {
  // Walking backwards keeps the indexes still to be visited valid when an entry is deleted. The
  // reference to the span is dead after Delete, so the outline is built in the other branch.
  for (int i = Count() - 1; i >= 0; --i) {
    TSpanInfo& span = Items(i);
    if (span.SpanCount == 0) {
      Delete(i);
    } else if (rebuildOutlines) {
      span.Outline = std::make_unique<geom::THVNPolygon2d>(
          geom::THVNPolygon2d::BandPolygon(*span.Line, span.Width, span.Width / 2));
    }
  }
}

// The first Serialize supplies the positions Pair walks by; the second measures the finished
// centre lines, because pairing does not keep all positions up to date.
void TSpanInfos::Normalize() {
  Serialize();
  Pair();
  Compact(true);
  SyncLines();
  Serialize();
}

double TSpanInfos::AlongSpan(const TSpanInfo& span, double length) const {
  const THVNArc2d* own = SpanInfosTrueArc(span.Line.get());
  const THVNArc2d* first = Count() > 0 ? SpanInfosTrueArc(Items(0).Line.get()) : nullptr;
  if (own == nullptr || first == nullptr || first->Radius() <= 0) return length;
  // Positions are lengths on the first arc's radius. With a first radius of 1000 and an own radius
  // of 1200, a length of 500 along the direction becomes 600 on this curve.
  return length * own->Radius() / first->Radius();
}

void TSpanInfos::CutStart(TSpanInfo& span, double position) const {
  const double from = AlongSpan(span, position - span.StartPos);
  // If no piece comes back the old curve is kept, while StartPos moves in either case. EndPos is
  // left alone, since the far end does not change.
  auto piece = THVNPositionFunc2d::SubSeg(*span.Line, from, span.Line->Length(), 0);
  if (piece) span.Line = std::move(piece);
  span.StartPos = position;
}

void TSpanInfos::SetEndAt(TSpanInfo& span, double position) const {
  // A span starting at 100 with a length of 900 that is to end at 1200 needs a length of 1100, so
  // it is extended by 200. EndPos is not updated here.
  const double length = AlongSpan(span, position - span.StartPos);
  span.Line->ExtendForward(length - span.Line->Length());
}

// The side is judged from the curve's own direction; a point that is not on the right, one on the
// line included, moves the curve to the left.
void TSpanInfos::OffsetTowards(TSpanInfo& span, double distance, const THVNVector2d& point) {
  // The kit moves a curve to its right for a positive distance.
  const bool right = THVNPositionFunc2d::PointSegSide(point, *span.Line) == geom::TPointSide::Right;
  geom::THVNOffsetFunc2d::Offset(*span.Line, right ? distance : -distance);
}

void TSpanInfos::NotifyPair(std::int32_t first, std::int32_t second) const {
  if (!FOnPairFormed) return;
  FOnPairFormed(first, 1);
  FOnPairFormed(second, 1);
}

// ---- beams ----

void TBeamSpanInfos::Pair() {
  if (Count() < 2) return;
  TSpanInfo* open = nullptr;
  double covered = kSpanNoneFormed;
  for (int i = 0; i < Count(); ++i) {
    TSpanInfo& s = Items(i);
    if (s.EndPos - s.StartPos < kSpanMinOverlap) continue;
    if (open == nullptr) {
      if (s.EndPos <= covered + kSpanMinOverlap) continue;  // inside a formed span
      if (s.StartPos < covered - 1) {
        if (s.EndPos - covered < kSpanMinOverlap) continue;
        // The stretch a formed span already covers is cut off so it cannot be paired twice: with
        // covered at 5300, a line from 3000 to 8000 goes on as 5300 to 8000.
        CutStart(s, covered);
      }
      open = &s;
      continue;
    }
    if (s.EndPos <= covered) continue;
    // Starts ascend, so once a line overlaps the open one by too little, later lines cannot
    // overlap it enough either and the open line can be given up.
    if (Hvncommon2d::GreaterThan(s.StartPos, open->EndPos - kSpanMinOverlap, kSpanTolerance)) {
      open = &s;  // too little overlap: s starts a new candidate
      continue;
    }
    // Partners are parallel: their distance is taken across the lines, also where one
    // starts beside the end of the other.
    const double d = THVNPositionFunc2d::DistanceTo(s.Line->StartPt(), *open->Line, true);
    if (FMaxWidth < kSpanMinPartnerDistance || d > FMaxWidth) continue;
    // The extension comes before the offset, because on an arc the offset changes the radius that
    // the length is scaled by.
    if (s.EndPos > open->EndPos) SetEndAt(*open, s.EndPos);
    open->Width = d;
    open->SpanCount = 1;
    OffsetTowards(*open, d / 2, s.Line->StartPt());
    // The open span's EndPos still holds its old value after the extension, so the partner's end
    // is taken into account here as well.
    covered = std::max(open->EndPos, s.EndPos);
    const std::int32_t openID = open->CadEdoID;
    open = nullptr;
    NotifyPair(openID, s.CadEdoID);
  }
}

// ---- walls ----

void TWallSpanInfos::Pair() {
  // Walks like the beam version, but the part of a longer edge beyond a formed wall can go on to
  // pair with further partners.
  if (Count() < 2) return;
  TSpanInfo* open = nullptr;
  double covered = kSpanNoneFormed;
  // Ends that differ by less than this are treated as the same wall end, for instance at a corner;
  // a maximum width of 300 gives 350.
  const double margin = kSpanMinOverlap + FMaxWidth;
  for (int i = 0; i < Count(); ++i) {
    TSpanInfo& s = Items(i);
    if (s.EndPos - s.StartPos < kSpanMinOverlap) continue;
    if (open == nullptr) {
      if (s.EndPos <= covered + kSpanMinOverlap) continue;
      if (s.StartPos < covered - 1) {
        if (s.EndPos - covered < kSpanMinOverlap) continue;
        CutStart(s, covered);
      }
      open = &s;
      continue;
    }
    TSpanInfo& a = *open;
    if (s.EndPos <= covered) continue;
    if (a.EndPos - kSpanMinOverlap < s.StartPos) {
      open = &s;
      continue;
    }
    // The open edge may have had its start cut forward, so a line can end before it or overlap it
    // by no more than 50; such a line is passed over.
    if (a.StartPos + kSpanMinOverlap >= s.EndPos) continue;
    const double d = THVNPositionFunc2d::DistanceTo(s.Line->StartPt(), *a.Line, true);
    if (d >= kSpanMinPartnerDistance && Hvncommon2d::LessEqualThan(d, FMaxWidth, kSpanTolerance)) {
      // The wall takes the shorter edge's stretch, stretched to its partner's ends when
      // these lie within a wall's width of it.
      TSpanInfo* p = &s;
      TSpanInfo* q = &a;
      // After this p is the edge that becomes the wall and q its partner. The open edge becomes p
      // when it ends more than 50 before s, as with ends at 4000 and 6000; otherwise s does.
      if (a.EndPos + kSpanMinOverlap < s.EndPos) std::swap(p, q);
      // With a margin of 350 and p starting at 0, a partner starting at 1000 cuts p to begin
      // there, one at -200 draws p back by 200, and one at 300 changes nothing.
      if (q->StartPos > p->StartPos + margin) {
        CutStart(*p, q->StartPos);
      } else if (q->StartPos < p->StartPos && q->StartPos > p->StartPos - margin) {
        p->Line->ExtendBack(AlongSpan(*p, p->StartPos - q->StartPos));
        p->StartPos = q->StartPos;
      }
      if (q->EndPos > p->EndPos && q->EndPos < p->EndPos + margin) {
        p->Line->ExtendForward(AlongSpan(*p, q->EndPos - p->EndPos));
        p->EndPos = q->EndPos;
      }
      p->Width = d;
      p->SpanCount = 1;
      OffsetTowards(*p, d / 2, q->Line->StartPt());
      covered = p->EndPos;
      NotifyPair(q->CadEdoID, p->CadEdoID);
      // If p ends at 4000 and q at 9000, q is shortened to 4000 to 9000 and stays open, and lines
      // ending by 4000 are passed over. A smaller excess is not followed up.
      if (q->EndPos > p->EndPos + margin) {
        CutStart(*q, p->EndPos);  // the rest of the longer edge waits for its next partner
        open = q;
      } else {
        open = nullptr;
      }
      continue;
    }
    // A piece of the same border lengthens the open edge instead of pairing with it: an edge
    // ending at 3000 and a piece from 2900 to 5000 in line with it give an edge up to 5000.
    if (d < kSpanMinPartnerDistance && s.EndPos - a.EndPos > kSpanContinuationReach) {
      a.Line->ExtendForward(AlongSpan(a, s.EndPos - a.EndPos));
      a.EndPos = s.EndPos;
    }
    // The open edge keeps waiting while some line at a chosen thickness still runs beside it.
    bool partnerAhead = false;
    // The scan covers the whole list, since a line beside the open edge may stand before or after
    // s in the order. With no chosen thickness nothing matches and s takes over as the open edge
    // at once.
    for (int j = 0; j < Count() && !partnerAhead; ++j) {
      const TSpanInfo& t = Items(j);
      if (&t == &a || t.StartPos > a.EndPos || t.EndPos < a.StartPos) continue;
      const double dt = THVNPositionFunc2d::DistanceTo(a.Line->EndPt(), *t.Line, true);
      partnerAhead = std::any_of(Thicknesses.begin(), Thicknesses.end(), [dt](std::int32_t th) {
        return Hvncommon2d::SameValue(dt, th, kSpanTolerance);
      });
    }
    if (!partnerAhead) open = &s;
  }
}

}  // namespace mxt
