/*
 * Moves toolbar layouts between table records and the saved state of the main windows. Restoring
 * turns a module's records into changes grouped by window; each group is merged into that window's
 * decoded state, which is encoded and restored in one go. Saving goes the other way, reading line
 * and position from the decoded state and the rest from the toolbar itself. Both find toolbars
 * through the shared registries, so a toolbar must be registered for a module before its record
 * has an effect. The derived configuration also remembers the module restored last, to hide its
 * toolbars before the next layout.
 */
#include "framework/gui/toolbar_config.h"

#include <QMainWindow>
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "base/str_utils.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "framework/gui/qt_text.h"
#include "framework/gui/toolbar_service.h"
#include "framework/gui/toolbar_state.h"
#include "framework/gui/toolbar_utils.h"
#include "framework/gui/ui_service.h"

namespace orva {

namespace {

// Areas as the saved state numbers them.
int StateArea(Qt::ToolBarArea area) {
  switch (area) {
    case Qt::LeftToolBarArea:
      return 0;
    case Qt::RightToolBarArea:
      return 1;
    case Qt::BottomToolBarArea:
      return 3;
    default:
      return 2;
  }
}

// Null when the toolbar has no parent or its parent is not a main window.
QMainWindow* WindowOf(QToolBar* toolbar) {
  return qobject_cast<QMainWindow*>(toolbar->parentWidget());
}

// One record resolved to a live toolbar. Area, Row and Pos count only when Docked is set, Floating
// only when it is not.
struct TChange {
  QToolBar* Toolbar = nullptr;
  bool Visible = true;
  bool Docked = true;
  Qt::ToolBarArea Area = Qt::TopToolBarArea;
  int Row = 0;
  int Pos = 0;
  QRect Floating;
};

// The records of a module, in table order.
std::vector<std::shared_ptr<zeb::IZEBRecord>> ModuleRecords(zeb::IZEBTable& table, int moduleId) {
  const auto list = table.Select(
      [&](zeb::IZEBRecord& record) { return record.GetAsInteger("ModuleID") == moduleId; });
  return list->ToArray();
}

// Used when the window's state cannot be decoded or restored. Docked toolbars are added to their
// area in list order without regard to Row and Pos; floating ones only get their visibility.
void Fallback(QMainWindow* window, const std::vector<TChange>& changes) {
  for (const auto& change : changes) {
    if (change.Docked) window->addToolBar(change.Area, change.Toolbar);
    change.Toolbar->setVisible(change.Visible);
  }
}

// Takes all changes of a window together, because the saved state describes the whole window. The
// named toolbars are first taken out of the state and then inserted again at their recorded
// places.
void Apply(QMainWindow* window, std::vector<TChange> changes) {
  TORVAToolbarState state;
  if (!ORVAToolbarState::Decode(window->saveState(), state)) {
    Fallback(window, changes);
    return;
  }
  // The lines the changed toolbars leave empty stay until they are placed, so that a record's
  // row is counted as it was saved and the toolbars the records do not name keep their lines.
  for (const auto& change : changes) state.Remove(change.Toolbar->objectName());
  // Docked toolbars come first, by area, row and position, so the lines added for floating ones
  // cannot disturb the row counts of the docked ones. The stable sort keeps record order for equal
  // places.
  std::stable_sort(changes.begin(), changes.end(), [](const TChange& a, const TChange& b) {
    if (a.Docked != b.Docked) return a.Docked;
    if (StateArea(a.Area) != StateArea(b.Area)) return StateArea(a.Area) < StateArea(b.Area);
    return a.Row != b.Row ? a.Row < b.Row : a.Pos < b.Pos;
  });
  // Keeps a toolbar name instead of a line index, as an index could shift when lines are added;
  // Find looks the line up afresh.
  std::map<std::pair<int, int>, QString> rowLines;  // (area, row) -> first toolbar placed there
  std::set<QString> placed;
  for (const auto& change : changes) {
    TORVAToolbarStateItem item;
    item.Name = change.Toolbar->objectName();
    item.Shown = change.Visible;
    int line = 0;
    if (change.Docked) {
      const int area = StateArea(change.Area);
      item.Vertical = area < 2;
      item.Pos = std::max(0, change.Pos);
      const auto key = std::make_pair(area, change.Row);
      // A later toolbar of the same recorded row joins the line its first toolbar got, even if
      // that row number was clamped.
      if (const auto it = rowLines.find(key); it != rowLines.end()) {
        int item0 = 0;
        state.Find(it->second, line, item0);
      } else {
        int rows = 0;
        for (const auto& l : state.Lines) rows += l.Area == area ? 1 : 0;
        // The row is limited to the number of lines the area has now: with 2 lines, a recorded row
        // 5 becomes 2, the place after the last line, and a negative row becomes 0.
        line = state.LineOf(area, std::min(std::max(0, change.Row), rows));
        rowLines[key] = item.Name;
      }
    } else {
      item.Floating = true;
      item.Vertical = change.Toolbar->orientation() == Qt::Vertical;
      item.Rect = change.Floating;
      int rows = 0;
      for (const auto& l : state.Lines) rows += l.Area == 2 ? 1 : 0;
      // A floating toolbar still needs a line in the state to belong to; it gets the place after
      // the last line of the top area.
      line = state.LineOf(2, rows);
    }
    // At equal positions a placed toolbar goes before one the records do not name.
    auto& items = state.Lines[static_cast<std::size_t>(line)].Items;
    // Items stay ordered by Pos. If a line holds placed A and unnamed B, both at 0, a new C at 0
    // skips A and stops at B, giving A, C, B.
    const auto at = std::find_if(items.begin(), items.end(), [&](const auto& other) {
      return other.Pos > item.Pos || (other.Pos == item.Pos && !placed.count(other.Name));
    });
    items.insert(at, item);
    placed.insert(item.Name);
  }
  // Lines still empty after placing have served their purpose for row counting and are dropped
  // before encoding.
  state.Lines.erase(std::remove_if(state.Lines.begin(), state.Lines.end(),
                                   [](const auto& line) { return line.Items.empty(); }),
                    state.Lines.end());
  // restoreState refuses data whose version differs from the one passed, so the version decoded
  // from the window's own state is used.
  if (!window->restoreState(ORVAToolbarState::Encode(state), state.Version)) {
    Fallback(window, changes);
  }
}

}  // namespace

TORVAToolbarConfig::TORVAToolbarConfig(std::shared_ptr<zeb::IZEBTable> table)
    : FTable(std::move(table)) {}

TORVAToolbarCenter& TORVAToolbarConfig::Toolbars() const {
  return TORVAUiService::Instance().GetToolbarCenter();
}

TORVATBDockCenter& TORVAToolbarConfig::Docks() const {
  return TORVAUiService::Instance().GetTBDockCenter();
}

void TORVAToolbarConfig::ApplyDisplayMode(QToolBar* toolbar, bool showText) {
  if (toolbar == nullptr || TORVAToolbarOpr::IsMenuBar(toolbar)) return;
  toolbar->setToolButtonStyle(showText ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
}

void TORVAToolbarConfig::RestoreLayout(int moduleId) {
  TORVATBDockCenter& docks = Docks();
  docks.BeginUpdateAll();
  // The destructor turns repainting on again on every way out, including the return for a missing
  // table.
  struct TEnd {
    TORVATBDockCenter& Docks;
    ~TEnd() { Docks.EndUpdateAll(); }
  } end{docks};
  if (!FTable) return;
  std::map<QMainWindow*, std::vector<TChange>> windows;
  for (const auto& record : ModuleRecords(*FTable, moduleId)) {
    QToolBar* toolbar = Toolbars().FindToolbar(record->GetAsString("ToolbarName"), moduleId);
    // A record may name a toolbar that is not registered for this module or was deleted; it is
    // skipped and stays in the table.
    if (toolbar == nullptr) continue;
    TChange change;
    change.Toolbar = toolbar;
    change.Visible = record->GetAsBoolean("VisibleFlag");
    const TORVATBDockInfo* dock = Docks().FindDockInfo(record->GetAsString("DockName"));
    // An empty or unknown dock name means floating, and the toolbar then stays with the window
    // that is its parent.
    QMainWindow* window = dock != nullptr ? dock->Window.data() : WindowOf(toolbar);
    if (dock != nullptr) {
      // The toolbar must belong to the dock's window before Apply runs, since restoreState only
      // places toolbars of its own window.
      if (WindowOf(toolbar) != window) window->addToolBar(dock->Area, toolbar);
      change.Area = dock->Area;
      change.Row = record->GetAsInteger("DockRow");
      change.Pos = record->GetAsInteger("DockPos");
    } else {
      change.Docked = false;
      const QSize hint = toolbar->sizeHint();
      const int width = record->GetAsInteger("Width");
      const int height = record->GetAsInteger("Height");
      // A stored width or height of 0 or less gives way to the size hint, each on its own.
      change.Floating =
          QRect(record->GetAsInteger("Left"), record->GetAsInteger("Top"),
                width > 0 ? width : hint.width(), height > 0 ? height : hint.height());
    }
    ApplyDisplayMode(toolbar, record->GetAsBoolean("ShowText"));
    // Without a main window there is no state to merge into, so only the visibility can be
    // applied.
    if (window == nullptr) {
      toolbar->setVisible(change.Visible);
      continue;
    }
    windows[window].push_back(change);
  }
  for (auto& [window, changes] : windows) Apply(window, std::move(changes));
}

// Matches the name without case and takes the first hit if several records fit.
std::shared_ptr<zeb::IZEBRecord> TORVAToolbarConfig::FindRecord(int moduleId,
                                                                QToolBar* toolbar) const {
  if (!FTable) return nullptr;
  const std::string name = FromQ(toolbar->objectName());
  const auto list = FTable->Select([&](zeb::IZEBRecord& record) {
    return record.GetAsInteger("ModuleID") == moduleId &&
           base::SameText(record.GetAsString("ToolbarName"), name);
  });
  return list->Count() > 0 ? list->Item(0) : nullptr;
}

// Needs a table; both callers check for it first.
std::shared_ptr<zeb::IZEBRecord> TORVAToolbarConfig::FindOrAppend(int moduleId, QToolBar* toolbar) {
  if (auto record = FindRecord(moduleId, toolbar)) return record;
  auto record = FTable->NewRecord();
  record->SetAsInteger("ModuleID", moduleId);
  record->SetAsString("ToolbarName", FromQ(toolbar->objectName()));
  record = FTable->Append(record);
  // RestoreLayout looks toolbars up in the module's list, so without this registration the new
  // record would be skipped there.
  Toolbars().RegisterModuleToolbar(toolbar, moduleId);
  return record;
}

void TORVAToolbarConfig::SaveLayout(int moduleId) {
  if (moduleId == 1 || !FTable) return;
  // A copy of the lists is needed because FindOrAppend can add to a module's list during the loop.
  // A toolbar in both lists is written twice, to the same record with the same values.
  std::vector<QPointer<QToolBar>> toolbars;
  auto add = [&](int module) {
    if (const auto* list = Toolbars().GetModuleToolbars(module)) {
      toolbars.insert(toolbars.end(), list->begin(), list->end());
    }
  };
  if (moduleId != -1) add(-1);
  add(moduleId);
  // Each window's state is decoded once and shared by its toolbars; the entry is kept even when
  // decoding fails.
  std::map<QMainWindow*, TORVAToolbarState> states;
  for (const auto& toolbar : toolbars) {
    if (!toolbar) continue;
    QMainWindow* window = WindowOf(toolbar);
    // A floating toolbar is a top-level window. Its DockName stays empty, which RestoreLayout
    // reads as floating.
    const bool floating = toolbar->isWindow();
    std::string dockName;
    int row = 0;
    int pos = 0;
    if (window != nullptr && !floating) {
      dockName = Docks().DockNameOf(window, window->toolBarArea(toolbar));
      auto it = states.find(window);
      if (it == states.end()) {
        TORVAToolbarState state;
        if (ORVAToolbarState::Decode(window->saveState(), state)) {
          state.Lines.erase(std::remove_if(state.Lines.begin(), state.Lines.end(),
                                           [](const auto& line) { return line.Items.empty(); }),
                            state.Lines.end());
        }
        it = states.emplace(window, std::move(state)).first;
      }
      int line = 0;
      int item = 0;
      if (it->second.Find(toolbar->objectName(), line, item)) {
        row = it->second.RowOf(line);
        pos = it->second.Lines[static_cast<std::size_t>(line)]
                  .Items[static_cast<std::size_t>(item)]
                  .Pos;
      }
    }
    auto record = FindOrAppend(moduleId, toolbar);
    record->SetAsString("DockName", dockName);
    record->SetAsInteger("Left", toolbar->x());
    record->SetAsInteger("Top", toolbar->y());
    record->SetAsInteger("DockRow", row);
    record->SetAsInteger("DockPos", pos);
    record->SetAsInteger("Width", toolbar->width());
    record->SetAsInteger("Height", toolbar->height());
    // isHidden tells whether the toolbar itself was hidden; isVisible would also be false while
    // its main window is not shown. ShowText is not written here but by SetShowText.
    record->SetAsBoolean("VisibleFlag", !toolbar->isHidden());
  }
}

bool TORVAToolbarConfig::GetShowText(QToolBar* toolbar, int moduleId) const {
  const auto record = toolbar != nullptr ? FindRecord(moduleId, toolbar) : nullptr;
  return record == nullptr || record->GetAsBoolean("ShowText");
}

void TORVAToolbarConfig::SetShowText(QToolBar* toolbar, int moduleId, bool showText) {
  if (toolbar == nullptr) return;
  // The display changes even without a table; it is then just not stored.
  ApplyDisplayMode(toolbar, showText);
  if (!FTable) return;
  FindOrAppend(moduleId, toolbar)->SetAsBoolean("ShowText", showText);
}

void TORVAToolbarConfig::HideUnlistedToolbars(int moduleId) {
  const auto* list = Toolbars().GetModuleToolbars(moduleId);
  if (list == nullptr) return;
  // Names are kept in upper case so that the lookup ignores case. Without a table the set stays
  // empty and every toolbar of the module is hidden.
  std::set<std::string> listed;
  if (FTable) {
    for (const auto& record : ModuleRecords(*FTable, -1)) {
      listed.insert(base::UpperCase(record->GetAsString("ToolbarName")));
    }
  }
  // The loop runs over a copy, so it stays valid if hiding a toolbar leads to a change in the
  // registry.
  const std::vector<QPointer<QToolBar>> toolbars = *list;
  for (const auto& toolbar : toolbars) {
    if (!toolbar) continue;
    const bool docked = !toolbar->isWindow() && WindowOf(toolbar) != nullptr;
    if (docked && listed.count(base::UpperCase(FromQ(toolbar->objectName()))) > 0) continue;
    toolbar->hide();
  }
}

void TVPQToolbarConfig::RestoreLayout(int moduleId) {
  // Returning before FLastModule is set matters: going from module 5 to 1 to 7 still hides the
  // toolbars of 5 when 7 is restored.
  if (moduleId == 1) return;
  TORVATBDockCenter& docks = Docks();
  docks.BeginUpdateAll();
  struct TEnd {
    TORVATBDockCenter& Docks;
    ~TEnd() { Docks.EndUpdateAll(); }
  } end{docks};
  // Must come before the restore, or it would hide toolbars both modules share right after they
  // were shown. Before the first restore FLastModule is kNoModule.
  HideUnlistedToolbars(FLastModule);
  TORVAToolbarConfig::RestoreLayout(moduleId);
  FLastModule = moduleId;
}

void TVPQToolbarConfig::SaveLayout(int moduleId) {
  if (moduleId == 1) return;
  TORVAToolbarConfig::SaveLayout(moduleId);
}

}  // namespace orva
