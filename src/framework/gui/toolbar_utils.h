#pragma once

// Menu and toolbar items by name and path.
//
// A container is a QMenuBar, a QToolBar or a QMenu. An item made for an action is a
// TORVAActionItem: its own QAction that mirrors the action (caption, hint, enabled, visible,
// checked) and triggers it, so that one action can sit in a menu and on a toolbar under two
// item names: "mi" + the action's name from its third character on in a menu bar, "tbi" +
// the same on a toolbar ("acSave" gives "miSave" and "tbiSave"). Submenus and separators
// carry their own names. The action itself keeps the shortcut; a menu item only shows it.
//
// A path is a "|"-separated list of item names looked up from the container's root items
// downwards, each name compared without regard to case; an empty path or a missing name
// finds nothing.

#include <QAction>
#include <QPointer>
#include <QString>
#include <string>

class QMenu;
class QToolBar;
class QWidget;

namespace orva {

class TORVAActionItem : public QAction {
 public:
  explicit TORVAActionItem(QObject* parent);
  // caption: shown instead of the action's own when not empty; trimmed: shown as a toolbar
  // button's caption (no accelerator, no "..."); inMenu: the shortcut is shown beside it.
  void Bind(QAction* source, const QString& caption, bool trimmed, bool inMenu);
  QAction* Source() const { return FSource; }
  void SetTrimmed(bool trimmed);
  // Copies the action's state again.
  void Sync();

 private:
  QPointer<QAction> FSource;
  QString FCaption;
  bool FTrimmed = false;
  bool FInMenu = false;
};

namespace TORVAToolbarOpr {

// A QMenuBar, or a toolbar that holds the menu bar.
bool IsMenuBar(const QWidget* container);
// Marks a toolbar as the one holding the menu bar (no caption trimming, no display mode).
void SetMenuBarToolbar(QToolBar* toolbar, bool isMenuBar);
// "mi"/"tbi" + action name from its third character on.
std::string ItemName(const QAction* action, bool isMenuBar);
// The name an item is looked up by.
QString NameOf(const QAction* item);

// Sets item up for action: bound to it, named ItemName, captioned.
void SetupItem(TORVAActionItem* item, QAction* action, const std::string& caption,
               QWidget* container);

// New items at the end of the item found by parentPath; nil (nothing added) when the path
// finds nothing. A submenu answers its menu action.
QAction* AddItem(QWidget* container, QAction* action, const std::string& caption,
                 const std::string& parentPath);
QAction* AddSubmenu(QWidget* container, QAction* action, const std::string& caption,
                    const std::string& parentPath);
QAction* AddSeparator(QWidget* container, const std::string& name, const std::string& parentPath);
// New items beside the item found by refPath, in its parent: before it, or after it.
QAction* InsertItem(QWidget* container, QAction* action, const std::string& caption, bool before,
                    const std::string& refPath);
QAction* InsertSubmenu(QWidget* container, QAction* action, const std::string& caption, bool before,
                       const std::string& refPath);
QAction* InsertSeparator(QWidget* container, const std::string& name, bool before,
                         const std::string& refPath);

// Items directly at the end of a container (QMenuBar, QToolBar or QMenu), for building.
QAction* AppendItem(QWidget* container, QAction* action, const std::string& caption = {});
// A new submenu named name (not bound to an action) at the end of container.
QMenu* AppendSubmenu(QWidget* container, const std::string& name, const std::string& caption);
QAction* AppendSeparator(QWidget* container, const std::string& name = {});

QAction* FindByPath(QWidget* container, const std::string& path);
// The widget holding the items of item (its menu), nil for a plain item.
QWidget* ItemContainer(QAction* item);

// Shows or hides an item on its own account: an item made for an action stays hidden while
// either the action or the item is hidden.
void SetItemVisible(QAction* item, bool visible);

// Every item called name below the root, depth first from the last: a matching submenu
// loses its plain items and goes when that leaves it empty; matching plain items go.
void RemoveItem(QWidget* container, const std::string& name);
void RemoveActionItem(QWidget* container, const QAction* action);
// Each submenu directly below menu is enabled exactly when it holds an enabled item that is
// not a separator.
void UpdateSubmenusEnabled(QMenu* menu);
// Toolbar button captions without accelerators and "...", recursively.
void TrimToolbarCaptions(QToolBar* toolbar);

}  // namespace TORVAToolbarOpr

}  // namespace orva
