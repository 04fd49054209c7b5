#pragma once

// Rooms: plan regions of one floor enclosed by walls. A room finds the smallest closed
// region that the walls, insulating walls and parapets of its floor form around it, records
// on each outline edge the elements that bound it, knows the height range its walls give and
// the slab or room above that limits it, and works out geometrically which finishes belong
// to it (none of them stores its room).
//
// Hung elements (rooms and hung ceilings) are 10 mm plates lying at their base elevation.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "model/core/box3d.h"
#include "model/core/edo_validation.h"
#include "model/core/element_types.h"
#include "model/elements/custom_model_element.h"

namespace mxt {

class IMXTEDOBoxTreeService;
class TMXTFaceShape;

inline constexpr char kMsgRoomAboveWalls[] = "%s不能超出围成其封闭区域的墙体高度范围";
inline constexpr char kMsgRoomNotClosed[] = "房间没有找到封闭区域";
// A plane Boolean on the room's region failed: what depends on it is not decided.
inline constexpr char kMsgRoomRegionFailed[] = "房间区域的平面运算失败，结果未计入";

class TMXTHungBaseEDO : public TMXTCustomModelEdo {
 public:
  virtual double GetHeightAboveBase() const { return 0; }
  virtual double GetBaseElev() const = 0;
  void RegisterCalcProps() override;
  // The outline as a plate 10 thick, hanging below the top; empty for an invalid outline.
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;

  double GetCalcBottomElev() const { return GetBaseElev() + GetHeightAboveBase(); }
  double GetCalcTopElev() const { return GetCalcBottomElev() + 10; }
  double GetCalcThickness() const { return 10; }
};

class TMXTRoomEDO : public TMXTHungBaseEDO, public IMXTOwnParentCheck, public IMXTOwnGeometryCheck {
 public:
  static constexpr std::int32_t kTypeID = 32;

  void Create(TMXTElementDrawObj* parent, std::unique_ptr<TMXTShape> shape,
              std::shared_ptr<IPropValues> propValues) override;
  void LoadProps(IPropValues* propValues) override;
  // Switched to another room definition in editing: the new definition's finishes are placed.
  void SetElementRecord(std::shared_ptr<zeb::IZEBRecord> record) override;
  // A new outline splits the wall finishes around the room at its edges again (quiet
  // outline changes, such as a rebuilt region, split nothing).
  void Changed(TMXTUpdateAbleObject* sender, const void* info) override;
  double GetBaseElev() const override { return FBottomElev; }
  double GetBottomElev() const { return FBottomElev; }
  // The bottom must not lie above the walls around the room; a room no walls close names
  // that instead.
  bool CheckOwnParent(TMXTCheckEDOErrList* errors) override;
  bool CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                      std::string& message) const override;
  // A wall higher than the room that cuts it into parts (fault 7, the wall as offender).
  TMXTEDOErrorSet FindOwnOverlapping(const TMXTEDOCheckContext& context,
                                     TMXTElementDrawObj*& other) override;
  TMXTEDOErrorSet FindCrossingWalls(TMXTElementDrawObj*& other);

  // Every outline edge without an attribute gets an empty id list.
  void RebuildFaceShape();

  // ---- heights ----
  // The plan box of the room from the room's bottom up to the highest (useMaxTop) or lowest
  // top of its bounding elements; without any, the top stays -1e7 (or 1.7e308).
  TMXTBox3d GetWallHeightBox(bool& found, bool useMaxTop);
  // The top of the lowest slab above (its underside more than 10 above the room's bottom),
  // else the bottom of the lowest room above, else the box's top.
  double GetTopLimit(bool& noSlabOrRoomAbove, const TMXTBox3d& box);
  TMXTBox3d GetHeightInfo();
  // Whether any edge records a bounding element.
  bool HasBoundary() const;

  // ---- region and boundary ----
  // Finds the region around the room among the walls of its floor and records on each
  // outline edge the elements along it. storeShape: the region also becomes the outline
  // (in memory; saving is the caller's). True when a region was found and some edge got
  // an element.
  bool RebuildRegionFromWalls(bool storeShape);
  // The recorded elements, in edge order; with includeOverlapping also the walls that
  // overlap the room by 300 mm² or more without being recorded.
  std::vector<TMXTElementDrawObj*> GetBoundaryElements(bool includeOverlapping);
  // Whether the recorded elements still close exactly the room's outline (an id that no
  // longer loads answers false).
  bool IsRegionClosed();
  // The polygon moved edge by edge onto the centre lines of the widest element recorded on
  // each edge (200 for an edge without one); inward when not outward. The polygon itself
  // when the offset fails.
  geom::THVNPolygon2d OffsetOutlineToWalls(const geom::THVNPolygon2d& polygon, bool outward) const;
  void SetBoundaryCaching(bool on);
  bool GetBoundaryCaching() const { return FBoundaryCaching; }
  void ResetEdgeInfos();
  // Whether the element's axis has no length inside the room.
  bool IsAxisOutside(const TMXTElementDrawObj& edo) const;
  std::vector<std::int32_t> GetEdgeIds(int edge) const;
  // Where the finishes of one bounding wall run: along the room edges it bounds when its
  // axis lies outside the room (axisOutside), else along its faces within the room.
  std::vector<std::unique_ptr<geom::THVNCustomLine2d>> GetFinishSegments(TMXTElementDrawObj& wall,
                                                                         bool axisOutside);

  // ---- finishes ----
  // Floor finishes, room backfill, hung ceiling, wall finishes of the bounding walls,
  // finishes of the columns standing free in the room and ceilings of the slabs above.
  // Boundary caching is on for the call.
  void CollectFinishes(std::vector<TMXTElementDrawObj*>& list);
  // The same groups for the types in the set (255: every finish type), heights unbounded.
  void GetFinishesOfTypes(std::vector<TMXTElementDrawObj*>& list, TMXTElementTypeSet types);

  std::vector<TMXTElementDrawObj*> GetFloorFinishes(double minZ, double maxZ);
  TMXTElementDrawObj* FindHungCeiling(double minZ, double maxZ);
  TMXTElementDrawObj* FindRoomBackfill();
  std::vector<TMXTElementDrawObj*> GetIsolatedColumns();
  // topLimit -1e6: the room's own top limit.
  std::vector<TMXTElementDrawObj*> GetCeilingHostSlabs(double topLimit);
  static bool FinishOnLeftSide(const TMXTElementDrawObj& finish, const TMXTElementDrawObj& wall);

 private:
  // Lists kMsgRoomRegionFailed with the model's check errors.
  void ReportRegionFailure() const;
  TMXTFaceShape* Face() const;
  const geom::THVNMultiPolygon2d* RoomOutline() const;
  std::vector<TMXTElementDrawObj*> QueryBox(const TMXTBox3d& box, bool raw,
                                            const TMXTElementTypeSet& types) const;
  // The elements of the types on the room's floor (not parts of parametric elements) whose
  // boxes meet the room's plan box between the heights.
  std::vector<TMXTElementDrawObj*> FloorEDOsOverRoom(double minZ, double maxZ, bool raw,
                                                     const TMXTElementTypeSet& types);
  TMXTElementDrawObj* LoadEDO(std::int32_t id) const;
  IMXTEDOBoxTreeService* BoxTree() const;
  // The connected elements of the element's kind (walls, insulating walls and parapets as
  // one kind).
  std::vector<TMXTElementDrawObj*> RelatedOf(TMXTElementDrawObj& edo) const;
  bool AssignEdgeElements(const geom::THVNMultiPolygon2d& region,
                          const std::vector<std::vector<std::int32_t>>& edgeIds);
  // Finds the region around the room among the elements; nil when none holds it.
  std::unique_ptr<geom::THVNMultiPolygon2d> SearchRegion(
      const std::vector<TMXTElementDrawObj*>& elements,
      std::vector<std::vector<std::int32_t>>& edgeIds) const;
  std::vector<double> EdgeWidths() const;
  bool IsExtraBoundaryCandidate(const TMXTElementDrawObj& edo) const;
  std::vector<TMXTElementDrawObj*> GetBoundaryWithRelated();
  bool MatchesRoomArea(const geom::THVNPolygon2d& polygon) const;
  bool MatchesCeiling(const TMXTElementDrawObj& ceiling) const;
  // forTypes: the test of GetFinishesOfTypes (edge along the wall's outline).
  void AddWallFinishes(TMXTElementDrawObj& wall, const TMXTBox3d& heightBox, double topLimit,
                       const TMXTElementTypeSet& types, bool forTypes,
                       std::vector<TMXTElementDrawObj*>& list) const;
  TMXTBox3d CachedWallHeightBox();
  std::string AboveWallsMessage() const;

  double FBottomElev = 0;
  bool FBoundaryCaching = false;
  std::optional<std::vector<TMXTElementDrawObj*>> FCachedBoundary;
  bool FHeightBoxCached = false;
  TMXTBox3d FCachedHeightBox{};
};

namespace MXTRoomElements {
// The room class for type 32 (before the generic stand-ins), and its preparation when a
// model loads.
void RegisterRoomClasses();
// A loaded room that fails its check or records no bounding element finds its region
// among the walls again and takes it as its outline, in memory only: loading never writes
// the model (a takeoff model opened for comparison is read, never changed). Its boundary
// caching is as before afterwards, also when the search fails.
void PrepareLoadedRoom(TMXTElementDrawObj& edo);
// Shows or hides a piece a split made, as the views' display choices say; the display
// operator installs it at start-up. Until then (or after nil) nothing happens.
using TUpdateEDOVisible = std::function<void(TMXTElementDrawObj* edo)>;
void SetUpdateEDOVisibleHook(TUpdateEDOVisible hook);
void UpdateEDOVisible(TMXTElementDrawObj* edo);
// The rooms an element bounds, gathered by the room operator in the modes it is asked for
// (walls ask 0, 1 after a change and 1, 0 before their deletion; columns 0, 1). Until the
// room operator installs its collector, none.
using TRoomCollector = std::function<void(TMXTElementDrawObj* edo, std::vector<TMXTRoomEDO*>& rooms,
                                          int mode1, int mode2)>;
void SetRoomCollector(TRoomCollector collector);
// The collector the start-up installs: the rooms one of whose edges names the element,
// each once. With allRooms the rooms of the element's table whose outline is not apart from
// the element's; otherwise those the box tree finds in the element's plan box (its own box
// with useOwnBox) or in the box it had before its last change, over every height.
void CollectRoomsNamingEDO(TMXTElementDrawObj* edo, std::vector<TMXTRoomEDO*>& rooms, int allRooms,
                           int useOwnBox);
// The same over the rooms of the given ElementDrawObj table (nil: the element's own).
void CollectRoomsNamingEDOInTable(TMXTElementDrawObj* edo, zeb::IZEBTable* table,
                                  std::vector<TMXTRoomEDO*>& rooms, bool allRooms, bool useOwnBox);
void CollectRoomsOfEDO(TMXTElementDrawObj* edo, std::vector<TMXTRoomEDO*>& rooms, int mode1,
                       int mode2);
// Splits the wall face finishes, dados and skirtings along the room's bounding walls where
// they cross its outline, marks the new pieces to be split by room again, and answers
// them. The wall finishes' package installs it; without one nothing is split.
using TWallFinishBreaker = std::function<std::vector<TMXTElementDrawObj*>(TMXTRoomEDO& room)>;
void SetWallFinishBreaker(TWallFinishBreaker breaker);
// Places the finishes a room's definition lists (floor finish, ceilings, wall finishes,
// column finishes) when a room is switched to another definition; the attached-element list
// installs it. The number placed; without a placer nothing is placed. errors nil: the
// messages go to the model's check errors.
using TRoomFinishPlacer = std::function<int(TMXTRoomEDO& room, TMXTCheckEDOErrList* errors)>;
void SetRoomFinishPlacer(TRoomFinishPlacer placer);
int PlaceRoomFinishes(TMXTRoomEDO& room, TMXTCheckEDOErrList* errors);
}  // namespace MXTRoomElements

}  // namespace mxt
