#pragma once

// The choice of report quantities per element type ("选择工程量"): a tree of element groups,
// element types and their quantities with check boxes, read from and written to the element
// type dictionary of database "VPQ" of the comparison model. Three callers keep three sets of
// choices (the mode): 0 the element-type summary ("Visible", "SumQty"), 1 the element table
// ("Checked", "Qty"), 2 the report preview ("VisibleFlag", "ReportQty"). A quantity without a
// stored choice takes the default of the system table DB.DefaultReportQtyDict.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/tree_utils.h"

namespace zeb {
class IZEBModel;
class IZEBRecord;
}  // namespace zeb

namespace vpq {

inline constexpr char kSelectQtyCaption[] = "选择工程量";

// One quantity of an element type found in the comparison.
struct TVPQQtyChoice {
  std::string QtyName;
  std::string QtyCode;
};
// An element type found in the comparison with its quantities in the order the tables list
// them. The element grid provider's type list (and, for the report preview, its report groups)
// reads into this list.
struct TVPQEntTypeQtys {
  std::string TypeName;
  std::vector<TVPQQtyChoice> Qtys;
};
using TVPQEntTypeQtyList = std::vector<TVPQEntTypeQtys>;

class TVPQSelectQty {
 public:
  enum class ENodeKind { Group, Type, Qty };
  struct TNodeData {
    ENodeKind Kind;
    std::int32_t Id = 0;  // group or element type id
    std::string Code;     // quantity code
  };

  // Builds the tree at once. defaults (SysInfo) may be nil: no defaults. qtyId is the caller's
  // report id (-1 from the element table); entTypeName names the type node to select.
  TVPQSelectQty(std::shared_ptr<zeb::IZEBModel> model, std::shared_ptr<zeb::IZEBModel> defaults,
                TVPQEntTypeQtyList types, int mode, bool firstEntry, std::int32_t qtyId,
                const std::string& entTypeName);

  // Empties every nested quantity table of the mode (the first entry after a comparison).
  static void ResetChoices(zeb::IZEBModel& model, int mode);

  orva::TORVATreeView& Tree() { return FTree; }
  const TNodeData& Data(const orva::TORVATreeNode* node) const { return FData.at(node); }
  bool Changed() const { return FChanged; }
  // A check state changed in the tree.
  void SetChanged() { FChanged = true; }
  int Mode() const { return FMode; }

  void SelectAll();
  void UnSelectAll();
  void SetDefault();
  // Only while a quantity node is selected.
  bool CanSelSameName() const;
  void SelSameName(bool checked);
  void ExpandOneLevel() { orva::ORVATreeUtils::ExpandNextLevel(FTree); }
  void CollapseOneLevel() { orva::ORVATreeUtils::CollapseLastLevel(FTree); }

  // OK: when something changed, the choices of the element types in the tree are rewritten
  // (types not in this comparison keep theirs) and setModified is called. True when written.
  bool Submit(const std::function<void()>& setModified);

 private:
  void Build(const std::string& entTypeName);
  void AddQtys(orva::TORVATreeNode& typeNode, const zeb::IZEBRecord& typeRow,
               const TVPQEntTypeQtys& type);
  // The default row's "IsDefault" for the type and code; none without a row.
  std::optional<bool> DefaultChoice(const std::string& typeName, const std::string& code) const;
  std::vector<std::shared_ptr<zeb::IZEBRecord>> TypeRows() const;
  void DeriveParents();

  std::shared_ptr<zeb::IZEBModel> FModel, FDefaults;
  TVPQEntTypeQtyList FTypes;
  int FMode;
  bool FFirstEntry;
  std::int32_t FQtyID;
  bool FChanged = false;
  orva::TORVATreeView FTree;
  std::unordered_map<const orva::TORVATreeNode*, TNodeData> FData;
};

}  // namespace vpq
