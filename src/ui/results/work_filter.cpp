/*
 * Tests the bill or norm table's difference or amplitude condition on a helper tree and writes the
 * outcome to the shared row flags. Rebuild discards the old tree, and Build mirrors the pool's
 * records down to the filter's level, each node holding its value as text. Nodes at that level are
 * tested, their ancestors take a state derived from their children, and nodes with a record pass
 * their state on as visibility.
 */
#include "ui/results/work_filter.h"

#include <cmath>

#include "base/str_utils.h"
#include "compare/amplitude.h"
#include "compare/report_rules.h"
#include "compare/results/filter_params.h"

namespace vpq {
namespace {

constexpr char kNoFilter[] = "过滤";
using results::TVPQQtyDiffFilterParams;

// Filter level to tree level: item 0, floor 2, element 3, drawn element 4.
std::int32_t TreeLevelOf(std::uint8_t level) {
  // Tree level 1 is left out because it holds the input-method nodes, which cannot be filtered on.
  // An unknown filter level gives -1, which matches no entry of the table.
  static constexpr std::int32_t kLevels[] = {0, 2, 3, 4};
  return level < 4 ? kLevels[level] : -1;
}

}  // namespace

std::string TVPQWorkQtyFilterSettings::GetDescription() const {
  if (!Active) return kNoFilter;
  if (DiffMode)
    return TVPQQtyDiffFilterParams::FormatCondition(DiffLevel, DiffAbsolute, DiffValue,
                                                    DiffOperator);
  return TVPQQtyDiffFilterParams::FormatCondition(AmpLevel, AmpAbsolute, AmpValue * 100,
                                                  AmpOperator) +
         "%";
}

bool WorkConditionHolds(double value, std::uint8_t op, double threshold) {
  // The tolerance absorbs floating-point noise yet stays below the table's last decimal: 0.1235
  // against 0.1234 differs by 0.0001 and counts as greater, while a gap of 0.000005 counts as
  // equal.
  const int c = std::fabs(value - threshold) <= 1e-5 ? 0 : (value < threshold ? -1 : 1);
  switch (op) {
    case 0:
      return c > 0;
    case 1:
      return c < 0;
    case 2:
      return c == 0;
    case 3:
      return c >= 0;
    case 4:
      return c <= 0;
    case 5:
      return c != 0;
    default:
      return false;
  }
}

bool QtyConditionHolds(const std::string& shown, std::uint8_t op, double threshold, bool absolute) {
  const double value = base::StrToFloatDef(shown, 0);
  return absolute ? WorkConditionHolds(std::fabs(value), op, std::fabs(threshold))
                  : WorkConditionHolds(value, op, threshold);
}

std::string TVPQWorkQtyFilter::GetDescription(bool forDifference) const {
  // Difference and amplitude share one set of settings, so the mode not in use reports no filter.
  return forDifference == FParams.DiffMode ? FParams.GetDescription() : kNoFilter;
}

void TVPQWorkQtyFilter::Apply() {
  // An inactive filter leaves both the tree and the row flags untouched.
  if (FParams.Active) Rebuild();
}

double TVPQWorkQtyFilter::Value(double audited, double submitted) const {
  return FParams.DiffMode ? audited - submitted : QtyDiffAmplitude(audited, submitted) / 100;
}

// Nodes start checked, and FRecords leads from a node back to its record when the flags are
// written. A null parent makes a root.
template <class R>
orva::TORVATreeNode* TVPQWorkQtyFilter::AddNode(orva::TORVATreeNode* parent, const R& record) {
  // The node's text is the value as the table shows it, so the test sees rounded values.
  const std::string text = VPQCommon::FormatQty(Value(record.AuditQty, record.SubmittedQty));
  orva::TORVATreeNode* node = parent ? parent->AddChild(text) : FTree->AddRoot(text);
  node->StateIndex = 1;
  FRecords[node] = &record;
  return node;
}

// Stops at the filter level, so deeper records get no node and keep their flags: at level 1 the
// tree ends at the floors, and elements are not touched.
template <bool Bill>
void TVPQWorkQtyFilter::Build(std::int32_t level) {
  for (const auto* item : WorkItems<Bill>(FPool)) {
    orva::TORVATreeNode* itemNode = AddNode(nullptr, *item);
    if (level == 0) continue;
    for (const auto* model : {&item->ModelA, &item->ModelB}) {
      // An input method without floors gets no node, so it has no influence on the item's derived
      // state.
      if (model->Children.empty()) continue;
      orva::TORVATreeNode* modelNode =
          itemNode->AddChild(model == &item->ModelA ? kDrawingInputName : kTableInputName);
      modelNode->StateIndex = 1;
      for (const auto* floor : model->Children) {
        orva::TORVATreeNode* floorNode = AddNode(modelNode, *floor);
        if (level == 1) continue;
        for (const auto* ent : floor->Children) {
          orva::TORVATreeNode* entNode = AddNode(floorNode, *ent);
          if (level == 2) continue;
          for (const auto* edo : ent->Children) {
            orva::TORVATreeNode* edoNode = AddNode(entNode, *edo);
            // A drawn-element row the comparison never analysed fails any condition.
            if (edo->NotAnalysed) edoNode->StateIndex = 0;
          }
        }
      }
    }
  }
}

// The tree is built anew each time, since its depth and texts depend on the current settings.
void TVPQWorkQtyFilter::Rebuild() {
  // Roots first: deleting one frees its children, which the node list still names.
  std::vector<orva::TORVATreeNode*> roots;
  for (auto* node : FTree->Nodes())
    if (node->Parent() == nullptr) roots.push_back(node);
  for (auto* root : roots) FTree->Delete(root);
  // The keys are nodes that have just been freed, so the map must be emptied before new nodes are
  // added.
  FRecords.clear();
  FTree->BeginUpdate();
  const bool diff = FParams.DiffMode;
  const std::uint8_t level = diff ? FParams.DiffLevel : FParams.AmpLevel;
  const std::uint8_t op = diff ? FParams.DiffOperator : FParams.AmpOperator;
  const bool absolute = diff ? FParams.DiffAbsolute : FParams.AmpAbsolute;
  const double threshold = diff ? FParams.DiffValue : FParams.AmpValue;
  if (FIsBill)
    Build<true>(level);
  else
    Build<false>(level);

  // Children come before their parents when walking backwards.
  const std::vector<orva::TORVATreeNode*> nodes = FTree->Nodes();
  const std::int32_t filterLevel = TreeLevelOf(level);
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    orva::TORVATreeNode& node = **it;
    if (node.Level() == filterLevel) {
      const bool holds = QtyConditionHolds(node.Text, op, threshold, absolute);
      // The test can only uncheck: a node Build set to 0 stays 0 even if its value meets the
      // condition.
      node.StateIndex = holds && node.StateIndex == 1 ? 1 : 0;
    } else if (node.HasChildren()) {
      // A parent is derived only after its children are final. A node above the filter level
      // without children is neither tested nor derived, so it stays checked and visible.
      orva::ORVATreeUtils::DeriveCheckState(node);
    }
  }
  // Checked and mixed nodes stay visible; input-method nodes have no record.
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
    if (auto found = FRecords.find(*it); found != FRecords.end())
      FFlags.SetVisible(found->second, (*it)->StateIndex != 0);
  FTree->EndUpdate();
}

}  // namespace vpq
