#pragma once

// The tree behind the floor and element check trees: levels of records (regions, floors,
// elements), each level's records under the node of their parent record, every node with a
// check box. Forms that work floor by floor let the user tick floors, or regions and their
// floors, and read the ticked records back. The window that shows it is
// TMXTFloorElementBaseFrame (edit/gui/floor_tree_frame.h).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/tree_utils.h"

namespace zeb {
class IZEBModel;
class IZEBRecord;
class IZEBRecordList;
class IZEBView;
}  // namespace zeb

namespace mxt {

inline constexpr char kMsgNoSuchField[] = "没有这个字段[%s]";

// One level of the tree: the records of Source; with a ParentSource, under each node of the
// level above only those whose ChildKeyField equals the parent record's ParentKeyField.
struct TMXTViewConfig {
  std::shared_ptr<zeb::IZEBView> Source;
  std::shared_ptr<zeb::IZEBView> ParentSource;
  std::string DisplayField;
  std::string ChildKeyField;
  std::string ParentKeyField;
};
using TMXTViewConfigDynArray = std::vector<TMXTViewConfig>;

class TMXTFloorElementTree {
 public:
  using TRecordPtr = std::shared_ptr<zeb::IZEBRecord>;
  // Answers true with text to caption a record's node; false leaves the display field's text.
  using TGetNodeText = std::function<bool(const TRecordPtr& record, std::string& text)>;
  // The two icon indexes of a node (its record nil for the root); -1 each by default.
  using TGetNodeImages =
      std::function<void(const TRecordPtr& record, int& imageIndex, int& selectedIndex)>;

  TMXTFloorElementTree() = default;
  TMXTFloorElementTree(const TMXTFloorElementTree&) = delete;
  TMXTFloorElementTree& operator=(const TMXTFloorElementTree&) = delete;

  // Keeps both, empties the tree and builds it again: under a root node captioned title when
  // title is not empty, level 0 at the top otherwise. A level's display field missing from a
  // record raises EMXTException (kMsgNoSuchField, -1).
  bool SetLevels(TMXTViewConfigDynArray levels, const std::string& title);
  // One level of floors when regions is nil, or it holds at most one record and
  // collapseSingleRegion is set; else regions with their floors under them.
  bool BuildRegionFloorLevels(std::shared_ptr<zeb::IZEBView> regions,
                              std::shared_ptr<zeb::IZEBView> floors, const std::string& title,
                              bool collapseSingleRegion);
  // The region elements (type 78) and every floor of a takeoff model, as above.
  bool BuildFromModel(zeb::IZEBModel& model, bool collapseSingleRegion, const std::string& title);

  // The records of the checked nodes at depth level (0 the top nodes), in tree order; none
  // without check boxes.
  std::shared_ptr<zeb::IZEBRecordList> GetCheckedRecords(int level) const;
  // The checked records of the first level on the table "Floor"; none when no level is.
  std::shared_ptr<zeb::IZEBRecordList> GetCheckedFloors() const;
  // Every node checked (1) or unchecked (0); the first node becomes the selected one when
  // none is.
  void SetAllChecked(bool checked);

  orva::TORVATreeView& Tree() { return FTree; }
  const orva::TORVATreeView& Tree() const { return FTree; }
  // The record a node shows; nil for the root node.
  TRecordPtr RecordOf(const orva::TORVATreeNode* node) const;
  // The node's two icons as packed when it was added: the image in the high 16 bits, the
  // selected image in the low 16 bits.
  std::uint32_t OverlayOf(const orva::TORVATreeNode* node) const;
  int ImageIndexOf(const orva::TORVATreeNode* node) const;
  int SelectedIndexOf(const orva::TORVATreeNode* node) const;

  const std::string& Title() const { return FTitle; }
  bool HasRoot() const { return FHasRoot; }
  const TMXTViewConfigDynArray& Levels() const { return FLevels; }
  bool KeepEmptyBranches() const { return FKeepEmptyBranches; }
  void SetKeepEmptyBranches(bool value) { FKeepEmptyBranches = value; }
  bool CheckBoxes() const { return FCheckBoxes; }
  void SetCheckBoxes(bool value) { FCheckBoxes = value; }
  // Floor captions with their elevation range ("2F (3.000 ~ 12.000)").
  bool ShowElevations() const { return FShowElevations; }
  void SetShowElevations(bool value) { FShowElevations = value; }

  TGetNodeText OnGetNodeText;
  TGetNodeImages OnGetNodeImages;

  // The caption of a record's node (the events first, then the display field).
  std::string GetNodeText(const TRecordPtr& record, const TMXTViewConfig& level) const;

 private:
  int BuildLevel(std::size_t level, orva::TORVATreeNode* parent);
  orva::TORVATreeNode* AddNode(orva::TORVATreeNode* parent, const std::string& text,
                               TRecordPtr record);

  orva::TORVATreeView FTree;
  TMXTViewConfigDynArray FLevels;
  std::string FTitle;
  bool FHasRoot = false;
  bool FKeepEmptyBranches = false;
  bool FCheckBoxes = true;
  bool FShowElevations = false;
  struct TNodeData {
    TRecordPtr Record;
    std::uint32_t Overlay = 0;
  };
  std::unordered_map<const orva::TORVATreeNode*, TNodeData> FNodes;
};

}  // namespace mxt
