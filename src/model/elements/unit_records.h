#pragma once

// Unit rows of complex element definitions (insulating walls, backfills, strip and isolated
// foundations, pile caps, trenches): selecting them, checking that a definition has units,
// recomputing the parent's dimensions from them, and making the drawn units of unit rows
// that have none yet.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zeb {
class IZEBModel;
class IZEBRecord;
}  // namespace zeb

namespace mxt {

class IMXTDisplayStyleService;
class IMXTSceneContext;
class TMXTEDOContainer;
class TMXTElementDrawObj;

using TMXTRowPtr = std::shared_ptr<zeb::IZEBRecord>;

inline constexpr char kMsgParentPropInvalid[] = "父构件属性非法";
inline constexpr char kMsgCurrentElementInvalid[] = "当前构件非法";
// The undo step of dimensions recomputed from units outside any command.
inline constexpr char kCaptionRecalcFromUnits[] = "重算构件尺寸";
inline constexpr char kMsgNoUnits[] = "当前所选构件“%s”没有建立%s单元。";

class TMXTElementHelper {
 public:
  // The unit rows of the row's table under the row: "(ElementPID = id) and (UnitFlag = True)".
  static void SelectUnits(const TMXTRowPtr& elementRow, std::vector<TMXTRowPtr>& units);
  // The "CompositeElementDetail" rows of the composite element.
  static void SelectCompositeDetails(const TMXTRowPtr& elementRow, std::vector<TMXTRowPtr>& rows);
  // Empty when fine; an invalid row, or a complex definition without units, is named.
  static void CheckElement(const TMXTRowPtr& elementRow, std::string& message);
};

// Recomputes a complex parent's dimensions from its units. Rows are written only while the
// model is open for change; a derived value out of range prompts and writes nothing.
class TMXTComplexElementPropModifyBase {
 public:
  explicit TMXTComplexElementPropModifyBase(const TMXTRowPtr& unitRow);
  virtual ~TMXTComplexElementPropModifyBase() = default;
  virtual bool Check() { return true; }
  virtual bool Apply() = 0;

 protected:
  // The parent's first type row, when there is one and it may be written.
  TMXTRowPtr WritableParentTypeRow() const;
  bool HasSection(int unit) const;

  TMXTRowPtr FUnitRecord;
  std::vector<TMXTRowPtr> FUnitRows;
  std::vector<TMXTRowPtr> FUnitTypeRows;
  std::vector<TMXTRowPtr> FUnitGeoRows;
  std::array<TMXTRowPtr, 3> FParentRows;
};

class TMXTInsulatingWallPropModify : public TMXTComplexElementPropModifyBase {
 public:
  using TMXTComplexElementPropModifyBase::TMXTComplexElementPropModifyBase;
  bool Apply() override;
};

class TMXTEarthBackfillBasePropModify : public TMXTComplexElementPropModifyBase {
 public:
  using TMXTComplexElementPropModifyBase::TMXTComplexElementPropModifyBase;
  bool Apply() override;
};

class TMXTLineShapePropModifyBase : public TMXTComplexElementPropModifyBase {
 public:
  using TMXTComplexElementPropModifyBase::TMXTComplexElementPropModifyBase;
  bool Check() override;
  bool Apply() override;
};

class TMXTPointShapePropModifyBase : public TMXTComplexElementPropModifyBase {
 public:
  using TMXTComplexElementPropModifyBase::TMXTComplexElementPropModifyBase;
  bool Check() override;
  bool Apply() override;
};

// Makes the drawn units of a complex element's unit rows that have none yet.
class TMXTComplexAddDelUnitRecordManager {
 public:
  // The scene may be nil (nothing is added to a scene then).
  TMXTComplexAddDelUnitRecordManager(TMXTEDOContainer& container, IMXTDisplayStyleService* styles,
                                     IMXTSceneContext* scene)
      : FScene(scene), FStyles(styles), FContainer(container) {}
  // A drawn unit under the parent for the unit row, unless it has one; load: built as the
  // model loads (not added as a new element, not shown). True when one was made.
  bool ProcessUnitRecord(const TMXTRowPtr& unitRow, TMXTElementDrawObj& parent, bool load);

 private:
  IMXTSceneContext* FScene;
  IMXTDisplayStyleService* FStyles;
  TMXTEDOContainer& FContainer;
};

namespace MXTUnitRecords {
// Has the element container make the drawn units of new complex elements through
// TMXTComplexAddDelUnitRecordManager (element model start-up); Uninstall restores the
// container's own plain units.
void Install();
void Uninstall();
}  // namespace MXTUnitRecords

namespace TMXTComplexElementPropModify {
// After a unit row or a parent row changed: true when a calculator ran and applied. The
// writes, and the parent's name postfix refreshed against the system model (may be nil:
// no section schema), form one model change.
bool RecalcParentFromUnits(const TMXTRowPtr& changedRow, zeb::IZEBModel* sysModel = nullptr);
// The other direction: a complex type's own properties carried to its unit types. Every
// non-null field of the type's _MXT row that a unit's _MXT row has (material, grade ...);
// and, for an isolated foundation or pile cap of a single unit, the type's positive Height,
// which then is the unit's. Section and elevation fields stay the units' own: they mean
// other things on a unit. Each unit's name postfix follows (sysModel as above). Writes only
// while the model is open for change, inside the caller's model change; the count of unit
// rows written is answered.
int PropagateToUnits(const TMXTRowPtr& elementRecord, zeb::IZEBModel* sysModel = nullptr);
}  // namespace TMXTComplexElementPropModify

}  // namespace mxt
