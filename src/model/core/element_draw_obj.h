#pragma once

// The element draw object (EDO): one placed drawing object of a building element (a wall
// run, a door, a slab outline). Every element class derives from TMXTElementDrawObj. It
// binds together:
//   - its rows (ElementDrawObj, Element, <Code>_GEO, <Code>_MXT, PropData), reached through
//     its property values;
//   - its plan shape, which it owns;
//   - a cached 3D box, recomputed lazily;
//   - its object in the 3D scene, owned;
//   - a parent EDO (column EDOPID) and a composite parent (column CompositeEDOPID);
//   - the change protocol: every edit of the shape or of a property arrives as a call of
//     Changed, which reloads properties, marks the box, refreshes scene objects of this EDO
//     and of the EDOs that depend on it, and reports the change to the owner (its
//     container).
//
// Construction: every class is built in two steps, so that the steps reach the derived
// class's overrides: the C++ constructor leaves everything zero, and the virtual Create
// (parent, shape, property values) runs the construction (TMXTEDOClass::Create in
// edo_class_registry.h does both).
//
// Persisted state: the integer column OtherInfo of the ElementDrawObj row holds 1 for an
// invalid EDO (else 0) plus 256 times the layer taken as a signed byte, so layer 255 (none)
// stores -256, or -255 when invalid. Nothing is written into the rows while the model is
// loading.
//
// Containers own their EDOs; parent, composite parent and owner are plain pointers. EDOs
// are used on one thread at a time and take no locks.
//
// The virtual operations are declared in the order of the class's operation table; the
// comments name the slot. Slots whose base behaviour needs the element geometry, the
// 3D scene or the container (the shape stream reader, scene-object creation, 3D bodies,
// validation and relations, move/rotate/mirror/clone, offset outlines) are declared by the
// classes that bring that code.

#include <cstdint>
#include <memory>
#include <string>

#include "base/hash.h"
#include "geom/plane_codes.h"
#include "geom/polygon.h"
#include "model/core/box3d.h"
#include "model/core/element_types.h"
#include "model/core/prop_values_intf.h"
#include "model/core/shape_intf.h"
#include "model/core/update_able_object.h"

namespace base {
class TStream;
}

namespace zeb {
class IZEBField;
class IZEBRecord;
}  // namespace zeb

namespace mxt {

class TMXTElementDrawObj;
class TMXTModelEdoCacheData;
class TMXTCheckEDOErrList;

// Change kinds an EDO sends itself (the byte its change data points to).
namespace eck {
inline constexpr std::uint8_t FullRefresh = 0;
inline constexpr std::uint8_t SubAdded = 1;    // sent to the new parent
inline constexpr std::uint8_t SubRemoved = 2;  // sent to the old parent
inline constexpr std::uint8_t RefreshNoSubs = 3;
inline constexpr std::uint8_t ParentChanged = 4;
inline constexpr std::uint8_t Refresh = 5;
inline constexpr std::uint8_t SelfChanged = 6;  // what an EDO reports to its owner
// A stable pointer to a change-kind byte, for Changed's data argument.
const std::uint8_t* Kind(std::uint8_t kind);
}  // namespace eck

class IMXTDisplayStyle;

// What a display style tells the EDOs that use it: called with the style after every change,
// in the order the listeners were added.
class IMXTDisplayStyleObserver {
 public:
  virtual ~IMXTDisplayStyleObserver() = default;
  virtual void DisplayStyleChanged(IMXTDisplayStyle* style) = 0;
};

// The display style of an element in the 3D view: border, fill and solid colours (RGB with
// red in the low byte), a fill style code handed on uninterpreted and an opacity percentage
// (100 opaque). Each value may come from the element type's default style (IsDefaultX).
// The element's style (a proxy made by the view's style service) answers and edits them;
// the styles behind it (pooled own styles, default rows) only answer.
class IMXTDisplayStyle {
 public:
  virtual ~IMXTDisplayStyle() = default;
  virtual std::int32_t GetBorderColor() const = 0;
  virtual std::int32_t GetFillColor() const = 0;
  virtual std::int32_t GetFillStyle() const = 0;
  virtual bool IsDefaultBorderColor() const = 0;
  virtual bool IsDefaultFillColor() const = 0;
  virtual bool IsDefaultFillStyle() const = 0;
  virtual bool IsDefaultSolidColor() const = 0;
  virtual bool IsDefaultTransparent() const = 0;
  virtual std::int32_t GetSolidColor() const = 0;
  virtual std::uint8_t GetTransparent() const = 0;
  // -1: no own style (the element's DisplayStyleID stays empty).
  virtual std::int32_t GetDisplayStyleID() const = 0;
  // An edit bracket: the changes inside become one own style at EndUpdate.
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual void SetBorderColor(std::int32_t value) = 0;
  virtual void SetFillColor(std::int32_t value) = 0;
  virtual void SetFillStyle(std::int32_t value) = 0;
  virtual void SetDefaultBorderColor(bool value) = 0;
  virtual void SetDefaultFillColor(bool value) = 0;
  virtual void SetDefaultFillStyle(bool value) = 0;
  virtual void SetDefaultSolidColor(bool value) = 0;
  virtual void SetDefaultTransparent(bool value) = 0;
  virtual void SetSolidColor(std::int32_t value) = 0;
  virtual void SetTransparent(std::uint8_t value) = 0;
  // Listeners are not owned; one is added once.
  virtual void AddListener(IMXTDisplayStyleObserver* listener) = 0;
  virtual void RemoveListener(IMXTDisplayStyleObserver* listener) = 0;
  // Takes the five values of another style (a clone looks like its source).
  virtual void Assign(const IMXTDisplayStyle& source) = 0;
};

// An EDO's object in the 3D scene (made by the view).
class IMXTSceneObject {
 public:
  virtual ~IMXTSceneObject() = default;
  // A copy made for the view outside the scene graph: it rebuilds itself.
  virtual bool IsDetachedCopy() const = 0;
  virtual void Rebuild() = 0;
  // Tells the scene graph that the object's structure changed.
  virtual void StructureChanged() = 0;
  // Post-render objects repaint on request.
  virtual bool IsPostRender() const = 0;
  virtual void Repaint() = 0;
  // Objects that draw an element's body have a frame (outline) mode.
  virtual bool HasFrameMode() const = 0;
  virtual bool GetFrameMode() const = 0;
  virtual void SetFrameMode(bool value) = 0;
  virtual bool GetVisible() const = 0;
  virtual void SetVisible(bool value) = 0;
};

// The member bookkeeping of a composite element, which the base calls when members join or
// leave.
// What an auxiliary axis (type 75) tells about how it was made: its kind (0 to 7) and its
// definition text (a kind line, then the definitions).
class IMXTAuxAxisDefinition {
 public:
  virtual ~IMXTAuxAxisDefinition() = default;
  virtual std::uint8_t GetAxisKind() const = 0;
  virtual const std::string& GetDefinition() const = 0;
};

class IMXTCompositeMembers {
 public:
  virtual ~IMXTCompositeMembers() = default;
  virtual bool IsComposite() const = 0;
  // Sub-EDOs plus further members.
  virtual int MemberCount() const = 0;
  virtual void RegisterMember(TMXTElementDrawObj* member) = 0;
  virtual void UnregisterMember(TMXTElementDrawObj* member) = 0;
};

// Evaluates an expression text over a record (extended-property expressions).
using TMXTRecordEvaluator =
    std::function<base::Variant(zeb::IZEBRecord& record, const std::string& text)>;

class TMXTElementDrawObj : public TMXTUpdateAbleObject, public IMXTDisplayStyleObserver {
 public:
  TMXTElementDrawObj();
  ~TMXTElementDrawObj() override;

  // ---- virtual operations, in slot order ----
  // slot 0 SetOwner: inherited.
  // slot 1: the change protocol.
  void Changed(TMXTUpdateAbleObject* sender, const void* info) override;
  // slot 2: makes the row the EDO's Element row (ElementID and FloorID follow).
  virtual void SetElementRecord(std::shared_ptr<zeb::IZEBRecord> record);
  virtual bool IsDeleted() const { return false; }          // 3
  virtual std::uint8_t GetDrawMode() const { return 101; }  // 4
  virtual void SetDrawMode(std::uint8_t /*mode*/) {}        // 5
  virtual TMXTBox3d GetPrevBox() const { return FBox; }     // 6
  // slot 7: GetBox passes the old box here when the box changed.
  virtual void SetPrevBox(const TMXTBox3d& /*box*/) {}
  // slot 8: a detached copy rebuilds itself; another object gets the structure notice.
  virtual void RebuildSceneObject(TMXTElementDrawObj* edo);
  // slot 9: writes DisplayStyleID (null for id -1) and repaints.
  void DisplayStyleChanged(IMXTDisplayStyle* style) override;
  virtual TMXTElementDrawObj* GetParentEDO() const { return FParentEDO; }  // 10
  virtual void SetParentEDO(TMXTElementDrawObj* parent);                   // 11
  virtual bool IsSelectable() const { return true; }                       // 12
  virtual bool AffectsRelatedEDOs() const;                                 // 13
  virtual void AfterLoad() {}                                              // 14
  virtual bool GetFrameMode() const;                                       // 15
  virtual bool GetSceneVisible() const;                                    // 16
  // slot 17: a new multipolygon the caller owns.
  virtual std::unique_ptr<geom::THVNMultiPolygon2d> GetOutline2d() const;
  virtual std::unique_ptr<geom::THVNMultiPolygon2d> GetCalcOutline2d() const {  // 18
    return GetOutline2d();
  }
  // The outline, with a brick mould grown outward by 100 mm at every edge (holes whose
  // offset vanishes are dropped); a new multipolygon the caller owns.
  virtual std::unique_ptr<geom::THVNMultiPolygon2d> GetOffsetOutline() const;  // 75
  // The position code of the own outline against the other EDO's outline.
  geom::TPolyPosition PositionTo(const TMXTElementDrawObj& other) const;
  virtual bool IsCastInPlace() const;                           // 19
  virtual void SetFloor(std::int32_t floorID);                  // 20
  virtual void SetFrameMode(bool value);                        // 21
  virtual void SetSceneVisible(bool value);                     // 22
  virtual void SetBoxDirty(bool value);                         // 23
  virtual std::string GetDescriptionText() const;               // 24
  virtual std::string GetHintText() const;                      // 25
  virtual std::string GetSectionText() const { return {}; }     // 26
  virtual std::int32_t GetFloorID() const = 0;                  // 27
  virtual std::int32_t GetEDOID() const = 0;                    // 28
  virtual void SetShape(std::unique_ptr<TMXTShape> shape);      // 29
  virtual TMXTShape* GetShape() const { return FShape.get(); }  // 30
  virtual void CalcBox();                                       // 31
  virtual void RegisterCalcProps() {}                           // 32
  // True for a class whose getter registrations depend on the element's own records; every
  // other class registers the same getters for all its elements, and they share one table.
  virtual bool CalcPropsFollowRecords() const { return false; }
  virtual void SaveShapeToStream(base::TStream& stream) const;  // 34
  virtual void LoadProps(IPropValues* /*propValues*/) {}        // 37
  // slot 38: subclasses cache numeric properties; the base toggles the notify flag of an
  // owned EDO so that it ends switched on.
  virtual void CacheProps(IPropValues* propValues);
  virtual std::string GetTypeCode() const = 0;                                           // 39
  virtual std::unique_ptr<IMXTSceneObject> CreateSceneObject() { return nullptr; }       // 40
  virtual bool IgnoresRecord(const zeb::IZEBRecord& /*record*/) const { return false; }  // 41
  // slot 42: the EDO row is a new row not yet stored (an EDO being drawn).
  virtual bool IsNewEDO() const;
  virtual bool GetReservedFlag() const { return false; }                                    // 43
  virtual std::int32_t ReadElementTypeID() const;                                           // 45
  virtual std::int32_t GetElementTypeID() const = 0;                                        // 46
  virtual void SetElementTypeID(std::int32_t /*typeID*/) {}                                 // 47
  virtual std::shared_ptr<zeb::IZEBRecord> GetFloorRecord() const;                          // 48
  virtual void NotifySubEDOs(TMXTUpdateAbleObject* sender, const void* info, bool reload);  // 49
  virtual void PropagateBoxChange(TMXTUpdateAbleObject* sender, const void* info);          // 50
  virtual void GetCalcPropText(const zeb::IZEBField& /*field*/, std::string& /*text*/) const {
  }  // 51
  // slot 52: the virtual constructor.
  virtual void Create(TMXTElementDrawObj* parent, std::unique_ptr<TMXTShape> shape,
                      std::shared_ptr<IPropValues> propValues);
  virtual TMXTElementTypeSet GetTypeSet() const;                            // 53
  virtual void UpdateSubUnits() {}                                          // 54
  virtual std::string BuildPropSummary(bool /*flag*/) const { return {}; }  // 59
  virtual void FreeSceneObjects();                                          // 61
  // slot 63: true with an empty message.
  virtual bool CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                              std::string& message) const;
  // slot 72: an auxiliary outline and its number; nil and 0 at base.
  virtual std::unique_ptr<geom::THVNMultiPolygon2d> GetAuxOutline(int& number) const;
  virtual bool HasBrickMold() const { return false; }                            // 73
  virtual void BuildSection() {}                                                 // 74
  virtual void RefreshAttachment() {}                                            // 77
  virtual void Delete(int /*flag*/) {}                                           // 79
  virtual bool AcceptsHost(TMXTElementDrawObj* /*host*/) const { return true; }  // 80
  // Whether other is ruled out as an element related to this one (finishes leave out the
  // rooms and finishes of other floors); false at the base.
  virtual bool ExcludesRelatedEDO(const TMXTElementDrawObj& /*other*/) const { return false; }
  // Whether other belongs to this element's quantity relations beyond those its kind gives
  // (a hung ceiling and the slabs above it, plates and what stands on them); false at the base.
  virtual bool IsRelatedEDO(const TMXTElementDrawObj& /*other*/) const { return false; }
  // slots 81, 82: model EDOs keep the row and write their EDOID into its EDOPID.
  virtual void AddSubEDORecord(std::shared_ptr<zeb::IZEBRecord> /*record*/) {}
  virtual void RemoveSubEDORecord(std::shared_ptr<zeb::IZEBRecord> /*record*/) {}
  virtual void FreeSubEDOs() {}                                                   // 84
  virtual void DeleteSubEDOs() {}                                                 // 85
  virtual int SubEDOCount() const { return 0; }                                   // 86
  virtual TMXTElementDrawObj* GetSubEDO(int /*index*/) const { return nullptr; }  // 87
  virtual void SwapSubEDOs(int /*i*/, int /*j*/) {}                               // 88
  virtual int IndexOfSubEDO(const TMXTElementDrawObj* edo) const;                 // 91
  virtual std::string GetExtraInfo() const { return {}; }                         // 92
  // slot 93: name -> text, in insertion order; empty at base.
  virtual std::unique_ptr<base::TStrKeyHash<std::string>> GetInfoTable() const;

  // ---- non-virtual operations ----
  const std::shared_ptr<IPropValues>& GetPropValues() const { return FPropValues; }
  std::shared_ptr<zeb::IZEBRecord> GetEDORecord() const;
  // The ElementDrawObj row without taking a reference (nil without one): for reads that do
  // not keep it, which every element does many times over in a load or a comparison.
  zeb::IZEBRecord* EDORow() const { return FPropValues ? FPropValues->EDORow() : nullptr; }
  std::shared_ptr<zeb::IZEBRecord> GetElementRecord() const;
  std::shared_ptr<zeb::IZEBRecord> GetGeoRecord() const;
  std::shared_ptr<zeb::IZEBRecord> GetMXTRecord() const;
  std::shared_ptr<zeb::IZEBRecord> GetParentEDORecord() const;
  std::shared_ptr<zeb::IZEBField> GetPropField(std::string_view name) const;
  // GetPropField, else the EDO row's field, else the field of the Element row that the
  // EDO row refers to.
  std::shared_ptr<zeb::IZEBField> FindPropField(std::string_view name) const;
  // The cached box, recomputed when dirty.
  TMXTBox3d GetBox();
  // Takes a box computed elsewhere (a fixed solid's) as the element's box.
  void AssignBox(const TMXTBox3d& box) {
    FBox = box;
    SetBoxDirty(false);
  }
  // Whether the element shows on its container's current floor: never for a member of a
  // parametric element; always without an owner, on the current floor, and (other floors
  // are always shown) on the others.
  bool IsOnContainerFloor() const;
  bool IsBoxDirty() const { return (FState & 0x40) != 0; }
  std::int32_t GetTag() const { return FTag; }
  void SetTag(std::int32_t tag) { FTag = tag; }
  std::int32_t GetUserData() const { return FUserData; }
  void SetUserData(std::int32_t value) { FUserData = value; }
  std::uint8_t GetLayer() const { return FLayer; }
  // Writes OtherInfo when the layer changes.
  void SetLayer(std::uint8_t layer);
  // The show state is the layer byte as the display filters read it (255: shown whatever the
  // filter); setting it repaints the element.
  std::uint8_t GetShowState() const { return FLayer; }
  void SetShowState(std::uint8_t state);
  bool IsInvalid() const { return (FState & 0x80) != 0; }
  // Writes OtherInfo and repaints when the mark changes.
  void SetInvalid(bool invalid);
  // The stored kind, or 6 when the EDO row's CompositeEDOPID is set.
  std::uint8_t GetRefKind() const;
  std::uint8_t GetStoredRefKind() const { return FRefKind; }
  void SetRefKind(std::uint8_t kind) { FRefKind = kind; }
  TMXTElementDrawObj* GetCompositeParent() const { return FCompositeParent; }
  void SetCompositeParent(TMXTElementDrawObj* composite);
  // Which candidate insertion point of its section the element's point shape stands on (set
  // by the shape when its base point moves onto one); -1 for none.
  int GetInsertPtIndex() const { return FInsertPtIndex; }
  void SetInsertPtIndex(int index) { FInsertPtIndex = index; }
  // Types 10, 11 and 29 with parametric sub-element rows.
  bool IsParamElement() const;
  bool ParentIsParamElement() const;
  bool CanNotify() const { return GetNotifyEnabled() && GetUpdateCount() == 0; }
  std::string GetName() const;
  bool IsConstructed() const { return FConstructed; }
  std::uint8_t GetState() const { return FState; }

  bool GetStateBit0() const { return (FState & 0x01) != 0; }
  bool GetStateBit1() const { return (FState & 0x02) != 0; }
  void SetStateBit1(bool value) { SetBit(1, value); }
  // While set: no box-change report, no part in deductions, no effect on related EDOs.
  bool GetStateBit2() const { return (FState & 0x04) != 0; }
  bool GetStateBit3() const { return (FState & 0x08) != 0; }
  void SetStateBit3(bool value) { SetBit(3, value); }
  // An element the model views leave out of snapping and of fits. The element model keeps no
  // such state of its records yet, so no element is excluded.
  virtual bool IsExcluded() const { return false; }
  bool GetState4() const { return (FState & 0x10) != 0; }
  void SetState4(bool value) { SetBit(4, value); }
  bool GetState5() const { return (FState & 0x20) != 0; }
  void SetState5(bool value) { SetBit(5, value); }

  // OtherInfo of a validity mark and a layer.
  static std::int32_t EncodeOtherInfo(bool invalid, std::uint8_t layer);

  // Display style (kept counted; the style keeps the EDO as observer).
  const std::shared_ptr<IMXTDisplayStyle>& GetDisplayStyle() const { return FDisplayStyle; }
  void SetDisplayStyle(std::shared_ptr<IMXTDisplayStyle> style);

  // Scene object.
  IMXTSceneObject* GetSceneObjectIfAny() const { return FSceneObject.get(); }
  // The object, made on first need by the scene-object makers (scene_object_factory.h);
  // nil when none can be made.
  IMXTSceneObject* GetSceneObject();
  void SetSceneObject(std::unique_ptr<IMXTSceneObject> object) { FSceneObject = std::move(object); }
  void ResetSceneObjects();
  bool HasSceneObject() const;
  void InvalidateSceneObject();

  // Writes the shape stream into GeoData (not while loading).
  void SaveGeoData();
  // The EDO's box with the vertical extent of its floor, open at the ends of its region.
  TMXTBox3d GetFloorZRangeBox();

  TMXTModelEdoCacheData* GetCacheData() const { return FCacheData; }
  void SetCacheData(TMXTModelEdoCacheData* data) { FCacheData = data; }

  // The model holding the EDO's rows is loading.
  bool IsLoading() const;

 protected:
  // Relations to other EDOs that follow a box change; they act once the container's
  // spatial queries exist.
  virtual void UpdateRelatedEDOs(const TMXTBox3d& /*oldBox*/, const TMXTBox3d& /*newBox*/) {}
  virtual void RefreshCrossingPostCastStrips(const TMXTBox3d& /*oldBox*/,
                                             const TMXTBox3d& /*newBox*/) {}
  virtual void RefreshNeighbourEaves(const TMXTBox3d& /*oldBox*/, const TMXTBox3d& /*newBox*/) {}

  void SaveOtherInfo();
  void ApplyOtherInfo(std::int32_t value);
  void SetBit(int bit, bool value) {
    if (value) {
      FState = static_cast<std::uint8_t>(FState | (1u << bit));
    } else {
      FState = static_cast<std::uint8_t>(FState & ~(1u << bit));
    }
  }

  std::int32_t FTag = 0;
  std::shared_ptr<IMXTDisplayStyle> FDisplayStyle;
  bool FNotifySubEDOs = false;
  bool FConstructed = false;
  std::uint8_t FLayer = 0;
  std::uint8_t FState = 0;
  TMXTModelEdoCacheData* FCacheData = nullptr;  // created and freed by the code that uses it
  std::int32_t FUserData = 0;
  std::unique_ptr<TMXTShape> FShape;
  std::unique_ptr<IMXTSceneObject> FSceneObject;
  std::shared_ptr<IPropValues> FPropValues;
  TMXTElementDrawObj* FParentEDO = nullptr;
  TMXTElementDrawObj* FCompositeParent = nullptr;
  TMXTBox3d FBox;
  std::uint8_t FRefKind = 0;
  int FInsertPtIndex = -1;

 private:
  // RegisterCalcProps, or the table an earlier element of the same class registered.
  void RegisterCalcPropsShared();
  bool FieldRequestsRebuild(const zeb::IZEBField* field) const;
  void SetRowNull(std::string_view field);
};

namespace MXTElementDrawObj {

// The EDO attached to an ElementDrawObj row, nil when none.
TMXTElementDrawObj* EDOOfRecord(const zeb::IZEBRecord& record);
// The types of point elements whose base point is one of their section's candidate insertion
// points (empty until the point element classes enter their types).
TMXTElementTypeSet& InsertPointTypes();
// Writes a link field (EDOPID, CompositeEDOPID; id < 0 writes null) only when the row holds
// another value, so that linking an element to what its row already says changes nothing.
void SetRowLink(zeb::IZEBRecord& row, const char* field, std::int32_t id);
// ElementID of the EDO row, -1 without one.
std::int32_t GetElementID(const TMXTElementDrawObj& edo);
std::string GetElementDescription(const TMXTElementDrawObj& edo);
// Description of the element type row that the Element row refers to.
std::string GetElementTypeDescription(const TMXTElementDrawObj& edo);
// LoadProps, then CacheProps, with the EDO's property values.
void ReloadProps(TMXTElementDrawObj& edo);
// One "name: value" line per info-table entry, "  " first with indent.
std::string PropsToText(const TMXTElementDrawObj& edo, bool indent);

// How extended-property expressions ("ReBuild", "ReadonlyFlag") are evaluated over a
// record: a literal text ("1", "0", "True", "False") is its own value; any other text is
// evaluated by the installed evaluator, else by the engine over the record's fields.
void SetRecordEvaluator(TMXTRecordEvaluator evaluator);
// The flag that an extended property's text gives on the record; raises when the text does
// not evaluate to a flag.
bool EvaluateFlagText(zeb::IZEBRecord& record, const std::string& text);

}  // namespace MXTElementDrawObj

}  // namespace mxt
