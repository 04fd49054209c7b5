#pragma once

// The toolbar layout of each module, kept in "ToolbarInfo" of the user settings: one record
// per (ModuleID, ToolbarName) with VisibleFlag, DockName (a registered dock; empty when the
// toolbar floats), DockRow and DockPos (line of the dock and position along it), Left and
// Top (of the floating window when floating, else of the toolbar), Width, Height and
// ShowText (buttons show image and text).
//
// A layout is applied through the toolbar part of the window's saved state
// (toolbar_state.h): the records become lines and items of that state, which also floats a
// toolbar at its place. Toolbars the records do not name keep their places.

#include <QToolBar>
#include <climits>
#include <functional>
#include <memory>

namespace zeb {
class IZEBTable;
class IZEBRecord;
}  // namespace zeb

namespace orva {

class TORVAToolbarCenter;
class TORVATBDockCenter;

inline constexpr int kNoModule = -2147483647;

class TORVAToolbarConfig {
 public:
  // table: "ToolbarInfo"; the centres are the UI service's.
  explicit TORVAToolbarConfig(std::shared_ptr<zeb::IZEBTable> table);
  virtual ~TORVAToolbarConfig() = default;

  // Applies the module's records to the toolbars of that module.
  virtual void RestoreLayout(int moduleId);
  // Writes the module's toolbars (for a module other than -1, the main window's toolbars
  // first, under the module's id); nothing for module 1.
  virtual void SaveLayout(int moduleId);

  // ShowText of the toolbar's record; true when there is none.
  bool GetShowText(QToolBar* toolbar, int moduleId) const;
  void SetShowText(QToolBar* toolbar, int moduleId, bool showText);
  // Hides each toolbar of the module unless it is docked and a record of module -1 names it.
  void HideUnlistedToolbars(int moduleId);
  // Image and text, or the default display (image only, text when there is no image); a
  // toolbar holding the menu bar is left alone.
  static void ApplyDisplayMode(QToolBar* toolbar, bool showText);

  const std::shared_ptr<zeb::IZEBTable>& Table() const { return FTable; }
  int LastModule() const { return FLastModule; }

 protected:
  TORVAToolbarCenter& Toolbars() const;
  TORVATBDockCenter& Docks() const;

  std::shared_ptr<zeb::IZEBTable> FTable;
  int FLastModule = kNoModule;

 private:
  std::shared_ptr<zeb::IZEBRecord> FindRecord(int moduleId, QToolBar* toolbar) const;
  std::shared_ptr<zeb::IZEBRecord> FindOrAppend(int moduleId, QToolBar* toolbar);
};

// This system's configuration: the compare-results page (module 1) keeps whatever layout
// it finds; before another module's layout is restored, the toolbars of the module shown
// last that the main window does not list are hidden.
class TVPQToolbarConfig : public TORVAToolbarConfig {
 public:
  using TORVAToolbarConfig::TORVAToolbarConfig;
  void RestoreLayout(int moduleId) override;
  void SaveLayout(int moduleId) override;
};

// The class the main form makes its configuration from.
using TORVAToolbarConfigClass =
    std::function<std::unique_ptr<TORVAToolbarConfig>(std::shared_ptr<zeb::IZEBTable> table)>;

template <typename T>
TORVAToolbarConfigClass ORVAToolbarConfigClass() {
  return [](std::shared_ptr<zeb::IZEBTable> table) -> std::unique_ptr<TORVAToolbarConfig> {
    return std::make_unique<T>(std::move(table));
  };
}

}  // namespace orva
