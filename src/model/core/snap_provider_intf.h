#pragma once

// The snap points of a model view: the view feeds the provider the elements under the cursor,
// draws its points as markers and asks it for the snap point of the cursor. Declared below the
// views, which own a provider, and the command states, which ask it for points.

#include <cstdint>
#include <functional>
#include <vector>

#include "geom/solid_point.h"

namespace mxt {

class TMXTElementDrawObj;

// Snap kinds; the enabled kinds are a 16-bit set with bit k for kind k.
enum TMXTSnapKind : std::uint8_t {
  kSnapMidPt = 0,
  kSnapCenterPt = 1,
  kSnapVerticalPt = 2,
  kSnapFaceVertexPt = 3,
  kSnapLineVertexPt = 4,
  kSnapEndPt = 5,
  kSnapEdgeMidPt = 6,
  kSnapIntersection = 7,
  kSnapFaceVertexPt2 = 8,
};
using TMXTSnapKinds = std::uint16_t;

struct TMXTSnapPoint {
  geom::THVNPoint3d Point;
  std::uint8_t Kind = 0;
  bool Highlighted = false;
};
using TMXTSnapEDOPointDynArray = std::vector<TMXTSnapPoint>;

// Colours of the markers (red in the low byte).
inline constexpr std::uint32_t kSnapMarkerYellow = 0x00FFFF;
inline constexpr std::uint32_t kSnapMarkerRed = 0x0000FF;

// An optional shift of a found snap point; true when it applies.
using TMXTSnapAdjustHandler = std::function<bool(double& dx, double& dy)>;
using TMXTSnapHighlightHandler = std::function<void(const TMXTSnapPoint& point)>;

class IMXTSnapEDOPointProvider {
 public:
  virtual ~IMXTSnapEDOPointProvider() = default;

  virtual geom::THVNPoint3d GetBasePoint() const = 0;
  virtual const TMXTSnapEDOPointDynArray& GetPoints() const = 0;
  virtual const TMXTSnapEDOPointDynArray& GetCursorFeet() const = 0;
  virtual const TMXTSnapEDOPointDynArray& GetIntersections() const = 0;
  virtual TMXTSnapKinds GetSnapKinds() const = 0;
  virtual bool IsEnabled() const = 0;
  virtual bool IsExplicitEnabled() const = 0;
  virtual int GetHighlightRange() const = 0;
  virtual std::uint32_t GetMarkerColor() const = 0;
  virtual bool GetIntersectEnabled() const = 0;
  virtual bool GetUserFlag() const = 0;
  virtual void SetUserFlag(bool value) = 0;
  virtual void SetHighlightRange(int value) = 0;
  virtual void SetSnapKinds(TMXTSnapKinds value) = 0;
  virtual void SetBasePoint(const geom::THVNPoint3d& pt) = 0;
  virtual void SetEnabled(bool value) = 0;
  virtual void SetExplicitEnabled(bool value) = 0;
  virtual void SetOnAdjust(TMXTSnapAdjustHandler handler) = 0;
  virtual void SetIntersectEnabled(bool value) = 0;
  // Rebuilds the points from the elements near the cursor.
  virtual void UpdateCandidates(const std::vector<TMXTElementDrawObj*>& list,
                                const geom::THVNPoint3d& cursor) = 0;
  virtual void SetCandidates(const std::vector<TMXTElementDrawObj*>& list) = 0;
  virtual void AddCandidate(TMXTElementDrawObj* edo) = 0;
  // The snap point of the cursor within pickDistance (plan); false leaves the outputs as they
  // were. n and m are cleared whenever a point is found.
  virtual bool FindSnapPoint(const geom::THVNPoint3d& cursor, geom::THVNPoint3d& snapPt,
                             double pickDistance, geom::THVNPoint3d& adjustedPt, int& n,
                             std::int64_t& m) = 0;
  virtual void Clear(bool resetBase, bool resetKinds) = 0;
  virtual void RefreshCandidates() = 0;
};

}  // namespace mxt
