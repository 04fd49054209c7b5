/*
 * Builds a tree of nodes from record views, one view per depth, and reads the ticked records back
 * out of it. The two region and floor builders only choose views and key fields; both end in
 * SetLevels, which resets the state and starts the recursion of BuildLevel. AddNode enters the
 * nodes in a map keyed by node address, and captions, child filtering, check results and icons all
 * find their record or icon pair through that map. Tree and map therefore have to change together.
 */
#include "edit/floor_tree.h"

#include <utility>

#include "base/format.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "engine/view.h"
#include "model/core/model_exception.h"

namespace mxt {

namespace {

constexpr std::int32_t kRegionElementType = 78;

bool RecordOfTable(const TMXTFloorElementTree::TRecordPtr& record, std::string_view table) {
  if (record == nullptr) return false;
  const auto owner = record->Table();
  return owner != nullptr && base::SameText(owner->Name(), table);
}

bool ViewOfTable(const std::shared_ptr<zeb::IZEBView>& view, std::string_view table) {
  const auto owner = view != nullptr ? view->Table() : nullptr;
  return owner != nullptr && base::SameText(owner->Name(), table);
}

}  // namespace

// A null parent makes a top node. The icon event also runs for the title node, with a null record.
orva::TORVATreeNode* TMXTFloorElementTree::AddNode(orva::TORVATreeNode* parent,
                                                   const std::string& text, TRecordPtr record) {
  orva::TORVATreeNode* node = parent != nullptr ? parent->AddChild(text) : FTree.AddRoot(text);
  int image = -1;
  int selected = -1;
  if (OnGetNodeImages) OnGetNodeImages(record, image, selected);
  // Both indexes share one word: 3 and 4 give 0x00030004, -1 and -1 give 0xFFFFFFFF. Without the
  // mask a selected index of -1 would overwrite the image half.
  const std::uint32_t overlay = (static_cast<std::uint32_t>(image & 0xFFFF) << 16) |
                                static_cast<std::uint32_t>(selected & 0xFFFF);
  FNodes[node] = {std::move(record), overlay};
  return node;
}

bool TMXTFloorElementTree::SetLevels(TMXTViewConfigDynArray levels, const std::string& title) {
  FLevels = std::move(levels);
  FTitle = title;
  FHasRoot = !title.empty();
  // The keys are addresses of nodes in the old tree, so the map is emptied before that tree is
  // replaced.
  FNodes.clear();
  FTree = orva::TORVATreeView();
  orva::TORVATreeNode* root = FHasRoot ? AddNode(nullptr, title, nullptr) : nullptr;
  BuildLevel(0, root);
  return true;
}

// Returns the number of records found for this level under parent, counting those whose nodes were
// removed again; the caller takes 0 as an empty branch.
int TMXTFloorElementTree::BuildLevel(std::size_t level, orva::TORVATreeNode* parent) {
  if (level >= FLevels.size()) return 0;
  const TMXTViewConfig& config = FLevels[level];
  if (config.Source == nullptr) return 0;
  std::shared_ptr<zeb::IZEBView> records = config.Source;
  if (config.ParentSource != nullptr) {
    // ParentSource only switches the filtering on; the key comes from the record of the parent
    // node. A title node or a null parent has no record and so gets no children.
    const TRecordPtr parentRecord = RecordOf(parent);
    if (parentRecord == nullptr) return 0;
    // The parent's key compared as text, as a filter would; a predicate, so that no record's
    // text becomes part of a filter.
    const std::string key = parentRecord->GetAsString(config.ParentKeyField);
    const std::string childField = config.ChildKeyField;
    records = config.Source->SubView({}, [key, childField](const zeb::IZEBRecord& record) {
      return record.GetAsString(childField) == key;
    });
    if (records == nullptr) return 0;
  }
  const int count = records->Count();
  for (int i = 0; i < count; ++i) {
    TRecordPtr record = records->Item(i);
    orva::TORVATreeNode* node = AddNode(parent, GetNodeText(record, config), record);
    // The recursion has to stand before the flag test: with the order swapped, keeping empty
    // branches would skip building the children. Nodes of the last level are not tested for
    // emptiness.
    if (level + 1 < FLevels.size() && BuildLevel(level + 1, node) == 0 && !FKeepEmptyBranches) {
      // Erased while the node still exists; a leftover entry would keep holding the record under a
      // dead address.
      FNodes.erase(node);
      FTree.Delete(node);
    }
  }
  return count;
}

// The event is asked first, even for a null record; text it sets while answering false is dropped.
std::string TMXTFloorElementTree::GetNodeText(const TRecordPtr& record,
                                              const TMXTViewConfig& level) const {
  std::string text;
  if (OnGetNodeText && OnGetNodeText(record, text)) return text;
  if (record == nullptr) return {};
  if (FShowElevations && RecordOfTable(record, "Floor")) {
    const double elevation = record->GetAsFloat("StructuralElevation");
    // Elevation 3.0 with 3 storeys of height 3.0 gives a top of 12.0, shown as "(3.000 ~ 12.000)".
    // This caption uses Description whatever the level's display field is.
    const double top =
        elevation + record->GetAsInteger("StdFloorCount") * record->GetAsFloat("Height");
    return base::Format("%s (%.3f ~ %.3f)", {record->GetAsString("Description"), elevation, top});
  }
  if (!record->HasField(level.DisplayField)) {
    throw EMXTException(base::Format(kMsgNoSuchField, {level.DisplayField}), -1);
  }
  return record->GetAsString(level.DisplayField);
}

bool TMXTFloorElementTree::BuildRegionFloorLevels(std::shared_ptr<zeb::IZEBView> regions,
                                                  std::shared_ptr<zeb::IZEBView> floors,
                                                  const std::string& title,
                                                  bool collapseSingleRegion) {
  TMXTViewConfigDynArray levels;
  // Collapsing also covers a view with no regions. In the two-level form a floor whose RegionID
  // matches no region's ElementID gets no node.
  if (regions == nullptr || (regions->Count() <= 1 && collapseSingleRegion)) {
    levels.push_back({floors, nullptr, "Description", {}, {}});
  } else {
    levels.push_back({regions, nullptr, "Description", {}, {}});
    levels.push_back({floors, regions, "Description", "RegionID", "ElementID"});
  }
  return SetLevels(std::move(levels), title);
}

// Without the element table the floors stand alone; without the floor table the floor level has no
// source and adds no nodes.
bool TMXTFloorElementTree::BuildFromModel(zeb::IZEBModel& model, bool collapseSingleRegion,
                                          const std::string& title) {
  const auto elements = model.FindTable("Business", "Element");
  const auto floorTable = model.FindTable("Business", "Floor");
  const std::int32_t regionType = kRegionElementType;
  auto regions = elements != nullptr
                     ? elements->View({},
                                      [regionType](const zeb::IZEBRecord& record) {
                                        return record.GetAsInteger("ElementTypeID") == regionType;
                                      })
                     : nullptr;
  auto floors = floorTable != nullptr ? floorTable->View({}) : nullptr;
  return BuildRegionFloorLevels(std::move(regions), std::move(floors), title, collapseSingleRegion);
}

std::shared_ptr<zeb::IZEBRecordList> TMXTFloorElementTree::GetCheckedRecords(int level) const {
  auto list = std::make_shared<zeb::TZEBRecordList>();
  if (!FCheckBoxes) return list;
  for (orva::TORVATreeNode* node : FTree.Nodes()) {
    if (node->Level() != level || node->StateIndex != 1) continue;
    // The title node can be ticked too, but it has no record and adds nothing.
    if (TRecordPtr record = RecordOf(node)) list->Add(std::move(record));
  }
  return list;
}

std::shared_ptr<zeb::IZEBRecordList> TMXTFloorElementTree::GetCheckedFloors() const {
  for (std::size_t i = 0; i < FLevels.size(); ++i) {
    if (ViewOfTable(FLevels[i].Source, "Floor")) {
      // A title node pushes the levels one deeper: with a title, regions at index 0 and floors at
      // index 1, the floors are read at depth 2.
      return GetCheckedRecords(static_cast<int>(i) + (FHasRoot ? 1 : 0));
    }
  }
  return std::make_shared<zeb::TZEBRecordList>();
}

void TMXTFloorElementTree::SetAllChecked(bool checked) {
  const std::vector<orva::TORVATreeNode*> nodes = FTree.Nodes();
  for (orva::TORVATreeNode* node : nodes) node->StateIndex = checked ? 1 : 0;
  // An existing selection is left alone.
  if (FTree.Selected() == nullptr && !nodes.empty()) FTree.Select(nodes.front());
}

TMXTFloorElementTree::TRecordPtr TMXTFloorElementTree::RecordOf(
    const orva::TORVATreeNode* node) const {
  const auto it = FNodes.find(node);
  return it != FNodes.end() ? it->second.Record : nullptr;
}

std::uint32_t TMXTFloorElementTree::OverlayOf(const orva::TORVATreeNode* node) const {
  const auto it = FNodes.find(node);
  // The fallback for an unknown node unpacks to -1 for both icons, the same as a node whose icons
  // were never set.
  return it != FNodes.end() ? it->second.Overlay : 0xFFFFFFFFu;
}

int TMXTFloorElementTree::ImageIndexOf(const orva::TORVATreeNode* node) const {
  // The 16-bit signed cast turns 0xFFFF back into -1; indexes above 32767 would come back
  // negative.
  return static_cast<std::int16_t>(OverlayOf(node) >> 16);
}

int TMXTFloorElementTree::SelectedIndexOf(const orva::TORVATreeNode* node) const {
  return static_cast<std::int16_t>(OverlayOf(node) & 0xFFFF);
}

}  // namespace mxt
