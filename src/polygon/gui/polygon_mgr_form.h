#pragma once

// "多边形管理": the custom polygon library as a tree of classes and polygons with a tile per
// polygon of the chosen class. In selection mode it answers one polygon; in management mode
// the user makes, copies, changes, renames and deletes classes and polygons, and imports and
// exports whole libraries. The form never
// saves the library: its opener does.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/gui/base_form.h"
#include "polygon/poly_library.h"

class QAction;
class QMenu;
class QScrollArea;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace vde::gui {

class TMXTXPolyViewer;

class TMXTPolygonMgrForm : public orva::TORVADialog2BaseForm {
 public:
  TMXTPolygonMgrForm(std::shared_ptr<TMXTPolyLibrary> library, bool selectionMode,
                     bool showInsertPoint, QWidget* owner = nullptr);
  ~TMXTPolygonMgrForm() override;

  // Selection mode over the user's library (loaded, never saved); on OK data holds the chosen
  // polygon.
  static int Execute(TMXTPolyData& data, bool showInsertPoint, QWidget* owner = nullptr);
  // Management mode over the user's library; what the user changed is saved when the form
  // closes. Errors are shown.
  static void Manage(QWidget* owner = nullptr);
  // The user's library file, installed from the shipped one on first use.
  static std::string LibraryPath();

  TMXTPolyLibrary& Library() { return *FLibrary; }
  QTreeWidget* Tree() const { return FTree; }
  QAction* Action(const std::string& name) const;
  std::vector<TMXTXPolyViewer*> Tiles() const;
  // The polygon chosen in selection mode.
  const TMXTPolyData& Selected() const { return FSelected; }
  void UpdateActions();

  // The actions' work (the tests call them as the buttons do).
  void NewClass();
  void NewPoly();
  void CopyPoly();
  void EditPoly();
  void DeleteNode();
  void RenameNode();
  // A whole library in or out (management mode).
  void ImportLibrary();
  void ExportLibrary();
  // The end of a rename: the node's new text is checked and stored, or the old one restored.
  void NodeEdited(QTreeWidgetItem* item);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Init();
  void FillTree();
  void NodeChanged();
  void RebuildTiles(QTreeWidgetItem* classNode);
  TMXTXPolyViewer* AddTile(std::int32_t polyID);
  void HighlightTileOf(QTreeWidgetItem* polyNode);
  void TileClicked(TMXTXPolyViewer& tile);
  void TileDoubleClicked(TMXTXPolyViewer& tile);
  void NodeDoubleClicked(QTreeWidgetItem* item);
  void AcceptSelection();
  QTreeWidgetItem* AddClassNode(std::int32_t id, const std::string& name);
  QTreeWidgetItem* AddPolyNode(QTreeWidgetItem* classNode, std::int32_t id,
                               const std::string& name);
  std::vector<TPolyNameNode> NodeTexts(const QTreeWidgetItem* except = nullptr) const;
  bool AnyNodeText(const std::string& text, bool ignoreCase) const;
  std::int32_t AddPolyToSelectedClass(const TMXTPolyData& data);

  std::shared_ptr<TMXTPolyLibrary> FLibrary;
  bool FSelectionMode;
  bool FShowInsertPoint;
  std::int32_t FShownClass = -1;
  std::string FOldText;
  bool FRenaming = false;
  bool FNoRebuild = false;
  TMXTPolyData FSelected;
  QToolBar* FToolbar;
  QMenu* FPopup;
  QTreeWidget* FTree;
  QScrollArea* FScroll;
  QWidget* FTileBox;
};

}  // namespace vde::gui
