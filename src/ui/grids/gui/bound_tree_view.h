#pragma once

// TZEBTreeView: the rows of a multi-view linker shown as a tree, one node per row nested by
// the row's display level, optionally under one root node with a fixed caption. Each view
// of the linker has a node setting of three expressions (text, image index, selected-image
// index) that engine listeners keep current on every node, so nothing is evaluated on
// paint. Linker changes are followed in place at the end of the linker's outermost bracket:
// nodes whose record still stands at the same level stay (with their listeners and their
// expanded state); only new rows get new nodes. Expanded nodes and the selection survive
// rebuilds; a selected record that went away hands the selection to its next sibling, else
// its previous sibling, else its parent.
//
// Renaming a node whose text is one field writes that field and reports the engine command
// it made. A node that a handler marks as having children loads them when first expanded.
// The navigation and state queries a toolbar drives are plain methods.

#include <QIcon>
#include <QList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data_source.h"
#include "ui/grids/gui/rich_tree_view.h"
#include "ui/grids/multi_view_linker.h"

namespace zeb {
class IZEBCommand;
class IZEBExprEvaluator;
class IZEBModel;
class IZEBRecordList;
class IZEBTable;
class IZEBVarInfo;
}  // namespace zeb

namespace grids {

class TZEBTreeNode;

// Pushes one expression's value on a node whenever what it reads changed.
class TZEBViewNodeMacroTrigger {
 public:
  enum class TKind : std::uint8_t { Text = 0, Image = 1, SelectedImage = 2 };
  TZEBViewNodeMacroTrigger(TZEBTreeNode* node, TKind kind,
                           std::shared_ptr<zeb::IZEBExprEvaluator> evaluator);
  ~TZEBViewNodeMacroTrigger();
  TZEBViewNodeMacroTrigger(const TZEBViewNodeMacroTrigger&) = delete;
  TZEBViewNodeMacroTrigger& operator=(const TZEBViewNodeMacroTrigger&) = delete;
  void Apply();

 private:
  TZEBTreeNode* FNode;
  TKind FKind;
  std::shared_ptr<zeb::IZEBExprEvaluator> FEvaluator;
  std::uint64_t FListener = 0;
};

class TZEBTreeNode : public QTreeWidgetItem {
 public:
  TZEBTreeNode() = default;
  ~TZEBTreeNode() override;
  const std::shared_ptr<zeb::IZEBRecord>& Record() const { return FRecord; }
  int ImageIndex() const { return FImageIndex; }
  int SelectedIndex() const { return FSelectedIndex; }

 private:
  friend class TZEBTreeView;
  friend class TZEBViewNodeMacroTrigger;
  void SetImages(int image, int selected);
  class TZEBTreeView* View() const;

  std::shared_ptr<zeb::IZEBRecord> FRecord;
  std::unique_ptr<TZEBViewNodeMacroTrigger> FTextTrigger;
  std::unique_ptr<TZEBViewNodeMacroTrigger> FImageTrigger;
  std::unique_ptr<TZEBViewNodeMacroTrigger> FSelectedTrigger;
  int FImageIndex = -1;
  int FSelectedIndex = -1;
  bool FHasChildrenFlag = false;
  bool FChildrenAsked = false;
};

// The expressions of one view level, compiled at bind time.
struct TZEBViewNodeSetting {
  std::shared_ptr<zeb::IZEBTable> Table;
  std::string DisplayExpr;
  std::string ImageExpr;
  std::string SelectedImageExpr;
  std::vector<std::shared_ptr<zeb::IZEBVarInfo>> Items;
  std::vector<std::string> ItemNames;
  // The text is exactly one field of the table: renaming writes it.
  bool SingleField = false;
};

class TZEBTreeView : public TRichTreeView, public IZEBLinkerObserver, public zeb::IZEBRuleMatcher {
 public:
  explicit TZEBTreeView(QWidget* parent = nullptr);
  ~TZEBTreeView() override;

  // One display expression per view of the linker; image arrays may be empty. Raises
  // "非法引用代码[%s]" and "图标表达式[%s]返回不是整型" before anything changes.
  void Bind(TZEBMultiViewLinker* linker, const std::vector<std::string>& displayExprs,
            bool showRoot = false, const std::string& rootCaption = {},
            const std::vector<std::string>& imageExprs = {},
            const std::vector<std::string>& selectedImageExprs = {});
  void Unbind();
  bool IsBound() const { return FBound; }
  TZEBMultiViewLinker* Linker() const { return FLinker; }

  // Images by index; the defaults serve the root, header and total rows and levels without
  // an image expression.
  void SetImages(QList<QIcon> images) { FImages = std::move(images); }
  QIcon ImageAt(int index) const;
  int DefaultImageIndex = -1;
  int DefaultSelectedIndex = -1;

  // Nodes in pre-order (the root first when shown); a node's absolute index is its place.
  std::vector<TZEBTreeNode*> Nodes() const;
  int AbsoluteIndex(const QTreeWidgetItem* node) const;
  TZEBTreeNode* NodeAt(int absoluteIndex) const;
  // The linker row of a node; nil for the root.
  TZEBLinkerRowNode* GetNodeRow(const QTreeWidgetItem* node) const;
  std::shared_ptr<zeb::IZEBField> GetNodeField(const QTreeWidgetItem* node) const;
  TZEBTreeNode* FindRecordNode(const zeb::IZEBRecord& record) const;
  TZEBTreeNode* SelectedNode() const;
  // Records of the checked nodes (check-box mode) or of the selected ones.
  std::shared_ptr<zeb::IZEBRecordList> GetCheckedRecords() const;
  void SelectAll();

  // Full build and in-place update.
  void BuildNodes();
  void SyncNodes();

  // The end of editing a node's text (what the in-place editor calls).
  void EditNode(TZEBTreeNode* node, std::string text);
  bool CanEdit(const QTreeWidgetItem* node) const;

  // Navigation and state queries of a toolbar.
  void SelectPrevious();
  void SelectNext();
  void SelectFirst();
  void SelectLast();
  void ExpandSelected(bool recursive);
  void CollapseSelected(bool recursive);
  void ExpandAllNodes();
  void CollapseAllNodes();
  bool HasPrevious() const;
  bool HasNext() const;
  bool CanSelectFirst() const;
  bool CanSelectLast() const;
  bool SelectedHasChildren() const;
  bool IsMultiSelect() const;

  // Events.
  std::function<void(int row, const std::shared_ptr<zeb::IZEBRecord>& record, int& image,
                     int& selected)>
      OnGetNodeImage;
  std::function<void(int row, const std::shared_ptr<zeb::IZEBRecord>& record, bool& hasChildren)>
      OnQueryHasChildren;
  std::function<void(int index, const std::shared_ptr<zeb::IZEBRecord>& record, bool& changed)>
      OnLoadChildren;
  std::function<void(const std::shared_ptr<zeb::IZEBModel>& model,
                     const std::shared_ptr<zeb::IZEBCommand>& command)>
      OnLogCommand;
  std::function<void(const std::string& oldText, const std::string& newText,
                     const std::shared_ptr<zeb::IZEBField>& field,
                     const std::shared_ptr<zeb::IZEBCommand>& command)>
      OnAfterRename;
  // May refuse (or allow) editing a node; called after the field test.
  std::function<void(const QTreeWidgetItem* node, bool& allow)> OnEditing;
  std::function<void(TZEBTreeNode* node, std::string& text)> OnEdited;
  std::function<void(TZEBTreeNode* node)> OnChange;
  std::function<void()> OnBound;

  // The linker's notifications.
  void RecordInserted(zeb::IZEBView& view, int index) override;
  void RecordsChanged() override;
  void RecordDeleted(int index) override;
  void FieldChanged(int, zeb::IZEBField&) override {}
  void ViewChanged(int reason) override;
  void ViewNotice() override {}
  void BeginUpdate() override;
  void EndUpdate() override;
  void FocusRecord(const std::shared_ptr<zeb::IZEBRecord>& record) override;

  // Rule checks: a tree forbids nothing.
  bool CheckRejectDelete(int, bool) override { return false; }
  bool CheckRejectInsert(zeb::IZEBView*, int, bool, bool, int) override { return false; }
  bool CheckRejectInsertChild(zeb::IZEBView*, int, bool, bool) override { return false; }
  bool CheckRejectMove(int, bool, bool, bool) override { return false; }
  bool CheckRejectLevel(int, bool, bool, bool) override { return false; }
  void* GetRowDataSource() override { return FLinker; }

 private:
  friend class TZEBViewNodeMacroTrigger;
  struct TState;
  void SaveState();
  void RestoreState();
  void UpdateChildrenFlags();
  void FireChangeIfNeeded();
  void ApplyPendingRecord();
  void PlaceRows(bool keepNodes);
  TZEBTreeNode* InsertNode(int row, TZEBTreeNode* prev, int prevLevel, int level);
  void FillNode(TZEBTreeNode* node, int row);
  void ItemExpanded(QTreeWidgetItem* item);
  void ItemEdited(QTreeWidgetItem* item);
  void SelectNode(QTreeWidgetItem* node);
  TZEBTreeNode* Root() const;
  int RootOffset() const { return FShowRoot ? 1 : 0; }

  TZEBMultiViewLinker* FLinker = nullptr;
  int FUpdateCount = 0;
  std::string FRootCaption;
  bool FShowRoot = false;
  bool FBound = false;
  bool FRebuildPending = false;
  bool FInternalChange = false;
  std::shared_ptr<zeb::IZEBRecord> FPendingRecord;
  std::vector<TZEBViewNodeSetting> FNodeSettings;
  std::unique_ptr<TState> FState;
  QList<QIcon> FImages;
};

}  // namespace grids
