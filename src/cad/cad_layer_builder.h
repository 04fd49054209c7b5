#pragma once

// Known layers and the layer tree of the layer display.
//
// The known layers carry the known-layer prefix before their type's display name, so that a
// drawing that went out to a file and came back in finds them again by name.
//
// The layer tree is the check-box tree the layer display shows: one root "CAD原始图层" whose
// children are the drawing's imported layers. A box is unchecked, checked or grey (some
// children checked, some not). The tree is kept here, without widgets, so that the rules
// that tie boxes to the drawing's visible layer names can be driven by tests; the window
// shows it through an item model.
//
// A node remembers the layer it stands for by handle and name, never by pointer: a drawing
// that is cleared or merged frees its layers while the tree lives on.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mxt {

class TMXTCADEdoContainer;
class TMXTCADLayer;
class TMXTCADLayerTree;

inline constexpr char kCADLayerTreeRootCaption[] = "CAD原始图层";

// Check states of the tree's boxes.
namespace cadcs {
inline constexpr std::uint8_t Unchecked = 0;
inline constexpr std::uint8_t Checked = 1;
inline constexpr std::uint8_t Grey = 2;
}  // namespace cadcs

class TMXTCADLayerTreeNode {
 public:
  TMXTCADLayerTreeNode(TMXTCADLayerTree* tree, TMXTCADLayerTreeNode* parent, std::string caption);
  TMXTCADLayerTreeNode(const TMXTCADLayerTreeNode&) = delete;
  TMXTCADLayerTreeNode& operator=(const TMXTCADLayerTreeNode&) = delete;

  const std::string& GetCaption() const { return FCaption; }
  std::uint8_t GetCheckState() const { return FCheckState; }
  // Tells the tree when the state changes.
  void SetCheckState(std::uint8_t state);

  // The layer the node stands for; nil clears it.
  void SetLayer(const TMXTCADLayer* layer);
  bool HasLayer() const { return FLayerHandle != 0; }
  std::int32_t GetLayerHandle() const { return FLayerHandle; }
  const std::string& GetLayerName() const { return FLayerName; }

  TMXTCADLayerTree* GetTree() const { return FTree; }
  TMXTCADLayerTreeNode* GetParent() const { return FParent; }
  int GetChildCount() const { return static_cast<int>(FChildren.size()); }
  TMXTCADLayerTreeNode* GetChild(int index) const { return FChildren.at(index).get(); }
  // The node's place among its parent's children (or the tree's roots).
  int GetIndex() const;
  TMXTCADLayerTreeNode* AddChild(const std::string& caption);

 private:
  TMXTCADLayerTree* FTree;
  TMXTCADLayerTreeNode* FParent;
  std::string FCaption;
  std::uint8_t FCheckState = cadcs::Unchecked;
  std::int32_t FLayerHandle = 0;
  std::string FLayerName;
  std::vector<std::unique_ptr<TMXTCADLayerTreeNode>> FChildren;
};

class TMXTCADLayerTree {
 public:
  // structural: nodes were added or removed (else only check states changed).
  using TChangeEvent = std::function<void(bool structural)>;

  TMXTCADLayerTree() = default;
  TMXTCADLayerTree(const TMXTCADLayerTree&) = delete;
  TMXTCADLayerTree& operator=(const TMXTCADLayerTree&) = delete;

  int GetRootCount() const { return static_cast<int>(FRoots.size()); }
  TMXTCADLayerTreeNode* GetRoot(int index) const { return FRoots.at(index).get(); }
  TMXTCADLayerTreeNode* AddRoot(const std::string& caption);
  void Clear();
  bool IsEmpty() const { return FRoots.empty(); }
  // Every node, parents before their children, siblings in order.
  std::vector<TMXTCADLayerTreeNode*> AllNodes() const;
  bool Owns(const TMXTCADLayerTreeNode* node) const;

  // Changes inside the bracket are told once, at its end.
  void BeginUpdate();
  void EndUpdate();
  class TUpdateGuard {
   public:
    explicit TUpdateGuard(TMXTCADLayerTree& tree) : FTree(tree) { FTree.BeginUpdate(); }
    ~TUpdateGuard() { FTree.EndUpdate(); }
    TUpdateGuard(const TUpdateGuard&) = delete;
    TUpdateGuard& operator=(const TUpdateGuard&) = delete;

   private:
    TMXTCADLayerTree& FTree;
  };

  void SetOnChange(TChangeEvent event) { FOnChange = std::move(event); }
  // What a click on a box makes of its state: unchecked → checked → grey → unchecked.
  static std::uint8_t NextClickState(std::uint8_t state);

 private:
  friend class TMXTCADLayerTreeNode;
  void Notify(bool structural);

  std::vector<std::unique_ptr<TMXTCADLayerTreeNode>> FRoots;
  int FUpdateCount = 0;
  bool FPendingChange = false;
  bool FPendingStructural = false;
  TChangeEvent FOnChange;
};

// Builds and reads known-layer names, makes the known layers, and keeps the layer tree in
// step with a drawing.
class TMXTCADLayerBuilder {
 public:
  // Whether the known-layer prefix occurs anywhere in the name (letter case counts).
  static bool HasKnownPrefix(std::string_view name);
  // text when it holds the prefix, else the prefix followed by text.
  static std::string GetKnownLayerName(const std::string& text);
  // Makes the eighteen known layers missing from the drawing; existing ones keep their
  // types. Nothing without a drawing.
  static void CreateKnownLayers(TMXTCADEdoContainer* container);
  // Empties the tree and gives it the root "CAD原始图层". Nothing without a tree.
  static void ResetLayerTree(TMXTCADLayerTree* tree, TMXTCADEdoContainer* container);
  // Lists the drawing's layers other than the known ones under the root: a layer already
  // listed takes its box from whether it is shown, a new one is added checked; the root
  // then follows its children. Nothing unless both are given and the tree has a node.
  static void SyncLayerTree(TMXTCADLayerTree* tree, TMXTCADEdoContainer* container);
  // The names of the checked nodes without children (their layer's name, else their
  // caption), in tree order; empty without a tree.
  static std::vector<std::string> GetCheckedLayerNames(const TMXTCADLayerTree* tree);
  // Grey when some children are checked and some unchecked, else checked when none is
  // unchecked (also without children), else unchecked.
  static void UpdateParentCheckState(TMXTCADLayerTreeNode* node);
  // After the user changed the node's box: grey becomes unchecked; a node with children
  // hands its state to them; a leaf's parent follows its children. Nothing for a node of no
  // tree.
  static void UpdateCheckStates(TMXTCADLayerTreeNode* node);
};

}  // namespace mxt
