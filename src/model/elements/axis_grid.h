#pragma once

// Axis grids: the named reference lines a building is laid out on, independent of any
// element. Three kinds: orthogonal (0) and diagonal (2) grids hold four side lists (top bay
// 0, bottom bay 1, left depth 2, right depth 3); arc grids (1) hold radial axes (side 1,
// spacings are angles) and circular axes (side 2, spacings are radial distances).
//
// Lengths are millimetres. The grid's Angle and a diagonal grid's IncludedAngle are degrees;
// an arc grid keeps its bay spacings in radians (texts and records give them in degrees).
//
// Every change (adding or respacing an axis, Angle, InsertPoint and the kind's own values)
// rebuilds the grid unless an update bracket is open; the outermost EndUpdate rebuilds once.
// A rebuild lays out every axis curve (turned by Angle about InsertPoint) and its label
// leader. The leaders of the orthogonal and arc kinds are computed in grid coordinates, not
// turned by Angle: callers use only their lengths and, for arc and diagonal grids, the end
// points in the extents; the diagonal kind derives its leaders from the turned axis.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/exception.h"
#include "geom/curve.h"
#include "geom/vector2d.h"

namespace mxt {

inline constexpr char kMsgArcGridSide[] = "弧形轴网不能定义该类型轴线!";

class EMXTAxisGridError : public base::Exception {
 public:
  using Exception::Exception;
};

// Side kinds.
namespace axs {
inline constexpr int TopBay = 0;
inline constexpr int BottomBay = 1;
inline constexpr int LeftDepth = 2;
inline constexpr int RightDepth = 3;
}  // namespace axs

// Grid kinds.
namespace agk {
inline constexpr int Ortho = 0;
inline constexpr int Arc = 1;
inline constexpr int Diagonal = 2;
}  // namespace agk

class TMXTCustomAxisGrid;
class TMXTAxisList;

// The label leader of one axis.
class TMXTAxisDimLine {
 public:
  TMXTAxisDimLine() : FCurve(std::make_unique<geom::THVNLine2d>()) {}
  const geom::THVNCustomLine2d& GetCurve() const { return *FCurve; }
  void SetPoints(const geom::THVNVector2d& from, const geom::THVNVector2d& to) {
    FCurve->SetExactVertex(from, to);
  }
  const std::string& GetText() const { return FText; }
  void SetText(std::string text) { FText = std::move(text); }

 private:
  std::unique_ptr<geom::THVNCustomLine2d> FCurve;
  std::string FText;
};

class TMXTAxis {
 public:
  explicit TMXTAxis(std::uint8_t sideKind) : FSideKind(sideKind) {}
  virtual ~TMXTAxis() = default;
  TMXTAxis(const TMXTAxis&) = delete;
  TMXTAxis& operator=(const TMXTAxis&) = delete;

  // Lays the axis out at position p of its list; ownTotal and otherTotal are the totals of
  // its own and the crossing direction, radius the arc grid's start radius.
  virtual void Layout(double p, double ownTotal, double otherTotal, double radius);

  // The curve, made on first use by the owner grid for the list's side.
  geom::THVNCustomLine2d& GetLine();
  const geom::THVNCustomLine2d* GetLineIfAny() const { return FCurve.get(); }
  const TMXTAxisDimLine& GetDimLine() const { return FDimLine; }
  // The sum of the list's spacings from its first axis through this one; 0 outside a list.
  double GetPosition() const;
  double GetSpacing() const { return FSpacing; }
  // Degrees for the radial axes of an arc grid; triggers a rebuild.
  void SetSpacing(double spacing);
  void SetRawSpacing(double spacing) { FSpacing = spacing; }
  double GetDisplaySpacing() const;
  int GetLevel() const { return FLevel; }
  void SetLevel(int level) { FLevel = static_cast<std::uint8_t>(level); }
  const std::string& GetName() const { return FName; }
  void SetName(std::string name) { FName = std::move(name); }
  int GetGridKind() const;
  std::int32_t GetID() const { return FID; }
  void SetID(std::int32_t id) { FID = id; }
  int GetSideKind() const { return FSideKind; }
  TMXTAxisList* GetOwnerList() const { return FOwnerList; }
  void SetOwnerList(TMXTAxisList* list) { FOwnerList = list; }
  bool GetSharesOppositePosition() const { return FSharesOpposite; }
  void SetSharesOppositePosition(bool value) { FSharesOpposite = value; }

 protected:
  TMXTCustomAxisGrid* Grid() const;
  // Stores the end points turned about the grid's insertion point by its angle.
  void SetLine(const geom::THVNVector2d& from, const geom::THVNVector2d& to);

 private:
  std::int32_t FID = 0;
  TMXTAxisList* FOwnerList = nullptr;
  std::uint8_t FSideKind;
  bool FSharesOpposite = false;
  std::unique_ptr<geom::THVNCustomLine2d> FCurve;
  TMXTAxisDimLine FDimLine;
  double FSpacing = 0;
  std::uint8_t FLevel = 1;
  std::string FName;
};

class TMXTTopBayAxis : public TMXTAxis {
 public:
  TMXTTopBayAxis() : TMXTAxis(axs::TopBay) {}
};
class TMXTBottomBayAxis : public TMXTAxis {
 public:
  TMXTBottomBayAxis() : TMXTAxis(axs::BottomBay) {}
};
class TMXTLeftDepthAxis : public TMXTAxis {
 public:
  TMXTLeftDepthAxis() : TMXTAxis(axs::LeftDepth) {}
};
class TMXTRightDepthAxis : public TMXTAxis {
 public:
  TMXTRightDepthAxis() : TMXTAxis(axs::RightDepth) {}
};

// The axes of one side; owns them.
class TMXTAxisList {
 public:
  TMXTAxisList(std::uint8_t sideKind, TMXTCustomAxisGrid* grid)
      : FSideKind(sideKind), FGrid(grid) {}
  TMXTAxisList(const TMXTAxisList&) = delete;
  TMXTAxisList& operator=(const TMXTAxisList&) = delete;

  int GetSideKind() const { return FSideKind; }
  TMXTCustomAxisGrid* GetGrid() const { return FGrid; }
  // The index, or -1 for an axis of another side (which is then dropped).
  int Add(std::unique_ptr<TMXTAxis> axis);
  int AddAxis(std::int32_t id, const std::string& name, double spacing, int level);
  void InsertAxis(std::int32_t id, const std::string& name, double spacing, int level, int index,
                  bool renumber);
  // Raises EMXTAxisGridError for an index out of range.
  TMXTAxis& GetItem(int index) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  int IndexOf(const TMXTAxis* axis) const;
  double TotalSpacing() const;
  int MaxLevel() const;
  double GetMaxDimLineLength() const;
  std::unique_ptr<TMXTAxis> CreateAxis() const;
  void Clear() { FItems.clear(); }

 private:
  std::unique_ptr<TMXTAxis> Prepared(std::int32_t id, const std::string& name, double spacing,
                                     int level) const;

  std::uint8_t FSideKind;
  TMXTCustomAxisGrid* FGrid;
  std::vector<std::unique_ptr<TMXTAxis>> FItems;
};

class TMXTCustomAxisGrid {
 public:
  explicit TMXTCustomAxisGrid(std::uint8_t kind) : FKind(kind) {}
  virtual ~TMXTCustomAxisGrid() = default;
  TMXTCustomAxisGrid(const TMXTCustomAxisGrid&) = delete;
  TMXTCustomAxisGrid& operator=(const TMXTCustomAxisGrid&) = delete;

  // ---- virtual operations, in slot order ----
  // nil for a side the kind has no list for (an arc grid raises instead).
  virtual TMXTAxisList* GetAxisList(int side) const = 0;
  virtual void Rebuild() = 0;
  virtual void Assign(const TMXTCustomAxisGrid& /*source*/) {}
  virtual bool HasDimensionLines() const { return true; }
  virtual void Nothing() {}
  // Grid coordinates; an empty box for a grid without axes.
  virtual geom::THVNBox2d GetExtents() const = 0;
  virtual void Renumber() = 0;
  virtual std::unique_ptr<geom::THVNCustomLine2d> CreateAxisCurve(int side) const;
  virtual TMXTAxis* FindOppositeAxis(const TMXTAxis& axis) const = 0;
  virtual int GetAxisCount() const = 0;

  // ---- the rest ----
  int GetKind() const { return FKind; }
  // The sides this kind holds lists for, in order.
  std::vector<int> GetSides() const;
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  bool IsUpdating() const { return FUpdateCount > 0; }
  void Changed();
  void AddAxisToSide(std::int32_t id, int side, const std::string& name, int level, double spacing);
  double GetAngle() const { return FAngle; }
  void SetAngle(double degrees);
  const geom::THVNVector2d& GetInsertPoint() const { return FInsertPoint; }
  void SetInsertPoint(const geom::THVNVector2d& point);
  double GetDimOffset(int level) const;
  double GetLevelOffset(int level) const;
  double GetDimBase() const { return FDimBase; }
  const std::string& GetName() const { return FName; }
  void SetName(std::string name) { FName = std::move(name); }
  std::int32_t GetElementID() const { return FElementID; }
  void SetElementID(std::int32_t id) { FElementID = id; }
  bool GetAutoFirstAxis() const { return FAutoFirstAxis; }
  void SetAutoFirstAxis(bool value) { FAutoFirstAxis = value; }
  void SetOnChange(std::function<void(TMXTCustomAxisGrid&)> event) { FOnChange = std::move(event); }

  // Arc and diagonal values; the base answers defaults.
  virtual double GetStartRadius() const { return 0; }
  virtual bool GetClockWise() const { return false; }
  virtual double GetIncludedAngle() const { return 0; }

 protected:
  void SetDimensionLevels(int levels, double extent);
  static void LayoutList(TMXTAxisList* list, double ownTotal, double otherTotal, double radius);
  static void CopyList(const TMXTAxisList* from, TMXTAxisList* to);

 private:
  double FAngle = 0;
  int FUpdateCount = 0;
  std::uint8_t FKind;
  std::vector<double> FDimOffsets;
  std::string FName;
  std::int32_t FElementID = 0;
  bool FAutoFirstAxis = true;
  geom::THVNVector2d FInsertPoint;
  std::function<void(TMXTCustomAxisGrid&)> FOnChange;
  double FDimBase = 0;
};

// Orthogonal and diagonal grids: four side lists.
class TMXTFourSideAxisGrid : public TMXTCustomAxisGrid {
 public:
  explicit TMXTFourSideAxisGrid(std::uint8_t kind);
  TMXTAxisList* GetAxisList(int side) const override;
  void Rebuild() override;
  void Assign(const TMXTCustomAxisGrid& source) override;
  bool HasDimensionLines() const override;
  TMXTAxis* FindOppositeAxis(const TMXTAxis& axis) const override;
  int GetAxisCount() const override;

 protected:
  double Width() const;
  double Height() const;

 private:
  std::unique_ptr<TMXTAxisList> FLists[4];
};

class TMXTOrthoAxisGrid : public TMXTFourSideAxisGrid {
 public:
  TMXTOrthoAxisGrid() : TMXTFourSideAxisGrid(agk::Ortho) {}
  geom::THVNBox2d GetExtents() const override;
  void Renumber() override;
};

class TMXTDiagonalAxisGrid : public TMXTFourSideAxisGrid {
 public:
  TMXTDiagonalAxisGrid() : TMXTFourSideAxisGrid(agk::Diagonal) {}
  geom::THVNBox2d GetExtents() const override;
  // Diagonal grids keep their names.
  void Renumber() override {}
  double GetIncludedAngle() const override { return FIncludedAngle; }
  void SetIncludedAngle(double degrees);

 private:
  double FIncludedAngle = 0;
};

class TMXTArcAxisGrid : public TMXTCustomAxisGrid {
 public:
  TMXTArcAxisGrid();
  // Sides 1 and 2; any other raises EMXTAxisGridError.
  TMXTAxisList* GetAxisList(int side) const override;
  void Rebuild() override;
  void Assign(const TMXTCustomAxisGrid& source) override;
  bool HasDimensionLines() const override;
  geom::THVNBox2d GetExtents() const override;
  void Renumber() override;
  std::unique_ptr<geom::THVNCustomLine2d> CreateAxisCurve(int side) const override;
  TMXTAxis* FindOppositeAxis(const TMXTAxis&) const override { return nullptr; }
  int GetAxisCount() const override;

  double GetStartRadius() const override { return FStartRadius; }
  void SetStartRadius(double radius);
  bool GetClockWise() const override { return FClockWise; }
  void SetClockWise(bool value);

 private:
  double FStartRadius = 0;
  bool FClockWise = false;
  std::unique_ptr<TMXTAxisList> FBays;    // side 1, radial
  std::unique_ptr<TMXTAxisList> FDepths;  // side 2, circular
};

// Automatic axis labels (its text operations are in axis_grid_texts.h).
namespace TMXTAxisNumBuilder {
// Style 1: index + 1 in decimal; any other style: letters, the index in base 26 with the
// digits A to Z (25 gives Z, 26 gives BA). No letter is skipped.
std::string AxisLabel(int style, int index);
void NumberList(TMXTAxisList& list, int style);
// Both lists numbered together by position; the second list's axes that share a position
// with one of the first are marked.
void NumberPair(TMXTAxisList& first, TMXTAxisList& second, int style);
}  // namespace TMXTAxisNumBuilder

}  // namespace mxt
