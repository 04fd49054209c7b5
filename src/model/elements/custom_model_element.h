#pragma once

// The base of every element of the building model: its sub-element rows, a deleted flag,
// and its calculation body (its solid minus the solids of the neighbours that the type's
// relation tables deduct), cached against the inputs it was built from.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "geom/solid_packed.h"
#include "model/core/element_draw_obj.h"

namespace geom {
class THVNPolyhedron3d;
}

namespace zeb {
class IZEBModel;
}

namespace mxt {

class IMXTEDOBoxTreeService;
class IMXTList;
class IPropExprParserManager;

// The box-tree service of the container that holds an element (nil: no neighbours).
using TMXTBoxTreeResolver = std::function<IMXTEDOBoxTreeService*(const TMXTElementDrawObj&)>;
// The elevation-expression evaluator of an element's container (nil: a process-wide one),
// handed the model the element's rows belong to (nil for none).
using TMXTElevCalculatorResolver =
    std::function<IPropExprParserManager*(const TMXTElementDrawObj&, const zeb::IZEBModel*)>;

inline constexpr char kMsgEmptyInput[] = "输入非法，%s不能为空，请重新输入";
inline constexpr char kMsgTooLong[] = "%s超过%d字符长度限制";
inline constexpr char kMsgElevOutOfRange[] = "%s超出范围[%d, %d]m，请重新输入";
inline constexpr char kMsgElevNotEvaluated[] = "标高%s“%s”无法计算：%s";
inline constexpr char kMsgPlanCutFailed[] = "图元平面扣减运算失败，实体未生成，工程量未计入";
inline constexpr char kMsgOffsetFailed[] = "图元偏移运算失败，已按未偏移形状计算";

class TMXTCustomModelEdo : public TMXTElementDrawObj {
 public:
  TMXTCustomModelEdo();
  ~TMXTCustomModelEdo() override;

  static void SetBoxTreeResolver(TMXTBoxTreeResolver resolver);
  static void SetElevCalculatorResolver(TMXTElevCalculatorResolver resolver);
  // The evaluator, bound to this element.
  IPropExprParserManager& GetElevCalculator();
  // Binds the evaluator and puts its point at the line start or the outline's centre.
  virtual void PrepareElevCalculator();
  void MoveElevCalculatorToLineEnd();
  // Evaluates the stored elevation text of the property into value (mm) with the evaluator
  // as prepared. A text that does not evaluate leaves value alone, is reported to the
  // model's check errors and answers false; a missing property answers true.
  bool EvaluateElevProp(IPropValues* propValues, std::string_view name, double& value);
  // Lists kMsgPlanCutFailed for this element with the model's check errors: a body whose
  // plan could not be cut right is not built, and the run must show why its quantity is
  // missing rather than count it as nothing.
  void ReportPlanCutFailure();
  // Lists kMsgOffsetFailed for this element with the model's check errors: an outline whose
  // offset could not be formed stands in unmoved, which changes its quantities, so the run
  // must say so. Reporting changes nothing of the element.
  void ReportOffsetFailure() const;
  void LoadProps(IPropValues* propValues) override;
  // Description and Remark lengths and the range of elevations.
  bool CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                      std::string& message) const override;
  static IMXTEDOBoxTreeService* BoxTreeOf(const TMXTElementDrawObj& edo);
  // The elements of edo's table whose boxes meet the box, through the container's box tree.
  static std::vector<TMXTElementDrawObj*> ElementsInBox(const TMXTElementDrawObj& edo,
                                                        const TMXTBox3d& box);

  bool IsDeleted() const override { return FDeleted; }
  std::uint8_t GetDrawMode() const override { return FDrawMode; }
  void SetDrawMode(std::uint8_t mode) override { FDrawMode = mode; }
  TMXTBox3d GetPrevBox() const override { return FPrevBox; }
  void SetPrevBox(const TMXTBox3d& box) override { FPrevBox = box; }
  void RebuildSceneObject(TMXTElementDrawObj* edo) override;
  std::int32_t GetFloorID() const override;
  std::int32_t GetEDOID() const override;
  std::string GetTypeCode() const override;
  std::int32_t GetElementTypeID() const override { return FElementTypeID; }
  void SetElementTypeID(std::int32_t typeID) override { FElementTypeID = typeID; }
  void Create(TMXTElementDrawObj* parent, std::unique_ptr<TMXTShape> shape,
              std::shared_ptr<IPropValues> propValues) override;

  // Sub-element rows: each row carries its element as its user object.
  void AddSubEDORecord(std::shared_ptr<zeb::IZEBRecord> record) override;
  void RemoveSubEDORecord(std::shared_ptr<zeb::IZEBRecord> record) override;
  int SubEDOCount() const override { return static_cast<int>(FSubEDORecords.size()); }
  TMXTElementDrawObj* GetSubEDO(int index) const override;
  void SwapSubEDOs(int i, int j) override;
  const std::vector<std::shared_ptr<zeb::IZEBRecord>>& GetSubEDORecords() const {
    return FSubEDORecords;
  }

  // After the element is placed on a floor in editing: re-targets the elevation texts of the
  // elements it carries or stands on (foundation_elev_refs.h). Nothing at the base.
  virtual void UpdateRelatedElevRefs(std::int32_t /*floorID*/) {}
  // The element's own solid; nil at the base.
  virtual std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness);
  // A new solid the caller owns (nil without a body, or when a deduction or union of it
  // could not be made). plain: the own solid without
  // deductions; skipRelation12: no deductions passed on by hosts.
  virtual std::unique_ptr<geom::THVNPolyhedron3d> BuildCalcBody(bool plain, bool skipRelation12,
                                                                double hostThickness);
  // Slabs and rafts deduct their partners together; the base subtracts them one by one.
  virtual std::unique_ptr<geom::THVNPolyhedron3d> DeductSlabPartners(
      bool plain, std::unique_ptr<geom::THVNPolyhedron3d> body,
      const std::vector<TMXTElementDrawObj*>& partners, double hostThickness);
  bool HasCachedCalcBody() const { return FCalcBodyCache.has_value(); }
  // Whether Build3DBody gives one and the same solid whatever plain flag and host thickness
  // it is asked with. Such an element keeps its own solid where it cost a Boolean of the
  // kernel (a curved top cut to its outline), and a neighbour deducting it (a roof its arched
  // slab) takes that solid rather than building it again. False at the base.
  virtual bool SameOwnBodyForEveryOption() const { return false; }
  bool HasCachedOwnBody() const { return FOwnBodyCache.has_value(); }
  // A further solid the element shows beside its body (a plate marking it); nil at the base.
  virtual std::unique_ptr<geom::THVNPolyhedron3d> BuildAuxBody();

  // Whether the info table's volume is the element's own solid (true) or its deducted body
  // (columns answer false).
  virtual bool InfoVolumeFromPlainBody() const { return true; }
  // Ids, floor, names, every property of the _GEO and _MXT rows, volume, area and elevation
  // model of face elements, and plan extent.
  std::unique_ptr<base::TStrKeyHash<std::string>> GetInfoTable() const override;
  // A property as the table shows it: pick lists by caption, elevation expressions with
  // their value in metres.
  std::string InfoValueOf(const zeb::IZEBField& field) const;
  // "构件名称：<name>" and the summary after the first row of the type's template table.
  std::string GetSectionText() const override;
  using TMXTElementDrawObj::BuildPropSummary;
  // One "caption(unit): value" line per property the template row shows (VisibleFlag),
  // by OrderNum.
  std::string BuildPropSummary(const zeb::IZEBRecord& templateRow) const;

  // The elements whose bodies depend on this one: those of the partner types in the old box,
  // and those in the new box from which this element is deducted.
  std::vector<TMXTElementDrawObj*> CollectRelatedEDOs(const TMXTBox3d& oldBox,
                                                      const TMXTBox3d& newBox);
  // Their bodies are rebuilt (an element still being drawn only repaints openings).
  void UpdateRelatedEDOs(const TMXTBox3d& oldBox, const TMXTBox3d& newBox) override;
  // The post-cast strips (type 63) in either box take the part of this element they cross
  // again: their bodies and scene objects are rebuilt.
  void RefreshCrossingPostCastStrips(const TMXTBox3d& oldBox, const TMXTBox3d& newBox) override;

  // Deletes the sub-elements, unlinks the element from its parent and composite and removes
  // its row; the object stays its owner's to free.
  void Delete(int flag) override;
  void DeleteSubEDOs() override;

  // While a batch is open, deleted rows are collected rather than removed, so that a
  // composite can remove them all at once after everything else succeeded.
  static std::vector<std::shared_ptr<zeb::IZEBRecord>>* SetDeletionBatch(
      std::vector<std::shared_ptr<zeb::IZEBRecord>>* batch);

 protected:
  // The in-memory state that a failed deletion puts back.
  struct TLinkState {
    TMXTCustomModelEdo* EDO = nullptr;
    bool Deleted = false;
    TMXTElementDrawObj* Parent = nullptr;
    TMXTElementDrawObj* CompositeParent = nullptr;
    std::vector<std::shared_ptr<zeb::IZEBRecord>> SubRows;
  };
  static TLinkState SaveLinks(TMXTCustomModelEdo& edo);
  static void RestoreLinks(const TLinkState& state);

 private:
  // What the deducted body depends on: the own box, the host thickness and the entries of
  // the neighbours in the box tree (ids, found around the own box), written into key.
  void CalcBodyKey(double hostThickness, const IMXTList* ids, std::vector<double>& key);
  // The own solid: the kept one while its key still holds, else built (and kept when it is
  // kept at all, see SameOwnBodyForEveryOption).
  std::unique_ptr<geom::THVNPolyhedron3d> OwnBody(bool plain, double hostThickness);
  // The key the own solid is kept under: that of the deducted body without a host thickness,
  // packed into out; false when it cannot be compared (see BuildCalcBody).
  bool OwnBodyKey(std::vector<std::uint8_t>& out);
  // An elevation text's value at the line's start or end, or the box's (or outline's)
  // centre; false when it does not evaluate.
  bool EvaluateElevText(const std::string& text, bool atLineEnd, bool boxCentre,
                        double& value) const;

  IPropExprParserManager* FPropExprParser = nullptr;
  bool FDeleted = false;
  std::uint8_t FDrawMode = 101;
  std::optional<geom::THVNPackedPolyhedron3d> FCalcBodyCache;
  std::vector<std::uint8_t> FCalcBodyKey;  // packed (see BuildCalcBody)
  // The own solid and its key (see SameOwnBodyForEveryOption): a neighbourhood that changed
  // or an element built anew drops it with the deducted body.
  std::optional<geom::THVNPackedPolyhedron3d> FOwnBodyCache;
  std::vector<std::uint8_t> FOwnBodyKey;
  TMXTBox3d FPrevBox{-1, -1, -1, 1, 1, 1};
  std::int32_t FElementTypeID = -1;
  std::vector<std::shared_ptr<zeb::IZEBRecord>> FSubEDORecords;
};

}  // namespace mxt
