#pragma once

// Wall face finishes (type 36), dados (37) and skirtings (38): thin line elements laid along
// one side of a wall, an insulating wall or (dados and skirtings) a column edge. Their width,
// axis offset and elevations, their bodies, their checks against the host, and the split of
// a finish at the room boundaries it crosses, so that quantities come out per room.

#include <cstdint>
#include <memory>
#include <vector>

#include "geom/curve.h"
#include "model/core/edo_validation.h"
#include "model/elements/element_bases.h"

namespace mxt {

class TMXTRoomEDO;

inline constexpr char kMsgFinishOffHost[] = "标高不能脱离父图元范围";
// Codes of the finishes' validity check.
inline constexpr int kErrFinishOffHostHeight = 1;
inline constexpr int kErrFinishOnVirtualWall = 32;
inline constexpr int kErrFinishBodyHeight = 33;

class TMXTWallFinishBaseEDO : public TMXTWallAssociateLineEDO {
 public:
  // Start and end tops and bottoms (mm) of the finish's band.
  virtual void GetElevs(double& startTop, double& startBottom, double& endTop,
                        double& endBottom) const = 0;

  void Create(TMXTElementDrawObj* parent, std::unique_ptr<TMXTShape> shape,
              std::shared_ptr<IPropValues> propValues) override;
  // A new shape splits the finish at the room boundaries it crosses (when AutoBreakByRoom
  // is set, the model is open for change and the finish is no member of a composite).
  void Changed(TMXTUpdateAbleObject* sender, const void* info) override;
  bool IsSelectable() const override { return false; }
  void RegisterCalcProps() final;
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  void CacheProps(IPropValues* propValues) override;
  // A new elevation must keep the finish within its host's height at both ends.
  bool CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                      std::string& message) const override;
  // After the line checks: 32 on a virtual wall, 1 when the finish leaves the host's height.
  TMXTEDOErrorSet CheckOwnValidity(TMXTElementDrawObj*& other) override;
  // Rooms and room finishes (types 32 to 34, 36 to 39) of another floor are no related
  // elements of a finish.
  bool ExcludesRelatedEDO(const TMXTElementDrawObj& other) const override;

  // max(Thickness, 50).
  double GetWidth() const { return std::max<double>(FThickness, 50); }
  // The distance from the axis to the left edge, by the host and the side; kept.
  double GetAxisOffset() const;
  std::int32_t GetThickness() const { return FThickness; }
  // The host's tops and bottoms at the finish's ends (a column's own top and bottom); false
  // without host or host line.
  bool GetHostElevs(double& startTop, double& startBottom, double& endTop, double& endBottom) const;
  bool GetAutoBreakByRoom() const { return FAutoBreakByRoom; }
  void SetAutoBreakByRoom(bool value) { FAutoBreakByRoom = value; }

  double GetStartTop() const { return Elev(0); }
  double GetStartBottom() const { return Elev(1); }
  double GetEndTop() const { return Elev(2); }
  double GetEndBottom() const { return Elev(3); }

 protected:
  // The subclass's own computed attributes, inside the registration bracket.
  virtual void RegisterOwnCalcProps(IPropValues& values);

 private:
  double Elev(int which) const;

  std::int32_t FThickness = 0;
  mutable double FAxisOffsetValue = 0;
  bool FAutoBreakByRoom = true;
};

class TMXTWallFaceFinishEDO : public TMXTWallFinishBaseEDO, public IMXTOwnRelation {
 public:
  static constexpr std::int32_t kTypeID = 36;
  // On a Type-253 wall with virtual walls running parallel over it: a plate 5 thick whose
  // top lies 60 above the highest of them; else the inherited one.
  std::unique_ptr<geom::THVNPolyhedron3d> BuildAuxBody() override;
  // Unrelated to a finish whose host is a virtual wall while its own is a Type-253 wall (or
  // the other way round); else the common relation.
  bool GetOwnRelation(TMXTElementDrawObj& other) override;
  void LoadProps(IPropValues* propValues) override;
  // On a virtual wall: less the wall face finishes of the non-concrete Type-253 walls it
  // overlaps (nil when that subtraction fails).
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  bool CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                      std::string& message) const override;
  // 33 when its own four elevations give no height.
  TMXTEDOErrorSet CheckOwnValidity(TMXTElementDrawObj*& other) override;
  void GetElevs(double& startTop, double& startBottom, double& endTop,
                double& endBottom) const override;

 private:
  double FStartTop = 0, FStartBottom = 0, FEndTop = 0, FEndBottom = 0;
};

// A band Height high above its bottom line, measured square to a sloping bottom.
class TMXTSkirtEDO : public TMXTWallFinishBaseEDO {
 public:
  static constexpr std::int32_t kTypeID = 38;
  void LoadProps(IPropValues* propValues) override;
  void CacheProps(IPropValues* propValues) override;
  void GetElevs(double& startTop, double& startBottom, double& endTop,
                double& endBottom) const override;
  std::int32_t GetHeight() const { return FHeight; }

 private:
  std::int32_t FHeight = 0;
  double FStartTop = 0, FStartBottom = 0, FEndTop = 0, FEndBottom = 0;
};

class TMXTDadoEDO : public TMXTSkirtEDO, public IMXTOwnRelation {
 public:
  static constexpr std::int32_t kTypeID = 37;
  // As a wall face finish's, with its top 30 above the virtual walls.
  std::unique_ptr<geom::THVNPolyhedron3d> BuildAuxBody() override;
  bool GetOwnRelation(TMXTElementDrawObj& other) override;
  // As a wall face finish's, against dados.
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
};

// Breaks wall face finishes, dados and skirtings at the room boundaries they cross.
class TMXTBreakWallFinishByRoomOperator {
 public:
  // Splits one finish at the outlines of the rooms that record its wall on an edge; the new
  // pieces go to pieces (the finish keeps the last stretch). True when it was split.
  static bool BreakWallFinish(TMXTWallFinishBaseEDO& finish,
                              std::vector<TMXTElementDrawObj*>& pieces);
  // Splits the finishes (flag set) on the room's side of every wall the room records; all
  // resulting pieces, the finishes themselves included, go to pieces. True when some
  // recorded element was processed.
  static bool BreakRoomWallFinishes(TMXTRoomEDO* room, std::vector<TMXTElementDrawObj*>& pieces);
  // Where the finish's axis crosses the outlines of the rooms along its wall, its own ends
  // left out.
  static std::vector<geom::THVNVector2d> CrossingPoints(TMXTWallFinishBaseEDO& finish);
  // Splits the finish's line at the points: the finish keeps the last stretch and new
  // elements of its element take the others (in order, into pieces). True with points.
  static bool SplitAtPoints(TMXTWallFinishBaseEDO& finish,
                            const std::vector<geom::THVNVector2d>& points,
                            std::vector<TMXTElementDrawObj*>& pieces);
};

namespace MXTWallFinishElements {
// Types 36 to 38, and the rooms' wall-finish breaker.
void RegisterWallFinishClasses();
}  // namespace MXTWallFinishElements

}  // namespace mxt
