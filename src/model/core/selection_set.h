#pragma once

// Selection sets: which elements of one model are selected, in selection order, with their
// highlight in the 3D view, the listeners' notifications, and the common property record
// (one record holding the values of the selection, with a per-field count of the selected
// elements that disagree, kept in the tag of the field's schema).
//
// Each element container owns one selection-set service; nothing here is shared between
// containers except the property-fill flag, which silences write-back while any common
// record is being built.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/core/edo_container_observer.h"
#include "model/core/element_draw_obj.h"

namespace zeb {
class IZEBField;
class IZEBFieldSchema;
class IZEBRecord;
}  // namespace zeb

namespace mxt {

inline constexpr char kMsgRecordDataError[] = "记录数据错误";

class IMXTProjectModelState;
class TOtherOptions;

// The display styles of one model's elements, owned by its element container. The 3D view
// supplies the real service; the null one (for tests and for containers without a view)
// styles nothing.
class IMXTDisplayStyleService {
 public:
  virtual ~IMXTDisplayStyleService() = default;
  // Gives the element a new style built from its DisplayStyleID and its type's default rows;
  // nothing for nil and for regions.
  virtual void RefreshDisplayStyle(TMXTElementDrawObj* edo) = 0;
  // Drops the own-style rows no element refers to and logs the change as one command.
  virtual void SaveDisplayStyles() = 0;
  // Takes the model's own-style row with the record's DisplayStyleID into the pool.
  virtual void LoadDisplayStyle(zeb::IZEBRecord& record) = 0;
  // A bracket round loading many elements: matches of one element's rows are remembered.
  virtual void BeginMatchCache() = 0;
  virtual void EndMatchCache() = 0;
};

class TMXTNullDisplayStyleService : public IMXTDisplayStyleService {
 public:
  void RefreshDisplayStyle(TMXTElementDrawObj*) override {}
  void SaveDisplayStyles() override {}
  void LoadDisplayStyle(zeb::IZEBRecord&) override {}
  void BeginMatchCache() override {}
  void EndMatchCache() override {}
};

// Element types that may be selected without an ElementDrawObj row; selecting them never
// refreshes the selection state.
bool IsQuietSelType(std::int32_t typeID);

// Marks an element selected or not in the 3D view.
using TMXTSceneSelectProc = std::function<void(TMXTElementDrawObj& edo, bool on)>;

class TMXTEDOSelectSet;

// The per-edge values of an element's edge attributes that the common record compares, in
// edge order: "SlopeFactor" and "WorkingFaceWidth" of slope-factor attributes (edges
// without one give nothing), the sump's "Angle" and "BottomWide" (its first value) and
// "Outside" (its second), an edge without a sump attribute giving fallback. Installed by the
// element library, which knows the shapes.
using TMXTEdgeValues = std::function<std::vector<double>(const TMXTElementDrawObj& edo,
                                                         const std::string& name, double fallback)>;
void SetEdgeValuesHook(TMXTEdgeValues hook);

// The common property record of a selection.
class TMXTSelEDOPropVals {
 public:
  explicit TMXTSelEDOPropVals(TMXTEDOSelectSet& owner) : FOwner(owner) {}
  ~TMXTSelEDOPropVals();
  TMXTSelEDOPropVals(const TMXTSelEDOPropVals&) = delete;
  TMXTSelEDOPropVals& operator=(const TMXTSelEDOPropVals&) = delete;

  const std::shared_ptr<zeb::IZEBRecord>& GetRecord() const { return FRecord; }
  void Rebuild();
  // Writes an edit of a field of the record into every selected element of the first
  // element's type.
  void ApplyFieldChange(zeb::IZEBField& field);
  void ClearElementID();

  // The element's property field of that name, and whether it is a private one.
  static std::shared_ptr<zeb::IZEBField> GetPropField(const TMXTElementDrawObj& edo,
                                                      std::string_view name, bool& isPrivate);
  static bool IsCopyableField(const zeb::IZEBField* field);
  static std::string GetMaterialText(const TMXTElementDrawObj& edo);
  // Set while any common record is being built.
  static bool IsPropFill();

 private:
  void FillFromElement(zeb::IZEBRecord& record, const TMXTElementDrawObj* edo);
  void HookFieldEvents();
  void MergeElement(TMXTElementDrawObj* edo, int step);
  void MarkIfDiffers(zeb::IZEBField& field, const TMXTElementDrawObj& edo, int step);
  // Slope factors and working-face widths of earthwork edges, sump edge values.
  void MarkEdgesIfDiffer(zeb::IZEBField& field, const TMXTElementDrawObj& edo, int step);
  const base::Variant* SnapshotOf(const std::string& name) const;

  TMXTEDOSelectSet& FOwner;
  std::shared_ptr<zeb::IZEBRecord> FRecord;
  TMXTElementDrawObj* FCurrent = nullptr;
  std::vector<std::string> FNames;
  std::vector<base::Variant> FValues;
  // Schemas whose change event leads here, with the handler ids (removed on destruction,
  // so no event reaches a freed object).
  std::unordered_map<std::shared_ptr<zeb::IZEBFieldSchema>, std::uint64_t> FHooks;
};

class TMXTEDOSelectSet {
 public:
  TMXTEDOSelectSet(bool highlight, TMXTSceneSelectProc sceneSelect,
                   std::shared_ptr<TOtherOptions> options);
  TMXTEDOSelectSet(const TMXTEDOSelectSet&) = delete;
  TMXTEDOSelectSet& operator=(const TMXTEDOSelectSet&) = delete;

  void Add(TMXTElementDrawObj* edo, bool reselect);
  int Insert(TMXTElementDrawObj* edo, int index);
  void Remove(TMXTElementDrawObj* edo);
  void Clear();
  void Reset();
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate() { --FUpdateCount; }
  bool IsUpdating() const { return FUpdateCount > 0; }
  int GetCount() const { return static_cast<int>(FItems.size()); }
  // Raises base::Exception for an index outside the selection.
  TMXTElementDrawObj* GetItem(int index) const;
  int IndexOf(const TMXTElementDrawObj* edo) const;
  bool Contains(const TMXTElementDrawObj* edo) const { return FMembers.count(edo) != 0; }
  std::uint8_t GetSelMode() const { return FSelMode; }
  void SetSelMode(std::uint8_t mode) { FSelMode = mode; }
  std::shared_ptr<IMXTDisplayStyle> GetDisplayStyle() const;
  void SetHighlight(TMXTElementDrawObj* edo, bool on);
  TMXTSelEDOPropVals& GetPropVals() { return *FPropVals; }

  // The element that is selected in E's place: a unit's complex element, else E.
  static TMXTElementDrawObj* SelectableOf(TMXTElementDrawObj* edo);
  static bool MaySelect(const TMXTElementDrawObj& edo);

 private:
  // Empties the lists after a failure, leaving a known state.
  void Abandon();

  std::vector<TMXTElementDrawObj*> FItems;
  std::unordered_set<const TMXTElementDrawObj*> FMembers;
  int FUpdateCount = 0;
  std::unique_ptr<TMXTSelEDOPropVals> FPropVals;
  std::uint8_t FSelMode = 0;
  bool FHighlight = true;
  TMXTSceneSelectProc FSceneSelect;
  std::shared_ptr<TOtherOptions> FOptions;
};

class IMXTEDOSelSetService {
 public:
  using TChangeEvent = std::function<void(void* sender)>;
  using TSelStateEvent = std::function<void(bool uniform, IMXTDisplayStyle* style)>;
  using TNotifyEvent = std::function<void()>;

  virtual ~IMXTEDOSelSetService() = default;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual void Add(TMXTElementDrawObj* edo, bool reselect) = 0;
  virtual void Remove(TMXTElementDrawObj* edo) = 0;
  virtual void Clear() = 0;
  virtual void Reset() = 0;
  virtual void SetSelMode(std::uint8_t mode) = 0;
  virtual void SetLocked(bool value) = 0;
  virtual bool IsUpdating() const = 0;
  virtual int GetCount() const = 0;
  virtual TMXTElementDrawObj* GetItem(int index) const = 0;
  virtual std::shared_ptr<zeb::IZEBRecord> GetPropRecord() const = 0;
  virtual TMXTElementDrawObj* FindByEDOID(std::int32_t edoID) const = 0;
  virtual void ApplyPropChange(zeb::IZEBField& field) = 0;
  virtual std::uint8_t GetSelMode() const = 0;
  virtual bool GetLocked() const = 0;
  virtual bool Contains(const TMXTElementDrawObj* edo) const = 0;
  virtual int IndexOf(const TMXTElementDrawObj* edo) const = 0;
  virtual int Insert(TMXTElementDrawObj* edo, int index) = 0;
  virtual void SetHighlight(TMXTElementDrawObj* edo, bool on) = 0;
  virtual void RefreshPropRecord() = 0;
  virtual TChangeEvent GetOnChange() const = 0;
  virtual void SetOnChange(TChangeEvent event) = 0;
  virtual bool IsOnOtherFloor() const = 0;
  virtual TSelStateEvent GetOnSelState() const = 0;
  virtual void SetOnSelState(TSelStateEvent event) = 0;
  // Handlers called, without arguments, whenever the selection changed.
  virtual std::uint64_t AddNotifyHandler(TNotifyEvent handler) = 0;
  virtual void RemoveNotifyHandler(std::uint64_t id) = 0;
};

class TMXTEDOSelSetService : public IMXTEDOContainerObserver,
                             public IMXTDisplayStyleObserver,
                             public IMXTEDOSelSetService {
 public:
  // options: where "cancel selected when selected again" is read (nil: off). sceneSelect:
  // how the 3D view marks a selected element (nil: no view).
  TMXTEDOSelSetService(std::shared_ptr<IMXTDisplayStyleService> displayStyles,
                       std::shared_ptr<IMXTProjectModelState> modelState,
                       std::shared_ptr<TOtherOptions> options = nullptr,
                       TMXTSceneSelectProc sceneSelect = nullptr);

  void BeginUpdate() override;
  void EndUpdate() override;
  void Add(TMXTElementDrawObj* edo, bool reselect) override;
  void Remove(TMXTElementDrawObj* edo) override;
  void Clear() override;
  void Reset() override;
  void SetSelMode(std::uint8_t mode) override { FSet->SetSelMode(mode); }
  void SetLocked(bool value) override { FLocked = value; }
  bool IsUpdating() const override { return FSet->IsUpdating(); }
  int GetCount() const override { return FSet->GetCount(); }
  TMXTElementDrawObj* GetItem(int index) const override { return FSet->GetItem(index); }
  std::shared_ptr<zeb::IZEBRecord> GetPropRecord() const override {
    return FSet->GetPropVals().GetRecord();
  }
  TMXTElementDrawObj* FindByEDOID(std::int32_t edoID) const override;
  void ApplyPropChange(zeb::IZEBField& field) override {
    FSet->GetPropVals().ApplyFieldChange(field);
  }
  std::uint8_t GetSelMode() const override { return FSet->GetSelMode(); }
  bool GetLocked() const override { return FLocked; }
  bool Contains(const TMXTElementDrawObj* edo) const override;
  int IndexOf(const TMXTElementDrawObj* edo) const override { return FSet->IndexOf(edo); }
  int Insert(TMXTElementDrawObj* edo, int index) override;
  void SetHighlight(TMXTElementDrawObj* edo, bool on) override { FSet->SetHighlight(edo, on); }
  void RefreshPropRecord() override { FSet->GetPropVals().Rebuild(); }
  TChangeEvent GetOnChange() const override { return FOnChange; }
  void SetOnChange(TChangeEvent event) override { FOnChange = std::move(event); }
  bool IsOnOtherFloor() const override { return FOtherFloor; }
  TSelStateEvent GetOnSelState() const override { return FOnSelState; }
  void SetOnSelState(TSelStateEvent event) override { FOnSelState = std::move(event); }
  std::uint64_t AddNotifyHandler(TNotifyEvent handler) override;
  void RemoveNotifyHandler(std::uint64_t id) override;

  std::shared_ptr<IMXTDisplayStyle> GetDisplayStyle() const { return FSet->GetDisplayStyle(); }
  bool IsUniformSelection();
  void RefreshSelState();

  // A removed element leaves the selection.
  void EDOChanged(const TMXTEDOChangeInfo& info) override;
  void DisplayStyleChanged(IMXTDisplayStyle* style) override;

 private:
  bool SingleMode() const { return FSet->GetSelMode() < 2; }
  void FireNotify();
  void FireOnChange();
  void ApplyStyleToElement(TMXTElementDrawObj& edo, IMXTDisplayStyle& style);

  bool FLocked = false;
  int FUpdateCount = 0;
  std::unique_ptr<TMXTEDOSelectSet> FSet;
  std::shared_ptr<IMXTDisplayStyleService> FDisplayStyles;
  std::shared_ptr<IMXTProjectModelState> FModelState;
  bool FOtherFloor = false;
  TChangeEvent FOnChange;
  TSelStateEvent FOnSelState;
  std::vector<std::pair<std::uint64_t, TNotifyEvent>> FNotifyHandlers;
  std::uint64_t FNextHandlerID = 1;
};

}  // namespace mxt
