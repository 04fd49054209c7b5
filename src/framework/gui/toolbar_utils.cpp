/*
 * Builds, finds, hides and removes the items of menu bars, toolbars and menus. Items made for an
 * action copy its state whenever it signals a change, and a TORVAActionItem also passes its own
 * trigger on to that action. The Add and Insert calls resolve a path with Find, then let a maker
 * create the item for the widget that will own it. Facts that Qt has no field for, such as the
 * menu bar mark and an item's own hidden flag, are kept as dynamic properties, which read as false
 * until set.
 */
#include "framework/gui/toolbar_utils.h"

#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QVariant>
#include <functional>

#include "base/str_utils.h"
#include "framework/gui/qt_text.h"
#include "framework/gui/toolbar_text.h"

namespace orva {

namespace {

constexpr char kMenuBarProperty[] = "orvaMenuBar";
constexpr char kHiddenProperty[] = "orvaItemHidden";

// The item's own wish is kept apart from its visible state, because each sync overwrites the
// latter from the action.
bool HiddenOnItsOwn(const QAction* item) {
  return item->property(kHiddenProperty).toBool();
}

QString Trimmed(const QString& text) {
  return ToQ(TORVATrimTBItemCaptionOpr::TrimCaption(FromQ(text)));
}

// Whether items made for this container are menu items (shortcut shown, caption kept).
bool IsMenuLike(const QWidget* container) {
  return qobject_cast<const QMenu*>(container) != nullptr ||
         qobject_cast<const QMenuBar*>(container) != nullptr;
}

// The root (QMenuBar or QToolBar) a container belongs to.
const QWidget* RootOf(const QWidget* container) {
  const QWidget* last = container;
  for (const QWidget* w = container; w != nullptr; w = w->parentWidget()) {
    if (qobject_cast<const QMenuBar*>(w) != nullptr ||
        qobject_cast<const QToolBar*>(w) != nullptr) {
      return w;
    }
    last = w;
  }
  return last;
}

struct TFound {
  QAction* Item = nullptr;
  QWidget* Parent = nullptr;  // the container that lists the item
};

// Goes down one menu level per name and takes the first match on each. For "miFile|miOpen" it
// finds miFile in the container, then searches its menu. A name that follows an item without a
// menu meets a null current and yields an empty result.
TFound Find(QWidget* container, const std::string& path) {
  if (path.empty()) return {};
  TFound found;
  QWidget* current = container;
  for (const auto& name : base::SplitString(path, '|')) {
    if (current == nullptr) return {};
    QAction* match = nullptr;
    for (QAction* action : current->actions()) {
      if (base::SameText(FromQ(TORVAToolbarOpr::NameOf(action)), base::Trim(name))) {
        match = action;
        break;
      }
    }
    if (match == nullptr) return {};
    found = {match, current};
    current = TORVAToolbarOpr::ItemContainer(match);
  }
  return found;
}

void Place(QWidget* parent, QAction* item, QAction* before) {
  if (before != nullptr) {
    parent->insertAction(before, item);
  } else {
    parent->addAction(item);
  }
}

// The action that comes right after ref in parent (nil at the end).
QAction* After(QWidget* parent, QAction* ref) {
  const QList<QAction*> actions = parent->actions();
  const auto index = actions.indexOf(ref);
  // Null, for the last item or an unknown ref, makes Place append.
  return index >= 0 && index + 1 < actions.size() ? actions.at(index + 1) : nullptr;
}

TORVAActionItem* MakeItem(QWidget* container, QAction* action, const std::string& caption) {
  auto* item = new TORVAActionItem(container);
  // Until it is returned nobody else knows the half-made item, so it is deleted if the setup
  // throws.
  try {
    TORVAToolbarOpr::SetupItem(item, action, caption, container);
  } catch (...) {
    delete item;
    throw;
  }
  return item;
}

// The menu is a child of root and owns the returned menu action. The action must not be null,
// since its text and state are read here. The title is set once: later changes of the action's
// text are not followed, unlike the state copied by sync.
QAction* MakeSubmenu(QWidget* root, QAction* action, const std::string& caption) {
  auto* menu = new QMenu(root);
  QAction* item = menu->menuAction();
  const bool menuBar = TORVAToolbarOpr::IsMenuBar(RootOf(root));
  const QString name = ToQ(TORVAToolbarOpr::ItemName(action, menuBar));
  menu->setObjectName(name);
  // NameOf reads the menu action's name first, so both objects carry the same one.
  item->setObjectName(name);
  QString text = caption.empty() ? action->text() : ToQ(caption);
  if (!menuBar) text = Trimmed(text);
  menu->setTitle(text);
  // The submenu follows its action's visibility and enabled state.
  auto sync = [item, action] {
    item->setVisible(action->isVisible() && !HiddenOnItsOwn(item));
    item->setEnabled(action->isEnabled());
    item->setToolTip(action->toolTip());
    item->setStatusTip(action->statusTip());
  };
  sync();
  // With menu as context the connection ends when the menu is destroyed, so sync cannot run on a
  // dead item.
  QObject::connect(action, &QAction::changed, menu, sync);
  // Read back by SetItemVisible, which has no other way from a submenu to its action.
  item->setProperty("orvaSource", QVariant::fromValue<QObject*>(action));
  return item;
}

QAction* MakeSeparator(QWidget* root, const std::string& name) {
  auto* item = new QAction(root);
  item->setSeparator(true);
  item->setObjectName(ToQ(name));
  return item;
}

using TMaker = std::function<QAction*(QWidget* target)>;

// The maker gets the target widget because the owner, the name prefix and the caption style depend
// on it. An empty path does not mean the container itself; the Append functions add there.
QAction* AddAt(QWidget* container, const TMaker& make, const std::string& parentPath) {
  const TFound found = Find(container, parentPath);
  QWidget* target = found.Item != nullptr ? TORVAToolbarOpr::ItemContainer(found.Item) : nullptr;
  // Made but not placed when the path finds nothing.
  if (target == nullptr) return make(container);
  QAction* item = make(target);
  target->addAction(item);
  return item;
}

// With items A and B, inserting after A places the new item before B, while inserting after B
// finds no successor and appends.
QAction* InsertAt(QWidget* container, const TMaker& make, bool before, const std::string& refPath) {
  const TFound found = Find(container, refPath);
  if (found.Item == nullptr) return make(container);
  QAction* item = make(found.Parent);
  Place(found.Parent, item, before ? found.Item : After(found.Parent, found.Item));
  return item;
}

}  // namespace

TORVAActionItem::TORVAActionItem(QObject* parent) : QAction(parent) {
  // A click toggles a checkable item before the source has had its say. The Sync afterwards
  // restores the source's state, for instance when an exclusive group keeps it checked and no
  // change is signalled.
  connect(this, &QAction::triggered, this, [this] {
    if (FSource) FSource->trigger();
    Sync();
  });
}

void TORVAActionItem::Bind(QAction* source, const QString& caption, bool trimmed, bool inMenu) {
  // Drops the links to the previous source, which would otherwise go on updating this item.
  if (FSource) disconnect(FSource, nullptr, this, nullptr);
  FSource = source;
  FCaption = caption;
  FTrimmed = trimmed;
  FInMenu = inMenu;
  if (source != nullptr) {
    connect(source, &QAction::changed, this, &TORVAActionItem::Sync);
    // Sync does nothing once the source is gone, so the item has to be hidden here.
    connect(source, &QObject::destroyed, this, [this] { setVisible(false); });
  }
  Sync();
}

void TORVAActionItem::SetTrimmed(bool trimmed) {
  FTrimmed = trimmed;
  Sync();
}

// The setters here may emit changed or toggled on this item but not triggered, so copying the
// state does not trigger the source.
void TORVAActionItem::Sync() {
  if (!FSource) return;
  QString text = FCaption.isEmpty() ? FSource->text() : FCaption;
  // Trimming comes before the shortcut is added, since "Save...\tCtrl+S" no longer ends in dots.
  if (FTrimmed) text = Trimmed(text);
  if (FInMenu && !FSource->shortcut().isEmpty()) {
    // Menus show the text after the tab in the shortcut column. The shortcut is not set on the
    // item, as two actions with the same key would be ambiguous to Qt.
    text += "\t" + FSource->shortcut().toString(QKeySequence::NativeText);
  }
  setText(text);
  setIcon(FSource->icon());
  setToolTip(FSource->toolTip());
  setStatusTip(FSource->statusTip());
  setEnabled(FSource->isEnabled());
  setVisible(FSource->isVisible() && !HiddenOnItsOwn(this));
  setCheckable(FSource->isCheckable());
  setChecked(FSource->isChecked());
}

namespace TORVAToolbarOpr {

bool IsMenuBar(const QWidget* container) {
  if (qobject_cast<const QMenuBar*>(container) != nullptr) return true;
  return container != nullptr && container->property(kMenuBarProperty).toBool();
}

// Call this before items are added: prefix and trimming are decided when an item is set up, and
// existing items are not revisited.
void SetMenuBarToolbar(QToolBar* toolbar, bool isMenuBar) {
  toolbar->setProperty(kMenuBarProperty, isMenuBar);
}

std::string ItemName(const QAction* action, bool isMenuBar) {
  const std::string name = action != nullptr ? FromQ(action->objectName()) : std::string();
  // A null action or a name of up to two bytes gives the bare prefix, so such items share one
  // name.
  return (isMenuBar ? "mi" : "tbi") + (name.size() > 2 ? name.substr(2) : std::string());
}

QString NameOf(const QAction* item) {
  // Menus built elsewhere may have a name only on the QMenu, not on its action.
  if (item->menu() != nullptr && item->objectName().isEmpty()) return item->menu()->objectName();
  return item->objectName();
}

void SetupItem(TORVAActionItem* item, QAction* action, const std::string& caption,
               QWidget* container) {
  const bool menuBar = IsMenuBar(RootOf(container));
  item->setObjectName(ToQ(ItemName(action, menuBar)));
  // Trimming depends on the root, the shortcut on the direct container. An item in a drop-down
  // menu of a plain toolbar is therefore trimmed and still shows its shortcut.
  item->Bind(action, ToQ(caption), !menuBar, IsMenuLike(container));
}

QAction* AddItem(QWidget* container, QAction* action, const std::string& caption,
                 const std::string& parentPath) {
  // Capturing by reference is fine here because the maker runs before AddAt returns; the same
  // holds for the makers below.
  return AddAt(
      container, [&](QWidget* target) { return MakeItem(target, action, caption); }, parentPath);
}

QAction* AddSubmenu(QWidget* container, QAction* action, const std::string& caption,
                    const std::string& parentPath) {
  return AddAt(
      container, [&](QWidget* target) { return MakeSubmenu(target, action, caption); }, parentPath);
}

QAction* AddSeparator(QWidget* container, const std::string& name, const std::string& parentPath) {
  return AddAt(
      container, [&](QWidget* target) { return MakeSeparator(target, name); }, parentPath);
}

QAction* InsertItem(QWidget* container, QAction* action, const std::string& caption, bool before,
                    const std::string& refPath) {
  return InsertAt(
      container, [&](QWidget* target) { return MakeItem(target, action, caption); }, before,
      refPath);
}

QAction* InsertSubmenu(QWidget* container, QAction* action, const std::string& caption, bool before,
                       const std::string& refPath) {
  return InsertAt(
      container, [&](QWidget* target) { return MakeSubmenu(target, action, caption); }, before,
      refPath);
}

QAction* InsertSeparator(QWidget* container, const std::string& name, bool before,
                         const std::string& refPath) {
  return InsertAt(
      container, [&](QWidget* target) { return MakeSeparator(target, name); }, before, refPath);
}

QAction* AppendItem(QWidget* container, QAction* action, const std::string& caption) {
  QAction* item = MakeItem(container, action, caption);
  container->addAction(item);
  return item;
}

// No source action is recorded, so SetItemVisible goes by its argument alone, and the caption is
// kept as given.
QMenu* AppendSubmenu(QWidget* container, const std::string& name, const std::string& caption) {
  auto* menu = new QMenu(ToQ(caption), container);
  menu->setObjectName(ToQ(name));
  menu->menuAction()->setObjectName(ToQ(name));
  container->addAction(menu->menuAction());
  return menu;
}

QAction* AppendSeparator(QWidget* container, const std::string& name) {
  QAction* item = MakeSeparator(container, name);
  container->addAction(item);
  return item;
}

QAction* FindByPath(QWidget* container, const std::string& path) {
  return Find(container, path).Item;
}

QWidget* ItemContainer(QAction* item) {
  return item != nullptr ? item->menu() : nullptr;
}

namespace {

void DeleteItem(QWidget* parent, QAction* item) {
  // Unlinking takes effect at once while deleteLater waits for the event loop, so pointers in a
  // caller's copied list stay valid during its loop.
  parent->removeAction(item);
  // Items are owned by the menus and toolbars that made them; others are only unlinked.
  if (QMenu* menu = item->menu()) {
    // Destroying the menu also destroys its menu action, so the item needs no deletion of its own.
    if (menu->parent() != nullptr) menu->deleteLater();
  } else if (item->parent() != nullptr && qobject_cast<QWidget*>(item->parent()) != nullptr) {
    item->deleteLater();
  }
}

void RemoveIn(QWidget* container, const QString& name) {
  // A copy, since DeleteItem changes the container's list during the walk.
  const QList<QAction*> actions = container->actions();
  for (auto i = actions.size(); i-- > 0;) {
    QAction* item = actions.at(i);
    const bool match = NameOf(item).compare(name, Qt::CaseInsensitive) == 0;
    if (QMenu* menu = item->menu()) {
      if (!match) {
        RemoveIn(menu, name);
        continue;
      }
      // Nested submenus of a matching menu are neither entered nor removed. A match holding two
      // plain items and one submenu loses the two items and stays.
      for (QAction* child : menu->actions()) {
        if (child->menu() == nullptr) DeleteItem(menu, child);
      }
      if (menu->actions().isEmpty()) DeleteItem(container, item);
    } else if (match) {
      DeleteItem(container, item);
    }
  }
}

}  // namespace

void RemoveItem(QWidget* container, const std::string& name) {
  // An empty name would match every unnamed separator.
  if (container == nullptr || name.empty()) return;
  RemoveIn(container, ToQ(name));
}

void RemoveActionItem(QWidget* container, const QAction* action) {
  // The prefix is taken from the container itself, not from its root, so pass the menu bar or
  // toolbar rather than a menu inside it.
  RemoveItem(container, ItemName(action, IsMenuBar(container)));
}

void SetItemVisible(QAction* item, bool visible) {
  if (item == nullptr) return;
  // Must be set before Sync, which reads it to work out the visibility.
  item->setProperty(kHiddenProperty, !visible);
  // The class has no Q_OBJECT macro, so qobject_cast cannot tell it from a plain QAction.
  if (auto* proxy = dynamic_cast<TORVAActionItem*>(item)) {
    proxy->Sync();
    return;
  }
  auto* source = qobject_cast<QAction*>(item->property("orvaSource").value<QObject*>());
  item->setVisible(visible && (source == nullptr || source->isVisible()));
}

// Nested submenus count by the enabled state they already have, so update the inner menus first. A
// submenu that is empty or holds only separators is disabled.
void UpdateSubmenusEnabled(QMenu* menu) {
  if (menu == nullptr) return;
  for (QAction* item : menu->actions()) {
    QMenu* sub = item->menu();
    if (sub == nullptr) continue;
    bool any = false;
    for (QAction* child : sub->actions()) {
      if (!child->isSeparator() && child->isEnabled()) any = true;
    }
    item->setEnabled(any);
  }
}

void TrimToolbarCaptions(QToolBar* toolbar) {
  if (toolbar == nullptr) return;
  toolbar->setUpdatesEnabled(false);
  std::function<void(QWidget*)> trim = [&](QWidget* container) {
    for (QAction* action : container->actions()) {
      if (auto* item = dynamic_cast<TORVAActionItem*>(action)) {
        // Sets the flag instead of the text, because the next Sync would bring the untrimmed
        // caption back.
        item->SetTrimmed(true);
      } else if (QMenu* menu = action->menu()) {
        menu->setTitle(Trimmed(menu->title()));
        trim(menu);
      } else if (!action->isSeparator()) {
        action->setText(Trimmed(action->text()));
      }
    }
  };
  trim(toolbar);
  toolbar->setUpdatesEnabled(true);
}

}  // namespace TORVAToolbarOpr

}  // namespace orva
