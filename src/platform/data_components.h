#pragma once

// Data components: non-visual components that forms place beside their grids.
//
// TZEBComponent stands in for the component model the forms are built from: an owner that
// frees what it owns, a name found by the owner, a reading state in which setters only store
// their values (Loaded then acts on them), and a notice to the owner's components when one of
// them goes away.
//
// Data components (TZEBDBComponent) keep a list of clients and tell them about state changes
// (the component message 4024 with one of the kinds below). View providers hand an engine
// view to a data-source component: TZEBViewProxy carries a view that code sets; TZEBView
// makes a filtered view over a table provider, with "@" variables and named parameters in its
// filter; TZEBTableProvider is the base of components that open an engine table.
// TZEBDBDataSource owns a TZEBDataSource (platform/data_source.h) and a list of items, one per
// view, each naming a view provider, its master item and its key fields; opening it opens the
// views, describes them to the data source and opens that.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data_source.h"

namespace zeb {

class IZEBModel;
class IZEBCommand;
class IZEBCommandLog;
class TZEBDBComponent;
class TZEBDBDataSource;
class TZEBDataSourceVarHandler;

// The component message and its kinds.
inline constexpr int kZEBComponentMessage = 4024;
inline constexpr int kNotifyActivated = 1;    // a data source opened
inline constexpr int kNotifyChanging = 2;     // a reopen begins
inline constexpr int kNotifyChanged = 3;      // a reopen is done
inline constexpr int kNotifyDeactivated = 4;  // closed, deactivated, a proxy lost its view
inline constexpr int kNotifyDestroying = 5;   // the component is being destroyed

// Whatever hears a data component's messages.
class IZEBComponentClient {
 public:
  virtual ~IZEBComponentClient() = default;
  virtual void ComponentMessage(TZEBDBComponent* sender, int kind) = 0;
};

class TZEBComponent {
 public:
  // The owner (may be null) takes the component over and frees it with itself.
  explicit TZEBComponent(TZEBComponent* owner = nullptr, std::string name = "");
  virtual ~TZEBComponent();
  TZEBComponent(const TZEBComponent&) = delete;
  TZEBComponent& operator=(const TZEBComponent&) = delete;

  const std::string& Name() const { return FName; }
  void SetName(std::string name) { FName = std::move(name); }
  TZEBComponent* Owner() const { return FOwner; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TZEBComponent* Component(int index) const { return FComponents.at(index); }
  // The owned component of that name (letter case ignored), or null.
  TZEBComponent* FindComponent(std::string_view name) const;

  // While a form is read, setters only store values; EndRead calls Loaded on this component
  // and everything it owns (owned components first, in creation order).
  bool IsReading() const { return FReading; }
  bool IsLoading() const { return FLoading; }
  void BeginRead();
  void EndRead();
  virtual void Loaded() { FLoading = false; }
  bool IsDesigning() const { return FDesigning; }
  void SetDesigning(bool designing) { FDesigning = designing; }
  bool IsDestroying() const { return FDestroying; }

  // A component of the same owner is being removed (removing) or was added.
  virtual void Notification(TZEBComponent* component, bool removing);

  // Published Boolean properties by name (what a component-state handler drives).
  virtual bool HasBoolProperty(std::string_view /*name*/) const { return false; }
  virtual void SetBoolProperty(std::string_view /*name*/, bool /*value*/) {}

 protected:
  void MarkDestroying() { FDestroying = true; }

 private:
  void Insert(TZEBComponent* component);
  void Remove(TZEBComponent* component);

  TZEBComponent* FOwner;
  std::string FName;
  std::vector<TZEBComponent*> FComponents;  // owned
  bool FReading = false;
  bool FLoading = false;
  bool FDesigning = false;
  bool FDestroying = false;
};

// A form: a component that the screen's form list knows while it lives.
class TZEBForm : public TZEBComponent {
 public:
  explicit TZEBForm(TZEBComponent* owner = nullptr, std::string name = "");
  ~TZEBForm() override;
};

namespace ZEBDB {
// The process's application component (the owner of forms).
TZEBComponent& Application();
// The forms that exist, in creation order.
const std::vector<TZEBForm*>& ScreenForms();
}  // namespace ZEBDB

class TZEBDBComponent : public TZEBComponent, public IZEBComponentClient {
 public:
  using TZEBComponent::TZEBComponent;
  ~TZEBDBComponent() override;

  void AddClient(IZEBComponentClient* client);
  void RemoveClient(IZEBComponentClient* client);
  bool HasClient(const IZEBComponentClient* client) const;
  // Sends the message to every client of a snapshot that is still a client when its turn
  // comes.
  void Notify(int kind);
  // Tells the clients 5 once; a descendant calls it at the end of its destructor's work, while
  // its own members are still there for the clients' reactions.
  void NotifyDestroying();
  virtual void ComponentNotify(TZEBDBComponent* /*sender*/, int /*kind*/) {}
  void ComponentMessage(TZEBDBComponent* sender, int kind) override {
    ComponentNotify(sender, kind);
  }

 private:
  std::vector<IZEBComponentClient*> FClients;
  bool FDestroyingSent = false;
};

// Where commands made through a data component are logged.
using TZEBLogCommandEvent =
    std::function<void(void* sender, const std::shared_ptr<IZEBModel>& model,
                       const std::shared_ptr<IZEBCommand>& command, std::string& undoPrompt,
                       std::string& redoPrompt, bool& handled)>;

class TZEBModelContext {
 public:
  std::shared_ptr<IZEBModel> Model;
  std::shared_ptr<IZEBCommandLog> CommandLog;
  TZEBModelContext* Parent = nullptr;
  TZEBLogCommandEvent OnLogCommand;
};

class TZEBViewProvider : public TZEBDBComponent {
 public:
  using TZEBDBComponent::TZEBDBComponent;

  bool Active() const { return FActive; }
  bool Opened() const { return FOpened; }
  virtual void Open() = 0;
  virtual TZEBModelContext* GetModelContext() = 0;
  virtual std::shared_ptr<IZEBView> GetView() = 0;
  virtual void SetActive(bool active) = 0;
  virtual std::string GetDatabaseName() { return {}; }
  virtual std::string GetTableName() { return {}; }
  // Only when active and opened: tells the clients 2, reopens, and tells them 3.
  void Reopen();
  void SortBy(std::string_view fieldNames);

 protected:
  bool FActive = false;
  bool FOpened = false;
};

// Base of components that open an engine table; a descendant's Open sets FTable.
class TZEBTableProvider : public TZEBViewProvider {
 public:
  using TZEBViewProvider::TZEBViewProvider;
  ~TZEBTableProvider() override;

  const std::shared_ptr<IZEBTable>& Table() const { return FTable; }
  // A view of the whole table (nil without table).
  std::shared_ptr<IZEBView> GetView() override;
  std::string GetDatabaseName() override;
  std::string GetTableName() override;
  void SetActive(bool active) override;

 protected:
  std::shared_ptr<IZEBTable> FTable;

 private:
  std::shared_ptr<IZEBView> FTableView;
};

class IZEBViewRefresh {
 public:
  virtual ~IZEBViewRefresh() = default;
  virtual void RefreshFilter() = 0;
};

class TZEBViewParameters;

// A named parameter of a view's filter: a variable "@Name" whose value is the text Value.
class TZEBViewParam {
 public:
  explicit TZEBViewParam(TZEBViewParameters* owner) : FOwner(owner) {}
  const std::string& Name() const { return FName; }
  // Trimmed, given a leading "@"; a name written with "@" is checked as an identifier
  // (failing raises). An empty text leaves the name as it was. Stored as it stands while the
  // owning view is read.
  void SetName(std::string_view name);
  const std::string& Value() const { return FValue; }
  // Re-filters the owning view (unless it is being read).
  void SetValue(std::string_view value);
  const std::string& DisplayName() const { return FName; }
  void Assign(const TZEBViewParam& other);

 private:
  TZEBViewParameters* FOwner;
  std::string FName;
  std::string FValue;
};

class TZEBView;

class TZEBViewParameters {
 public:
  explicit TZEBViewParameters(TZEBView* owner) : FOwner(owner) {}
  TZEBView* Owner() const { return FOwner; }
  TZEBViewParam& Add();
  int Count() const { return static_cast<int>(FItems.size()); }
  TZEBViewParam& Item(int index) const { return *FItems.at(index); }
  void Delete(int index);
  // The first parameter of that name (letter case ignored), or null.
  TZEBViewParam* FindByName(std::string_view name) const;
  // The collection editor's grid: columns "Name" and "AValue".
  static int EditorColumnCount() { return 2; }
  static std::string EditorColumnTitle(int column);
  std::string EditorCell(int column, int row) const;

 private:
  TZEBView* FOwner;
  std::vector<std::unique_ptr<TZEBViewParam>> FItems;
};

// A filtered view over a table provider. Variables in the filter are replaced by their values
// before the engine sees it; while a variable's data source is not active the view gets the
// filter "False" (no records) and switches to the real one when the data source opens.
class TZEBView : public TZEBViewProvider, public IZEBViewRefresh {
 public:
  explicit TZEBView(TZEBComponent* owner = nullptr, std::string name = "");
  ~TZEBView() override;

  // Raises EZEBComponentException "[%s]的Table属性没有设置" (-1) without a table provider.
  void Open() override;
  void SetActive(bool active) override;
  TZEBModelContext* GetModelContext() override;
  std::shared_ptr<IZEBView> GetView() override { return FEngineView; }
  std::string GetDatabaseName() override;
  std::string GetTableName() override;
  void Loaded() override;
  void ComponentNotify(TZEBDBComponent* sender, int kind) override;
  void RefreshFilter() override;

  const std::string& Filter() const { return FFilter; }
  void SetFilter(std::string_view filter);
  bool IsStaticView() const { return FIsStaticView; }
  void SetIsStaticView(bool isStatic);
  TZEBTableProvider* Table() const { return FTable; }
  void SetTable(TZEBTableProvider* table);
  TZEBViewParameters& Parameters() { return FParameters; }
  const std::string& ResolvedFilter() const { return FResolvedFilter; }

 private:
  void ResolveFilter();
  void CreateEngineView();

  std::string FFilter;
  bool FIsStaticView = false;
  TZEBTableProvider* FTable = nullptr;
  TZEBViewParameters FParameters{this};
  std::shared_ptr<IZEBView> FEngineView;
  std::string FResolvedFilter;
  std::shared_ptr<TZEBDataSourceVarHandler> FVarHandler;
};

// Carries an engine view that code sets.
class TZEBViewProxy : public TZEBViewProvider {
 public:
  using TZEBViewProvider::TZEBViewProvider;
  ~TZEBViewProxy() override { NotifyDestroying(); }

  void Open() override { FOpened = FEngineView != nullptr; }
  TZEBModelContext* GetModelContext() override { return nullptr; }
  std::shared_ptr<IZEBView> GetView() override { return FEngineView; }
  void SetActive(bool) override {}
  std::string GetDatabaseName() override;
  std::string GetTableName() override;
  // nil tells the clients 4 and leaves the proxy inactive; a view reopens it (2, then 3).
  void SetView(std::shared_ptr<IZEBView> view);

 private:
  std::shared_ptr<IZEBView> FEngineView;
};

class TZEBComponentList;

class TZEBComponentItem : public TZEBComponent {
 public:
  using TZEBComponent::TZEBComponent;
  ~TZEBComponentItem() override;

  TZEBComponentList* List() const { return FList; }
  // The list's data source (form files keep items as its children).
  TZEBDBDataSource* GetParentComponent() const;
  bool HasParent() const { return GetParentComponent() != nullptr; }
  int GetIndex() const;
  void SetIndex(int index);

 private:
  friend class TZEBComponentList;
  TZEBComponentList* FList = nullptr;
};

class TZEBComponentList {
 public:
  explicit TZEBComponentList(TZEBDBDataSource* dataSource) : FDataSource(dataSource) {}
  // Clears every item's back-reference, then frees the items from the last to the first.
  virtual ~TZEBComponentList();
  TZEBComponentList(const TZEBComponentList&) = delete;
  TZEBComponentList& operator=(const TZEBComponentList&) = delete;

  TZEBDBDataSource* DataSource() const { return FDataSource; }
  int GetCount() const { return static_cast<int>(FItems.size()); }
  TZEBComponentItem* GetItem(int index) const { return FItems.at(index); }
  int IndexOf(const TZEBComponentItem* item) const;
  void Remove(TZEBComponentItem* item);
  // Appends item (taken out of another list first).
  void Add(TZEBComponentItem* item);
  void Move(int from, int to);
  virtual TZEBComponentItem* CreateItem() = 0;

 private:
  TZEBDBDataSource* FDataSource;
  std::vector<TZEBComponentItem*> FItems;
};

class TZEBViewProviderItem : public TZEBComponentItem, public IZEBComponentClient {
 public:
  using TZEBComponentItem::TZEBComponentItem;
  ~TZEBViewProviderItem() override;

  int MasterIndex() const { return FMasterIndex; }
  void SetMasterIndex(int index) { FMasterIndex = index; }
  TZEBViewProvider* View() const { return FView; }
  void SetView(TZEBViewProvider* view);
  const std::string& Filter() const { return FFilter; }
  void SetFilter(std::string_view filter);
  bool IsDefault() const { return FIsDefault; }
  void SetIsDefault(bool value) { FIsDefault = value; }
  bool IsTree() const { return FIsTree; }
  void SetIsTree(bool value) { FIsTree = value; }
  bool IsTreeWithMasterView() const { return FIsTreeWithMasterView; }
  void SetIsTreeWithMasterView(bool value) { FIsTreeWithMasterView = value; }
  const std::string& ForeignKeyFieldName() const { return FForeignKeyFieldName; }
  void SetForeignKeyFieldName(std::string_view name);
  const std::string& MasterPrimaryKeyFieldName() const { return FMasterPrimaryKeyFieldName; }
  void SetMasterPrimaryKeyFieldName(std::string_view name);
  const std::string& ParentKeyFieldName() const { return FParentKeyFieldName; }
  void SetParentKeyFieldName(std::string_view name);
  const std::string& PrimaryKeyFieldName() const { return FPrimaryKeyFieldName; }
  void SetPrimaryKeyFieldName(std::string_view name);
  // Joins the providers of dataSource (how items read from a form find their data source).
  void SetParentComponent(TZEBDBDataSource* dataSource);
  void Assign(const TZEBViewProviderItem& other);

  TZEBView* OwnView() const { return FOwnView; }
  bool Opened() const { return FOpened; }
  void OpenItem();
  void CloseItem();
  std::shared_ptr<IZEBView> GetProviderView() const;
  std::shared_ptr<IZEBView> GetMasterView() const;
  void ComponentMessage(TZEBDBComponent* sender, int kind) override;

 private:
  bool ReadingDataSource() const;

  int FMasterIndex = -1;
  TZEBViewProvider* FView = nullptr;
  std::string FFilter;
  bool FIsDefault = true;
  bool FIsTree = true;
  bool FIsTreeWithMasterView = true;
  std::string FForeignKeyFieldName;
  std::string FMasterPrimaryKeyFieldName;
  std::string FParentKeyFieldName;
  std::string FPrimaryKeyFieldName;
  TZEBView* FOwnView = nullptr;  // owned (made for a table-provider View)
  bool FOpened = false;
};

class TZEBViewProviderList : public TZEBComponentList {
 public:
  using TZEBComponentList::Add;
  using TZEBComponentList::TZEBComponentList;

  TZEBViewProviderItem* Item(int index) const {
    return static_cast<TZEBViewProviderItem*>(GetItem(index));
  }
  // A new item owned by the data source's owner, appended to this list.
  TZEBComponentItem* CreateItem() override;
  TZEBViewProviderItem* Add() { return static_cast<TZEBViewProviderItem*>(CreateItem()); }
  // The first failure's message, or true.
  bool Validate(std::string& message) const;
  // The item whose View has that component name (letter case ignored), or null.
  TZEBViewProviderItem* FindByViewName(std::string_view name) const;
  void OpenAll();
  void CloseAll();
  TZEBDBDataSource* GetDataSource() const { return DataSource(); }
};

class TZEBDBDataSource : public TZEBDBComponent {
 public:
  explicit TZEBDBDataSource(TZEBComponent* owner = nullptr, std::string name = "");
  ~TZEBDBDataSource() override;

  bool Active() const { return FActive; }
  void SetActive(bool active);
  bool Opened() const { return FOpened; }
  // Raises EZEBComponentException (-1) for invalid items; failures leave it inactive.
  void Open();
  void Close();
  void Reopen();
  void Loaded() override;
  void Notification(TZEBComponent* component, bool removing) override;
  void ComponentNotify(TZEBDBComponent* sender, int kind) override;

  TZEBDataSource& DataSource() const { return *FDataSource; }
  const std::shared_ptr<TZEBDataSource>& DataSourcePtr() const { return FDataSource; }
  TZEBViewProviderList& Providers() { return FProviders; }
  const TZEBViewProviderList& Providers() const { return FProviders; }

  std::shared_ptr<IZEBRecord> GetCurrentRecord() const { return FDataSource->GetCurrentRecord(); }
  int GetCurrentIndex() const { return FDataSource->GetCurrentIndex(); }
  void SetCurrentIndex(int index);
  TZEBRowNodes& GetRowNodes() const { return FDataSource->GetRowNodes(); }
  TZEBViewNodes& GetViewNodes() const { return FDataSource->GetViewNodes(); }
  bool CanChangeCurrent(const std::shared_ptr<IZEBRecord>& newRecord) {
    return FDataSource->CanChangeCurrent(newRecord);
  }
  TZEBCursorMoveKind GetCursorMoveKind() const { return FDataSource->GetCursorMoveKind(); }
  void SetCursorMoveKind(TZEBCursorMoveKind kind) { FDataSource->SetCursorMoveKind(kind); }
  void AttachObserver(IZEBDataSourceObserver* observer) { FDataSource->Attach(observer); }
  void DetachObserver(IZEBDataSourceObserver* observer) { FDataSource->Detach(observer); }
  // Some view node shows a tree (IsTree with parent and primary key resolved) or its rows
  // under their master rows (IsTreeWithMasterView with both keys resolved).
  bool HasTreeLinks() const;
  // The model context / model of the item of the current row's view node (of the first item
  // without current record); nil without items.
  TZEBModelContext* GetCurrentModelContext() const;
  std::shared_ptr<IZEBModel> GetCurrentModel() const;
  std::vector<TZEBComponentItem*> GetChildren() const;
  void SetChildOrder(TZEBComponentItem* child, int order);

  TZEBRecordChangingEvent OnRecordChanging;
  TZEBRecordChangeEvent OnRecordChange;
  std::function<void(void* sender)> OnCurrentIndexSet;

 private:
  void BuildViewNodes();
  TZEBViewProviderItem* CurrentItem() const;

  bool FActive = false;
  bool FOpened = false;
  int FChangeCount = 0;
  std::shared_ptr<TZEBDataSource> FDataSource;
  TZEBViewProviderList FProviders{this};
};

}  // namespace zeb
