#pragma once

// Spans of linear elements. A beam or a wall is drawn as two parallel border lines; the line
// identifier hands the candidate partners of one border line to a span container, which puts
// them in order along their common direction (TLineSerializer) and walks them from start to
// end: each pair of overlapping partners becomes one span with a centre line, a width and an
// extent along the direction. Lines without a partner give no span. Beams and walls pair
// differently (TBeamSpanInfos, TWallSpanInfos); the rest is shared (TSpanInfos).
//
// Lengths are model millimetres. Curves are straight lines or arcs; one container never mixes
// the two. Headless, GUI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "geom/curve.h"
#include "geom/polygon.h"

namespace mxt {

// The tolerance of the span and line comparisons.
inline constexpr double kSpanTolerance = 0.0010123456789;
// The gap the linear identifiers allow between pieces of one border when ordering.
inline constexpr double kSpanSerializeGap = 50.0;
// Shorter overlaps or spans than this pair nothing.
inline constexpr double kSpanMinOverlap = 50.0;

// One entry of a serializer.
struct TLineSerializerItem {
  std::unique_ptr<geom::THVNCustomLine2d> Line;  // the serializer's own clone
  double StartPos = 0.0;
  double EndPos = 0.0;
  void* Data = nullptr;  // not owned
};

// An ordered list of curves with their positions along a common direction.
class TLineSerializer {
 public:
  TLineSerializer() = default;
  TLineSerializer(const TLineSerializer&) = delete;
  TLineSerializer& operator=(const TLineSerializer&) = delete;

  // Appends a clone of curve with both positions 0.
  void Add(const geom::THVNCustomLine2d& curve, void* data);
  void Add(const geom::THVNCustomLine2d& curve, void* data, double startPos, double endPos);
  void Clear();
  void Delete(int index);
  int Count() const { return static_cast<int>(FItems.size()); }
  TLineSerializerItem& Items(int index) const { return *FItems.at(index); }

  // Orders the items along the first item's direction (straight lines) or around the first
  // item's centre (arcs); curves running against it are reversed in place. gapTolerance is
  // the gap between arc pieces still counted as one run when choosing the arcs' origin.
  void Serialize(double gapTolerance);

  // The comparison of the ordering: StartPos ascending; equal positions of straight lines by
  // X of the start points when the first is turned more than 45 degrees, else by Y.
  static bool ItemLess(const TLineSerializerItem& a, const TLineSerializerItem& b);
  // Positions of an arc for an origin angle (arcs run counter-clockwise here).
  static void ArcPositions(const geom::THVNArc2d& arc, double radius, double origin,
                           double& startPos, double& endPos);

 private:
  void SerializeLines();
  void SerializeArcs(double gapTolerance);
  void SortItems();

  std::vector<std::unique_ptr<TLineSerializerItem>> FItems;
};

// One span.
struct TSpanInfo {
  // A copy of one border line before pairing, the span's centre line after.
  std::unique_ptr<geom::THVNCustomLine2d> Line;
  double StartPos = 0.0;
  double EndPos = 0.0;
  double Width = 0.0;
  double Height = 0.0;  // beam section height, 0 until a label gives one
  std::string LabelText;
  // 0: not paired (Compact drops it); pairing sets 1; beam labels write their span count.
  std::int32_t SpanCount = 0;
  std::uint8_t Labelled = 0;
  std::unique_ptr<geom::THVNPolygon2d> Outline;  // band of Width around Line
  std::int32_t CadEdoID = 0;
  std::uint8_t LayerType = 0;
  double ElevValue = 0.0;
  std::uint8_t ElevKind = 0;

  TSpanInfo() = default;
  // A deep copy (own clones of Line and Outline).
  TSpanInfo(const TSpanInfo& other);
  TSpanInfo& operator=(const TSpanInfo& other);
  TSpanInfo(TSpanInfo&&) = default;
  TSpanInfo& operator=(TSpanInfo&&) = default;
};

// Called when a pair is formed, with a CAD line's EDO ID and the tag to give it.
using TSpanPairFormed = std::function<void(std::int32_t edoID, std::int32_t tag)>;

// The spans of one group of candidate lines (or of a whole run). The span list and the
// serializer order are one: Items(i) is the Data of serializer item i.
class TSpanInfos {
 public:
  TSpanInfos(TSpanPairFormed onPairFormed, double maxWidth);
  virtual ~TSpanInfos();
  TSpanInfos(const TSpanInfos&) = delete;
  TSpanInfos& operator=(const TSpanInfos&) = delete;

  // Stores a copy of span (own clones of its curve and outline) and serializes its curve.
  void Add(const TSpanInfo& span);
  void AddAll(const TSpanInfos& other);
  void Clear();
  void Delete(int index);
  int Count() const { return FSerializer.Count(); }
  TSpanInfo& Items(int index) const;
  // The first span made from that CAD line, -1 when none.
  int IndexOfEdo(std::int32_t edoID) const;

  // Orders the spans; each takes its (possibly reversed) curve and positions back.
  void Serialize();
  // The serializer's curves become clones of the spans' current curves.
  void SyncLines();
  // Drops the unpaired spans (last to first); with rebuildOutlines every kept span's outline
  // becomes the band of its Width around its Line.
  void Compact(bool rebuildOutlines);
  // Serialize, Pair, Compact(true), SyncLines, Serialize.
  void Normalize();
  // Pairs the partner lines into spans.
  virtual void Pair() = 0;

  double GetMaxWidth() const { return FMaxWidth; }
  void SetMaxWidth(double maxWidth) { FMaxWidth = maxWidth; }
  const TSpanPairFormed& GetOnPairFormed() const { return FOnPairFormed; }
  TLineSerializer& GetSerializer() { return FSerializer; }

 protected:
  // A length along the common direction as a length along span's own curve (arcs: scaled by
  // the span's radius over the first span's).
  double AlongSpan(const TSpanInfo& span, double length) const;
  // The curve cut to begin at the given position along the direction (its StartPos follows).
  void CutStart(TSpanInfo& span, double position) const;
  // The curve made to end at the given position along the direction, from its start.
  void SetEndAt(TSpanInfo& span, double position) const;
  // Offsets span's curve by distance towards point.
  static void OffsetTowards(TSpanInfo& span, double distance, const geom::THVNVector2d& point);
  void NotifyPair(std::int32_t first, std::int32_t second) const;

  double FMaxWidth = 0.0;
  TLineSerializer FSerializer;
  TSpanPairFormed FOnPairFormed;

 private:
  std::vector<std::unique_ptr<TSpanInfo>> FSpans;  // owned, in no particular order
};

// Beams: the open line pairs with the next partner that overlaps it by 50 and lies within the
// maximum width; the pair's span runs to the farther end.
class TBeamSpanInfos : public TSpanInfos {
 public:
  using TSpanInfos::TSpanInfos;
  void Pair() override;
};

// Walls: the longer edge is cut or extended to its partner's stretch and the rest of a longer
// partner stays open; collinear continuations extend the open edge.
class TWallSpanInfos : public TSpanInfos {
 public:
  using TSpanInfos::TSpanInfos;
  void Pair() override;

  // The thicknesses of the wall types the user chose.
  std::vector<std::int32_t> Thicknesses;
};

}  // namespace mxt
