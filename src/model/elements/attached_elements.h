#pragma once

// Pieces of the attached-element list that places a room definition's finishes: the
// outlines of the ceilings hung under each slab over the room, and the thinning of the
// shared error list after rejected finishes, which touches only the list's own messages.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "geom/polygon.h"
#include "model/core/element_types.h"

namespace zeb {
class IZEBRecord;
}

namespace mxt {

class IMXTDisplayStyleService;
class IMXTSceneContext;
class TMXTCheckEDOErrList;
class TMXTEDOContainer;
class TMXTElementDrawObj;
class TMXTRoomEDO;
class TMXTShape;
class TMXTUpdateAbleObject;

namespace MXTAttachedEDOs {

inline constexpr char kMsgCeilingNeedsSlab[] = "天棚必须布置到板上";
inline constexpr char kMsgFinishOnVirtualWall[] = "墙面墙裙装修不能布置在虚墙上";
inline constexpr char kMsgAttachedNoParent[] = "所依附的%s找不到父图元";
// The undo step of the finishes a room's definition places.
inline constexpr char kCaptionPlaceAttached[] = "布置房间装修";

// The ceiling outlines under one slab: the slab's overlap with the room when it covers more
// than 4 mm², cleaned of slivers (below 20), one outline per outer polygon with the holes
// that lie in it.
std::vector<geom::THVNMultiPolygon2d> CeilingOutlines(const geom::THVNMultiPolygon2d& slab,
                                                      const geom::THVNMultiPolygon2d& room);

// One ceiling outline and the slab it hangs under.
struct TCeilingPart {
  TMXTElementDrawObj* Slab = nullptr;
  geom::THVNMultiPolygon2d SlabOutline;
  geom::THVNMultiPolygon2d Outline;
};
// Whether the ceilings under two slabs lie in one plane.
using TSameUnderside = std::function<bool(TMXTElementDrawObj* a, TMXTElementDrawObj* b)>;
// Ceiling outlines that join (touch along an edge or overlap) and lie in one plane become one
// ceiling when their union is a single piece; it hangs under the slab it overlaps more.
std::vector<TCeilingPart> MergeCeilingParts(std::vector<TCeilingPart> parts,
                                            const TSameUnderside& sameUnderside);
// The undersides of two slabs lie in one plane (flat or sloped slabs only; a slab with itself).
bool SlabUndersidesCoincide(TMXTElementDrawObj* a, TMXTElementDrawObj* b);

// After a room finish was rejected: drops the last message when it is one of the list's own
// (at or after firstOwn) and does not name a virtual wall; overlap messages stay when the room
// has few edges (fewer than 50). Messages of other elements are never touched.
void ThinRejectedMessages(TMXTCheckEDOErrList& errors, int firstOwn, bool fewEdges);
// After the list's messages are flushed: drops its own overlap messages about skirtings.
void DropSkirtingOverlapMessages(TMXTCheckEDOErrList& errors, int firstOwn);

// Whether the layer setting of the container's current floor shows an element type; asked
// when attached elements are drawn by the layer setting. The display operator answers this;
// until it registers, every type shows. nil restores that.
using TLayerTypeVisible = std::function<bool(TMXTEDOContainer& container, int elementType)>;
void SetLayerTypeVisibleHook(TLayerTypeVisible hook);
bool IsLayerTypeVisible(TMXTEDOContainer& container, int elementType);

// Places the attached elements of the room's definition in one undo step (create, check,
// clear); messages go to errors, or to the model's check errors when errors is nil. The
// number of elements placed.
int PlaceRoomFinishes(TMXTRoomEDO& room, TMXTCheckEDOErrList* errors);
// Installs PlaceRoomFinishes as the rooms' placer (a room switched to another definition).
void InstallRoomFinishPlacer();

}  // namespace MXTAttachedEDOs

// The attached elements a host's definition lists (a room's floor finish, ceilings, wall face
// finishes, dados, skirtings, column finishes, backfill), made and fitted to the host when the
// list is made. They are new elements of the host's model until Check adds the accepted ones;
// the rest are deleted. The model must be open for change while the list works.
class TMXTAttachedEDOList {
 public:
  // filter: the attached types to place (holding 255: every type).
  TMXTAttachedEDOList(TMXTElementDrawObj& host, const TMXTElementTypeSet& filter,
                      TMXTEDOContainer& container);
  ~TMXTAttachedEDOList();
  TMXTAttachedEDOList(const TMXTAttachedEDOList&) = delete;
  TMXTAttachedEDOList& operator=(const TMXTAttachedEDOList&) = delete;

  // Validates the attached elements (room finishes along walls and columns are taken as they
  // are) and adds the accepted ones to the model; the messages gathered while building go to
  // errors after them. The number accepted.
  int Check(TMXTCheckEDOErrList& errors);
  // Adds the elements that have no scene object yet to the scene: shown, or with
  // useLayerSetting as the current floor's layer setting shows their type; an element whose
  // host has a scene object then shows as the host does.
  void Draw(IMXTSceneContext* scene, IMXTDisplayStyleService* styles, bool useLayerSetting);
  // Lets go of the host (its shape's change handler is restored); elements never checked are
  // freed.
  void Clear();
  // The attached elements stop following the host; the list itself.
  TMXTAttachedEDOList& Freeze();
  // Fits every attached element to the host again (while not frozen).
  void RefitAll();

  TMXTElementDrawObj* GetHost() const { return FHost; }
  const std::vector<TMXTElementDrawObj*>& GetFreeElements() const { return FFreeElements; }
  const std::vector<TMXTElementDrawObj*>& GetHostedElements() const { return FHostedElements; }
  const std::vector<std::string>& GetMessages() const { return FMessages; }

 private:
  void Build(const TMXTElementTypeSet& filter);
  void BuildForRoom(TMXTRoomEDO& room, int type, const std::shared_ptr<zeb::IZEBRecord>& definition,
                    const zeb::IZEBRecord& row, bool& placed);
  TMXTElementDrawObj* CreateAttached(const std::shared_ptr<zeb::IZEBRecord>& definition,
                                     const zeb::IZEBRecord& row, TMXTElementDrawObj* parent,
                                     std::unique_ptr<TMXTShape> shape);
  void RefitToHost(TMXTElementDrawObj& edo);
  bool Accept(TMXTElementDrawObj& edo, TMXTCheckEDOErrList& errors, int firstOwn);
  void Remove(TMXTElementDrawObj* edo);
  bool KeepIfInside(TMXTRoomEDO& room, TMXTElementDrawObj& piece);
  // The skirtings of one definition along one bounding element (each element gets them once
  // per definition); whether any piece was kept.
  bool PlaceSkirtingPieces(TMXTRoomEDO& room, TMXTElementDrawObj& edo,
                           const std::shared_ptr<zeb::IZEBRecord>& definition,
                           const zeb::IZEBRecord& row);
  void AddMessage(const std::string& message);

  void HookHost();
  void UnhookHost();

  TMXTEDOContainer& FContainer;
  TMXTElementDrawObj* FHost;
  // The host shape's change handler before the list hooked it, and whether it is hooked.
  std::function<void(TMXTUpdateAbleObject*)> FPreviousHandler;
  bool FHooked = false;
  std::vector<TMXTElementDrawObj*> FFreeElements;
  std::vector<TMXTElementDrawObj*> FHostedElements;
  std::vector<std::unique_ptr<TMXTAttachedEDOList>> FNestedLists;
  bool FChecked = false;
  std::vector<std::string> FMessages;
  bool FRefitEnabled = true;
  // The room's bottom and top limit while building.
  double FBottom = 0, FTop = 0;
  bool FNothingAbove = false;
  std::vector<TMXTElementDrawObj*> FBoundary;
  std::vector<TMXTElementDrawObj*> FSkirted;
};

// The front the editing operations use: the list of one host.
class TMXTAttachedEDODrawHelper {
 public:
  TMXTAttachedEDODrawHelper(TMXTElementDrawObj& host, const TMXTElementTypeSet& filter,
                            TMXTEDOContainer& container)
      : FList(host, filter, container) {}
  int Check(TMXTCheckEDOErrList& errors) { return FList.Check(errors); }
  void Draw(IMXTSceneContext* scene, IMXTDisplayStyleService* styles, bool useLayerSetting) {
    FList.Draw(scene, styles, useLayerSetting);
  }
  void Clear() { FList.Clear(); }
  TMXTAttachedEDOList& GetList() { return FList.Freeze(); }

 private:
  TMXTAttachedEDOList FList;
};

}  // namespace mxt
