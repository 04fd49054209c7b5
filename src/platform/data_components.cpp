/*
 * Implements the component tree that forms are built from, the providers that hand out engine
 * views, and the data source that combines several of those views. Opening runs downwards: the
 * data source opens its items, an item opens its view, and a view activates its table provider
 * before it builds a filtered engine view. Changes run upwards through the client lists, from
 * table provider to view to item to data source. While a form is read, the setters that would open
 * or close something only store the wish, and Loaded carries it out later. A changing notice has
 * to be followed by a changed one even after a failure, because the data source counts the pairs.
 * Links between providers and their clients do not own anything, so a destroying notice makes the
 * other side drop its pointer.
 */
#include "platform/data_components.h"

#include <algorithm>

#include "base/format.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/table.h"
#include "platform/data_components_vars.h"
#include "platform/zeb_exception.h"
#include "platform/zeb_utils.h"

namespace zeb {

// ---- components ---------------------------------------------------------------------------

TZEBComponent::TZEBComponent(TZEBComponent* owner, std::string name)
    : FOwner(nullptr), FName(std::move(name)) {
  // Runs before any derived constructor body, so components told about the newcomer here see just
  // its base part, with the name already set.
  if (owner) owner->Insert(this);
}

TZEBComponent::~TZEBComponent() {
  // Set before the children go, so that Remove, which each child's destructor calls on this owner,
  // skips the notices to siblings that are about to be deleted too.
  FDestroying = true;
  while (!FComponents.empty()) delete FComponents.back();  // each leaves the list itself
  if (FOwner) FOwner->Remove(this);
}

TZEBComponent* TZEBComponent::FindComponent(std::string_view name) const {
  // Components may be unnamed, and an empty request must not match the first of those.
  if (name.empty()) return nullptr;
  for (auto* component : FComponents) {
    if (base::SameText(component->Name(), name)) return component;
  }
  return nullptr;
}

void TZEBComponent::Insert(TZEBComponent* component) {
  component->FOwner = this;
  FComponents.push_back(component);
  // Iterates over a copy because a Notification override may add or remove components and so
  // invalidate the iterators of FComponents.
  for (auto* other : std::vector<TZEBComponent*>(FComponents)) {
    if (other != component) other->Notification(component, false);
  }
}

// Called from the component's base destructor, when its derived parts are already gone. Receivers
// of the notice may compare the address but must not use it as its former derived type.
void TZEBComponent::Remove(TZEBComponent* component) {
  auto it = std::find(FComponents.begin(), FComponents.end(), component);
  if (it == FComponents.end()) return;
  FComponents.erase(it);
  component->FOwner = nullptr;
  if (FDestroying) return;
  for (auto* other : std::vector<TZEBComponent*>(FComponents)) other->Notification(component, true);
  Notification(component, true);
}

void TZEBComponent::Notification(TZEBComponent*, bool) {}

void TZEBComponent::BeginRead() {
  FReading = true;
  FLoading = true;
  for (auto* component : FComponents) component->BeginRead();
}

// Works in two passes. The first clears FReading in the whole tree and fixes the order, owner
// before owned: a form with A (owning A1) and B gives form, A, A1, B. Only then does Loaded run,
// so it can use setters on any component of the tree with their full effect. The list taken
// beforehand also keeps the loop valid when a Loaded creates components, as opening a data source
// does.
void TZEBComponent::EndRead() {
  std::vector<TZEBComponent*> order;
  std::function<void(TZEBComponent*)> collect = [&](TZEBComponent* c) {
    c->FReading = false;
    order.push_back(c);
    for (auto* owned : c->FComponents) collect(owned);
  };
  collect(this);
  for (auto* component : order) {
    // A component may have been loaded early by one that depends on it, for instance a table
    // provider by its view; the cleared FLoading keeps it from being loaded twice here.
    if (component->FLoading) component->Loaded();
  }
}

namespace {

std::vector<TZEBForm*>& Forms() {
  // Allocated once and never freed, so a form destroyed while the process shuts down can still
  // take itself off the list.
  static auto* forms = new std::vector<TZEBForm*>;
  return *forms;
}

}  // namespace

TZEBForm::TZEBForm(TZEBComponent* owner, std::string name) : TZEBComponent(owner, std::move(name)) {
  Forms().push_back(this);
}

TZEBForm::~TZEBForm() {
  Forms().erase(std::remove(Forms().begin(), Forms().end(), this), Forms().end());
}

namespace ZEBDB {

TZEBComponent& Application() {
  static auto* application = new TZEBComponent(nullptr, "Application");
  return *application;
}

const std::vector<TZEBForm*>& ScreenForms() {
  return Forms();
}

}  // namespace ZEBDB

// ---- data components ----------------------------------------------------------------------

TZEBDBComponent::~TZEBDBComponent() {
  // Does nothing if a descendant's destructor has already sent the notice; the descendants here do
  // so while their own members still exist.
  NotifyDestroying();
  FClients.clear();
}

// Null and duplicates are ignored, so a client gets each message once and a single RemoveClient is
// enough to detach it. The list does not own its clients.
void TZEBDBComponent::AddClient(IZEBComponentClient* client) {
  if (client && !HasClient(client)) FClients.push_back(client);
}

void TZEBDBComponent::RemoveClient(IZEBComponentClient* client) {
  FClients.erase(std::remove(FClients.begin(), FClients.end(), client), FClients.end());
}

bool TZEBDBComponent::HasClient(const IZEBComponentClient* client) const {
  return std::find(FClients.begin(), FClients.end(), client) != FClients.end();
}

void TZEBDBComponent::Notify(int kind) {
  // Handlers may detach themselves or others, or destroy a client that is still waiting its turn.
  // The copy keeps the loop valid, and the HasClient test is made before the pointer is used.
  for (auto* client : std::vector<IZEBComponentClient*>(FClients)) {
    if (HasClient(client)) client->ComponentMessage(this, kind);
  }
}

void TZEBDBComponent::NotifyDestroying() {
  if (FDestroyingSent) return;
  FDestroyingSent = true;
  // Sets the destroying flag before the clients react, so owned components deleted from here on
  // leave without notices to their siblings.
  MarkDestroying();
  Notify(kNotifyDestroying);
}

// FActive stays true throughout while FOpened drops, which lets Open run again. The changed notice
// goes out on failure as well, since a client that counted the changing notice would otherwise
// wait forever for its partner.
void TZEBViewProvider::Reopen() {
  if (!FActive || !FOpened) return;
  Notify(kNotifyChanging);
  try {
    FOpened = false;
    Open();
  } catch (...) {
    Notify(kNotifyChanged);
    throw;
  }
  Notify(kNotifyChanged);
}

void TZEBViewProvider::SortBy(std::string_view fieldNames) {
  if (auto view = GetView()) view->SortBy(fieldNames);
}

// ---- table provider -----------------------------------------------------------------------

TZEBTableProvider::~TZEBTableProvider() {
  // Clients react to the deactivation and may throw; an exception leaving a destructor would end
  // the process.
  try {
    SetActive(false);
  } catch (...) {
  }
  NotifyDestroying();
}

std::shared_ptr<IZEBView> TZEBTableProvider::GetView() {
  if (!FTable) return nullptr;
  // The cached view is reused as long as it belongs to the current table, so a sort order set
  // through SortBy is still there at the next call. A new engine table makes a new view.
  if (!FTableView || FTableView->Table() != FTable) FTableView = FTable->View("");
  return FTableView;
}

std::string TZEBTableProvider::GetDatabaseName() {
  auto db = FTable ? FTable->Database() : nullptr;
  return db ? db->Name() : std::string();
}

std::string TZEBTableProvider::GetTableName() {
  return FTable ? FTable->Name() : std::string();
}

// Opening leaves FActive and FOpened to the descendant's Open. Closing notifies first, while
// clients can still reach the table and its view, and releases both afterwards.
void TZEBTableProvider::SetActive(bool active) {
  if (active == FActive) return;
  if (IsReading()) {
    FActive = active;
    return;
  }
  if (active) {
    Open();
  } else {
    Notify(kNotifyDeactivated);
    FActive = FOpened = false;
    FTable.reset();
    FTableView.reset();
  }
}

// ---- view parameters ----------------------------------------------------------------------

void TZEBViewParam::SetName(std::string_view name) {
  TZEBView* view = FOwner ? FOwner->Owner() : nullptr;
  if (view && view->IsReading()) {
    FName = std::string(name);
    return;
  }
  std::string text = base::Trim(name);
  if (!text.empty() && text[0] == '@') {
    text = base::Trim(text.substr(1));
    if (!text.empty()) ZEBUtils::CheckIdentifier(text, "参数名称错误");
  }
  if (!text.empty()) FName = "@" + text;
}

void TZEBViewParam::SetValue(std::string_view value) {
  FValue = std::string(value);
  TZEBView* view = FOwner ? FOwner->Owner() : nullptr;
  if (!view || view->IsReading()) return;
  // A closed view ignores the refresh; its next Open resolves the filter with the value stored
  // above.
  if (auto* refresh = dynamic_cast<IZEBViewRefresh*>(view)) refresh->RefreshFilter();
}

// Copies the stored texts directly: the name is not normalized again and the owning view is not
// refreshed.
void TZEBViewParam::Assign(const TZEBViewParam& other) {
  FName = other.FName;
  FValue = other.FValue;
}

TZEBViewParam& TZEBViewParameters::Add() {
  FItems.push_back(std::make_unique<TZEBViewParam>(this));
  return *FItems.back();
}

void TZEBViewParameters::Delete(int index) {
  if (index >= 0 && index < Count()) FItems.erase(FItems.begin() + index);
}

// Compares the stored name including its "@", so a name set as "dept" is found as "@dept".
TZEBViewParam* TZEBViewParameters::FindByName(std::string_view name) const {
  for (auto& item : FItems) {
    if (base::SameText(item->Name(), name)) return item.get();
  }
  return nullptr;
}

std::string TZEBViewParameters::EditorColumnTitle(int column) {
  switch (column) {
    case 0:
      return "Name";
    case 1:
      return "AValue";
    default:
      return {};
  }
}

std::string TZEBViewParameters::EditorCell(int column, int row) const {
  if (row < 0 || row >= Count()) return {};
  switch (column) {
    case 0:
      return Item(row).Name();
    case 1:
      return Item(row).Value();
    default:
      return {};
  }
}

// ---- views --------------------------------------------------------------------------------

TZEBView::TZEBView(TZEBComponent* owner, std::string name)
    : TZEBViewProvider(owner, std::move(name)) {
  // The first callback answers a variable from the named parameters and leaves handled untouched
  // when none matches. The second re-resolves the filter. Both capture this, so the handler has to
  // be let go before the view's members are destroyed.
  FVarHandler = TZEBDataSourceVarHandler::Create(
      this, nullptr,
      [this](const std::string& code, std::string& value, bool& handled) {
        if (auto* param = FParameters.FindByName(code)) {
          value = param->Value();
          handled = true;
        }
      },
      [this] { RefreshFilter(); }, "");
}

// The order matters: deactivate while clients can still use the engine view, drop the handler
// whose callbacks point here, leave the table's client list so it cannot message a dead view, and
// tell the clients last.
TZEBView::~TZEBView() {
  try {
    SetActive(false);
  } catch (...) {
  }
  if (FVarHandler) {
    FVarHandler->Release();
    FVarHandler.reset();
  }
  if (FTable) FTable->RemoveClient(this);
  FTable = nullptr;
  NotifyDestroying();
}

// The table has to be active before the engine view can be made, and the filter has to be resolved
// before it is passed on. A failure at any step leaves the view inactive and closed and passes the
// exception to the caller.
void TZEBView::Open() {
  try {
    if (!FTable) {
      ZEBException::RaiseComponentError("[%s]的Table属性没有设置", {Name()}, -1, this);
    }
    FTable->SetActive(true);
    FVarHandler->SetText(FFilter);
    ResolveFilter();
    CreateEngineView();
    FActive = FOpened = true;
  } catch (...) {
    FActive = FOpened = false;
    throw;
  }
}

void TZEBView::ResolveFilter() {
  FResolvedFilter = FVarHandler->IsReady() ? FVarHandler->ResolveText() : "False";
}

void TZEBView::CreateEngineView() {
  // A provider that is still being read merely stores the request to activate, so its engine table
  // can be null even though FTable is set.
  auto table = FTable ? FTable->Table() : nullptr;
  if (!table) ZEBException::RaiseComponentError("[%s]的Table属性没有设置", {Name()}, -1, this);
  FEngineView = FIsStaticView ? table->StaticView(FResolvedFilter) : table->View(FResolvedFilter);
  // A null view is taken as a rejected filter; the message shows the resolved text, with variables
  // already replaced, not the text that was set.
  if (!FEngineView) {
    ZEBException::RaiseComponentError("[%s]的过滤条件[%s]非法", {Name(), FResolvedFilter}, -1,
                                      this);
  }
}

// Changes the filter on the existing engine view, so clients keep their view and get no changing
// or changed notice. An unchanged resolved text does not touch the engine.
void TZEBView::RefreshFilter() {
  if (!FActive || !FOpened) return;
  std::string old = FResolvedFilter;
  ResolveFilter();
  if (old != FResolvedFilter && FEngineView) FEngineView->SetFilter(FResolvedFilter);
}

void TZEBView::SetFilter(std::string_view filter) {
  std::string text = base::Trim(filter);
  if (base::SameText(text, FFilter)) return;
  FFilter = text;
  // Open passes FFilter to the handler itself, so storing it is enough during reading.
  if (IsReading()) return;
  FVarHandler->SetText(FFilter);
  if (FActive) RefreshFilter();
}

void TZEBView::SetIsStaticView(bool isStatic) {
  FIsStaticView = isStatic;
  // The kind of engine view is chosen when it is created, so an open view has to be rebuilt to
  // switch.
  if (!IsReading() && FActive) Reopen();
}

// Moves the client registration first, so messages from the old provider stop before the view
// reacts. Without a table the view closes; with another one an active view reopens over it. During
// reading just the link is made, and FActive keeps the stored wish.
void TZEBView::SetTable(TZEBTableProvider* table) {
  if (table == FTable) return;
  if (FTable) FTable->RemoveClient(this);
  if (table) table->AddClient(this);
  FTable = table;
  if (IsReading()) return;
  if (!table) {
    SetActive(false);
  } else if (FActive) {
    Reopen();
  }
}

void TZEBView::SetActive(bool active) {
  if (active == FActive) return;
  if (IsReading()) {
    FActive = active;
    return;
  }
  if (active) {
    Open();
  } else {
    // Sent before the engine view is released, so that clients can still work with it while they
    // detach.
    Notify(kNotifyDeactivated);
    FActive = FOpened = false;
    FEngineView.reset();
  }
}

// FActive is at this point the wish stored during reading. The table may come later in the loading
// order, so it is loaded from here first; since this call does not look at its FLoading, a
// provider's Loaded must bear being called again. If the table is not wanted active, or does not
// become active, the view quietly turns inactive.
void TZEBView::Loaded() {
  if (FOpened) return;
  TZEBViewProvider::Loaded();
  if (!FActive) return;
  if (FTable && FTable->Active()) {
    try {
      FTable->Loaded();
    } catch (...) {
      FActive = false;
      throw;
    }
    if (FTable->Active()) {
      Open();
      return;
    }
  }
  FActive = false;
}

// Passes a table's reopen on to the view's own clients. An open view sends changing for the table,
// then changing and changed for its own Reopen, then changed for the table, so the notices nest
// and stay balanced. The catch branch sends the last one when Reopen throws.
void TZEBView::ComponentNotify(TZEBDBComponent*, int kind) {
  switch (kind) {
    case kNotifyChanging:
      Notify(kNotifyChanging);
      break;
    case kNotifyChanged:
      try {
        Reopen();
      } catch (...) {
        Notify(kNotifyChanged);
        throw;
      }
      Notify(kNotifyChanged);
      break;
    case kNotifyDeactivated:
      SetActive(false);
      break;
    case kNotifyDestroying:
      // Also detaches from the provider's client list, which still exists while the provider sends
      // this notice.
      SetTable(nullptr);
      break;
    default:
      break;
  }
}

TZEBModelContext* TZEBView::GetModelContext() {
  return FTable ? FTable->GetModelContext() : nullptr;
}

std::string TZEBView::GetDatabaseName() {
  return FTable ? FTable->GetDatabaseName() : std::string();
}

std::string TZEBView::GetTableName() {
  return FTable ? FTable->GetTableName() : std::string();
}

// ---- view proxy ---------------------------------------------------------------------------

std::string TZEBViewProxy::GetDatabaseName() {
  auto table = FEngineView ? FEngineView->Table() : nullptr;
  auto db = table ? table->Database() : nullptr;
  return db ? db->Name() : std::string();
}

std::string TZEBViewProxy::GetTableName() {
  auto table = FEngineView ? FEngineView->Table() : nullptr;
  return table ? table->Name() : std::string();
}

// Clients hear of a lost view while the old one is still in place. A new view, even the first, is
// announced through Reopen, which needs both flags set beforehand and therefore sends the changing
// and changed pair.
void TZEBViewProxy::SetView(std::shared_ptr<IZEBView> view) {
  if (view == FEngineView) return;
  if (!view) Notify(kNotifyDeactivated);
  FEngineView = std::move(view);
  FActive = FOpened = FEngineView != nullptr;
  if (FEngineView) Reopen();
}

// ---- component lists ----------------------------------------------------------------------

TZEBComponentItem::~TZEBComponentItem() {
  // Items also belong to a component owner that may free them first; leaving the list here keeps
  // it from deleting them a second time.
  if (FList) FList->Remove(this);
}

TZEBDBDataSource* TZEBComponentItem::GetParentComponent() const {
  return FList ? FList->DataSource() : nullptr;
}

int TZEBComponentItem::GetIndex() const {
  return FList ? FList->IndexOf(this) : -1;
}

void TZEBComponentItem::SetIndex(int index) {
  if (FList) FList->Move(GetIndex(), index);
}

TZEBComponentList::~TZEBComponentList() {
  // With the back-reference cleared, an item's destructor does not call back into this list.
  // FItems is emptied before the deletions too, because they can send notices that make the data
  // source look through it.
  for (auto* item : FItems) item->FList = nullptr;
  auto items = std::move(FItems);
  FItems.clear();
  for (auto it = items.rbegin(); it != items.rend(); ++it) delete *it;
}

int TZEBComponentList::IndexOf(const TZEBComponentItem* item) const {
  auto it = std::find(FItems.begin(), FItems.end(), item);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

// Unlinks the item without freeing it; its component owner, if it has one, still holds it.
void TZEBComponentList::Remove(TZEBComponentItem* item) {
  auto it = std::find(FItems.begin(), FItems.end(), item);
  if (it == FItems.end()) return;
  FItems.erase(it);
  item->FList = nullptr;
}

void TZEBComponentList::Add(TZEBComponentItem* item) {
  if (!item || item->FList == this) return;
  // An item is in one list at a time, and its single FList pointer depends on that.
  if (item->FList) item->FList->Remove(item);
  FItems.push_back(item);
  item->FList = this;
}

// The target is the item's final position, counted after it has been taken out. With A B C D,
// Move(0, 2) gives B C A D; Move(0, 9) is clamped to 3 and gives B C D A. An invalid source does
// nothing.
void TZEBComponentList::Move(int from, int to) {
  const int count = GetCount();
  if (from < 0 || from >= count) return;
  to = std::clamp(to, 0, count - 1);
  if (from == to) return;
  auto* item = FItems[from];
  FItems.erase(FItems.begin() + from);
  FItems.insert(FItems.begin() + to, item);
}

// ---- provider items -----------------------------------------------------------------------

TZEBViewProviderItem::~TZEBViewProviderItem() {
  try {
    CloseItem();
  } catch (...) {
  }
  delete FOwnView;
  FOwnView = nullptr;
  if (FView) FView->RemoveClient(this);
  FView = nullptr;
}

bool TZEBViewProviderItem::ReadingDataSource() const {
  auto* ds = GetParentComponent();
  return ds && ds->IsReading();
}

void TZEBViewProviderItem::SetView(TZEBViewProvider* view) {
  if (view == FView) return;
  // Closes with the old view still set; while the data source is read, nothing has to be closed
  // and just the link changes.
  if (!ReadingDataSource()) CloseItem();
  if (FView) FView->RemoveClient(this);
  if (view) view->AddClient(this);
  FView = view;
}

void TZEBViewProviderItem::SetFilter(std::string_view filter) {
  std::string text = base::Trim(filter);
  if (base::SameText(text, FFilter)) return;
  FFilter = text;
  if (ReadingDataSource()) return;
  // OpenItem hands the filter to the item's own view, so an open data source has to be reopened to
  // apply it. A closed one ignores the call.
  if (auto* ds = GetParentComponent()) ds->Reopen();
}

namespace {

// BuildViewNodes reads these names, so a new one takes effect when the data source next opens.
void SetKeyName(std::string& slot, std::string_view name) {
  std::string text = base::Trim(name);
  if (!base::SameText(text, slot)) slot = text;
}

}  // namespace

void TZEBViewProviderItem::SetForeignKeyFieldName(std::string_view name) {
  SetKeyName(FForeignKeyFieldName, name);
}
void TZEBViewProviderItem::SetMasterPrimaryKeyFieldName(std::string_view name) {
  SetKeyName(FMasterPrimaryKeyFieldName, name);
}
void TZEBViewProviderItem::SetParentKeyFieldName(std::string_view name) {
  SetKeyName(FParentKeyFieldName, name);
}
void TZEBViewProviderItem::SetPrimaryKeyFieldName(std::string_view name) {
  SetKeyName(FPrimaryKeyFieldName, name);
}

void TZEBViewProviderItem::SetParentComponent(TZEBDBDataSource* dataSource) {
  if (dataSource) dataSource->Providers().Add(this);
}

// The filter is copied directly, not through SetFilter, so no reopen follows. MasterIndex is
// copied as a position and refers to whatever item has that position in this item's list.
void TZEBViewProviderItem::Assign(const TZEBViewProviderItem& other) {
  FMasterIndex = other.FMasterIndex;
  SetView(other.FView);
  FFilter = other.FFilter;
  FIsDefault = other.FIsDefault;
  FIsTree = other.FIsTree;
  FIsTreeWithMasterView = other.FIsTreeWithMasterView;
  FForeignKeyFieldName = other.FForeignKeyFieldName;
  FMasterPrimaryKeyFieldName = other.FMasterPrimaryKeyFieldName;
  FParentKeyFieldName = other.FParentKeyFieldName;
  FPrimaryKeyFieldName = other.FPrimaryKeyFieldName;
}

// A table provider gives an unfiltered view, so the item puts a private TZEBView over it to apply
// its filter; for data source "Orders" and index 0 it is named "Orders_0_View". Other providers
// are activated directly. If activation fails, the private view is unlinked again so that the
// table's messages no longer reach it.
void TZEBViewProviderItem::OpenItem() {
  if (FOpened && FView && FView->Active()) return;
  if (auto* tableProvider = dynamic_cast<TZEBTableProvider*>(FView)) {
    TZEBDBDataSource* ds = GetParentComponent();
    if (!FOwnView) {
      FOwnView = new TZEBView(ds, base::Format("%s_%d_View", {ds ? ds->Name() : "", GetIndex()}));
    }
    FOwnView->SetTable(tableProvider);
    FOwnView->SetFilter(FFilter);
    FOwnView->AddClient(this);
    try {
      FOwnView->SetActive(true);
    } catch (...) {
      FOwnView->RemoveClient(this);
      FOwnView->SetFilter("");
      FOwnView->SetTable(nullptr);
      throw;
    }
  } else if (FView) {
    FView->SetActive(true);
  }
  FOpened = true;
}

void TZEBViewProviderItem::CloseItem() {
  if (!FOpened) return;
  if (FOwnView) {
    // Has to come first: closing the private view sends a deactivated notice, which would
    // otherwise reach the data source and close it in the middle of a Reopen. A provider set from
    // outside is left active, as others may be using it.
    FOwnView->RemoveClient(this);
    FOwnView->SetFilter("");
    FOwnView->SetTable(nullptr);
    FOwnView->SetActive(false);
  }
  FOpened = false;
}

std::shared_ptr<IZEBView> TZEBViewProviderItem::GetProviderView() const {
  if (!FOpened) return nullptr;
  if (FOwnView) return FOwnView->GetView();
  return FView ? FView->GetView() : nullptr;
}

// MasterIndex is a list position, so moving or removing items changes which one it names. The
// item's own index means no master, like -1, and a master that is not open yet gives null.
std::shared_ptr<IZEBView> TZEBViewProviderItem::GetMasterView() const {
  TZEBComponentList* list = List();
  if (!list || FMasterIndex == -1 || FMasterIndex == GetIndex()) return nullptr;
  if (FMasterIndex < 0 || FMasterIndex >= list->GetCount()) return nullptr;
  return static_cast<TZEBViewProviderItem*>(list->GetItem(FMasterIndex))->GetProviderView();
}

// With a private view in use, messages straight from the table provider are not forwarded, because
// the private view hears them and relays them itself. The sender is classified before the pointers
// are cleared, so a destroying notice still reaches the data source.
void TZEBViewProviderItem::ComponentMessage(TZEBDBComponent* sender, int kind) {
  const bool fromOwnView = FOwnView && sender == FOwnView;
  const bool fromView = !FOwnView && sender == FView;
  if (kind == kNotifyDestroying) {
    if (sender == FView) FView = nullptr;  // it is going; its client list goes with it
    if (sender == FOwnView) FOwnView = nullptr;
  }
  if (!fromOwnView && !fromView) return;
  if (auto* ds = GetParentComponent()) ds->ComponentNotify(sender, kind);
}

TZEBComponentItem* TZEBViewProviderList::CreateItem() {
  TZEBDBDataSource* ds = DataSource();
  // The item is created as a sibling of the data source, under the same owner, not as its child.
  auto* item = new TZEBViewProviderItem(ds ? ds->Owner() : nullptr);
  Add(item);
  return item;
}

// Checks master positions of all items before it looks at the views. With three items the valid
// masters are -1, 0, 1 and 2. The item number in the messages counts from zero, and message is
// left alone on success.
bool TZEBViewProviderList::Validate(std::string& message) const {
  const std::string name = DataSource() ? DataSource()->Name() : std::string();
  const int count = GetCount();
  for (int i = 0; i < count; ++i) {
    const int master = Item(i)->MasterIndex();
    if (master != -1 && (master < 0 || master >= count)) {
      message = base::Format("数据源[%s]中，第%d项的MasterIndex属性非法", {name, i});
      return false;
    }
  }
  for (int i = 0; i < count; ++i) {
    TZEBViewProviderItem* item = Item(i);
    if (!item->View()) {
      message = base::Format("数据源[%s]中，第%d项的View属性为空", {name, i});
      return false;
    }
    if (!item->Filter().empty() && !dynamic_cast<TZEBTableProvider*>(item->View())) {
      message =
          base::Format("数据源[%s]中，第%d项属性非法，只有Table对象才能指定Filter", {name, i});
      return false;
    }
  }
  return true;
}

TZEBViewProviderItem* TZEBViewProviderList::FindByViewName(std::string_view name) const {
  for (int i = 0; i < GetCount(); ++i) {
    TZEBViewProviderItem* item = Item(i);
    if (item->View() && base::SameText(item->View()->Name(), name)) return item;
  }
  return nullptr;
}

void TZEBViewProviderList::OpenAll() {
  for (int i = 0; i < GetCount(); ++i) Item(i)->OpenItem();
}

void TZEBViewProviderList::CloseAll() {
  for (int i = 0; i < GetCount(); ++i) Item(i)->CloseItem();
}

// ---- the data-source component ------------------------------------------------------------

TZEBDBDataSource::TZEBDBDataSource(TZEBComponent* owner, std::string name)
    : TZEBDBComponent(owner, std::move(name)), FDataSource(std::make_shared<TZEBDataSource>()) {
  // The handlers look up the public events when they fire, so those can be assigned or replaced at
  // any time, and they pass this component as the sender.
  FDataSource->SetOnRecordChanging([this](void*, const std::shared_ptr<IZEBRecord>& from,
                                          const std::shared_ptr<IZEBRecord>& to, bool& allow) {
    if (OnRecordChanging) OnRecordChanging(this, from, to, allow);
  });
  FDataSource->SetOnRecordChange([this](void*, const std::shared_ptr<IZEBRecord>& record) {
    if (OnRecordChange) OnRecordChange(this, record);
  });
}

TZEBDBDataSource::~TZEBDBDataSource() {
  try {
    SetActive(false);
  } catch (...) {
  }
  NotifyDestroying();
  // DataSourcePtr lets others keep the inner data source beyond this component's life, so the
  // handlers that capture this must be removed.
  FDataSource->SetOnRecordChanging(nullptr);
  FDataSource->SetOnRecordChange(nullptr);
}

void TZEBDBDataSource::SetActive(bool active) {
  if (active == FActive) return;
  if (IsReading()) {
    FActive = active;
    return;
  }
  if (active) {
    Open();
    Notify(kNotifyActivated);
  } else {
    Close();
  }
}

// Opens all items before describing any, since a master may stand later in the list: item 0 may
// name item 2. Nodes are added in item order, and CurrentItem relies on that to get from a node
// back to its item.
void TZEBDBDataSource::BuildViewNodes() {
  std::string message;
  if (!FProviders.Validate(message)) ZEBException::RaiseComponentError(message, -1, this);
  FDataSource->GetViewNodes().Clear();
  FProviders.OpenAll();
  for (int i = 0; i < FProviders.GetCount(); ++i) {
    TZEBViewProviderItem* item = FProviders.Item(i);
    TZEBViewInfo info;
    info.IsTree = item->IsTree();
    info.IsTreeWithMasterView = item->IsTreeWithMasterView();
    info.IsDefault = item->IsDefault();
    info.View = item->GetProviderView();
    info.MasterView = item->GetMasterView();
    info.ForeignKeyFieldName = item->ForeignKeyFieldName();
    info.MasterPrimaryKeyFieldName = item->MasterPrimaryKeyFieldName();
    info.PrimaryKeyFieldName = item->PrimaryKeyFieldName();
    info.ParentKeyFieldName = item->ParentKeyFieldName();
    FDataSource->GetViewNodes().AddViewInfo(info);
  }
}

// Does nothing during loading, where Loaded makes the call once its checks pass. The test needs
// both flags because Reopen comes here with FActive still true and FOpened false.
void TZEBDBDataSource::Open() {
  if (IsLoading() || (FActive && FOpened)) return;
  try {
    BuildViewNodes();
    FActive = FOpened = true;
    FDataSource->Open();
  } catch (...) {
    FActive = FOpened = false;
    throw;
  }
}

// Clients are told before the rows go. Unlike Reopen, this also resets the current record.
void TZEBDBDataSource::Close() {
  if (IsLoading() || !FActive) return;
  Notify(kNotifyDeactivated);
  FDataSource->Close();
  FDataSource->ResetCurrent();
  FProviders.CloseAll();
  FActive = FOpened = false;
}

void TZEBDBDataSource::Reopen() {
  if (!FActive || !FOpened) return;
  Notify(kNotifyChanging);
  try {
    FDataSource->Close();
    FProviders.CloseAll();
    FOpened = false;
    Open();
  } catch (...) {
    Notify(kNotifyChanged);
    throw;
  }
  Notify(kNotifyChanged);
}

// FActive holds the wish stored during reading. Invalid items or an inactive view turn it off
// quietly here, whereas Open raises for invalid items. The views may come later in the loading
// order, so they are loaded first, and each is tested again because loading can leave it inactive.
// The base call must precede Open, which refuses to run while FLoading is set.
void TZEBDBDataSource::Loaded() {
  if (FOpened) return;
  TZEBDBComponent::Loaded();
  if (!FActive) return;
  std::string message;
  if (!FProviders.Validate(message)) {
    FActive = false;
    return;
  }
  for (int i = 0; i < FProviders.GetCount(); ++i) {
    TZEBViewProvider* view = FProviders.Item(i)->View();
    if (!view || !view->Active()) {
      FActive = false;
      return;
    }
  }
  try {
    for (int i = 0; i < FProviders.GetCount(); ++i) {
      TZEBViewProvider* view = FProviders.Item(i)->View();
      view->Loaded();
      if (!view->Active()) {
        FActive = false;
        return;
      }
    }
  } catch (...) {
    FActive = false;
    throw;
  }
  Open();
}

void TZEBDBDataSource::Notification(TZEBComponent* component, bool removing) {
  TZEBDBComponent::Notification(component, removing);
  if (!removing) return;
  for (int i = 0; i < FProviders.GetCount(); ++i) {
    if (FProviders.GetItem(i) == component) {
      FProviders.Remove(FProviders.GetItem(i));
      return;
    }
  }
}

// FChangeCount holds the reopens still under way below, so that the data source reopens once,
// after the last. One open view over a reopening table sends changing, changing, changed, changed:
// the count goes 1, 2, 1, 0 and Reopen runs at 0. Reopening earlier would read views that are
// still changing.
void TZEBDBDataSource::ComponentNotify(TZEBDBComponent*, int kind) {
  switch (kind) {
    case kNotifyChanging:
      ++FChangeCount;
      Notify(kNotifyChanging);
      break;
    case kNotifyChanged:
      // A change finished without its start is ignored rather than unbalancing the count.
      if (FChangeCount > 0 && --FChangeCount == 0) {
        try {
          Reopen();
        } catch (...) {
          // Reopen sends a pair of its own, so the changing notice forwarded earlier still needs
          // its partner, here as well as on the normal path.
          Notify(kNotifyChanged);
          throw;
        }
      }
      Notify(kNotifyChanged);
      break;
    case kNotifyDeactivated:
    case kNotifyDestroying:
      SetActive(false);
      break;
    default:
      break;
  }
}

void TZEBDBDataSource::SetCurrentIndex(int index) {
  FDataSource->SetCurrentIndex(index);
  // Raised after each call, whether or not the index actually changed.
  if (OnCurrentIndexSet) OnCurrentIndexSet(this);
}

// Items have both tree flags on by default, so a flag alone says little; the key fields must also
// have been found, with -1 meaning not found.
bool TZEBDBDataSource::HasTreeLinks() const {
  TZEBViewNodes& nodes = FDataSource->GetViewNodes();
  for (int i = 0; i < nodes.GetCount(); ++i) {
    TZEBViewNode* node = nodes.GetItem(i);
    if (node->IsTree && node->ParentKeyFieldIndex != -1 && node->PrimaryKeyFieldIndex != -1) {
      return true;
    }
    if (node->IsTreeWithMasterView && node->ForeignKeyFieldIndex != -1 &&
        node->MasterPrimaryKeyFieldIndex != -1) {
      return true;
    }
  }
  return false;
}

// Without a current record the first item stands in. With one, a missing node or a position
// outside the list gives null.
TZEBViewProviderItem* TZEBDBDataSource::CurrentItem() const {
  if (FProviders.GetCount() == 0) return nullptr;
  if (!FDataSource->GetCurrentRecord()) return FProviders.Item(0);
  TZEBViewNode* node = FDataSource->GetCurrentViewNode();
  const int position = node ? node->GetIndex() : -1;
  if (position < 0 || position >= FProviders.GetCount()) return nullptr;
  return FProviders.Item(position);
}

TZEBModelContext* TZEBDBDataSource::GetCurrentModelContext() const {
  TZEBViewProviderItem* item = CurrentItem();
  return item && item->View() ? item->View()->GetModelContext() : nullptr;
}

// Asks the item's provider, not its private view, so a model can be found before the data source
// is open, provided the provider already has a view.
std::shared_ptr<IZEBModel> TZEBDBDataSource::GetCurrentModel() const {
  TZEBViewProviderItem* item = CurrentItem();
  auto view = item && item->View() ? item->View()->GetView() : nullptr;
  auto table = view ? view->Table() : nullptr;
  return table ? table->Model() : nullptr;
}

std::vector<TZEBComponentItem*> TZEBDBDataSource::GetChildren() const {
  std::vector<TZEBComponentItem*> children;
  for (int i = 0; i < FProviders.GetCount(); ++i) children.push_back(FProviders.GetItem(i));
  return children;
}

void TZEBDBDataSource::SetChildOrder(TZEBComponentItem* child, int order) {
  // A child that is not in the list has index -1, which Move ignores.
  FProviders.Move(FProviders.IndexOf(child), order);
}

}  // namespace zeb
