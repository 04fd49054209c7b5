/*
 * Resolves how each element is drawn, from a sorted list of default rows and a pool of shared own
 * styles. The factory picks a default row by binary search and match expression, looks up the
 * element's own style by id, and joins the two in a proxy. Reads through the proxy go to one or
 * the other, value by value. Edits never touch the shared style: they build a full record, ask the
 * pool for a style with that record, swap it in and notify the listeners. The pool has to be
 * filled from its view before new styles are made, because the loaded ids decide where in-memory
 * ids start.
 */
#include "view/element/display_style.h"

#include <algorithm>

#include "base/exception.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "engine/view.h"
#include "engine/xir.h"
#include "model/core/edo_materials.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/prop_values_intf.h"
#include "platform/engine_loader.h"

namespace view {

namespace {

constexpr int kXIRIntegerType = 10;
constexpr int kXIRStringType = 12;
constexpr char kInnerOuterFlag[] = "InnerOuterFlag";

// Finishes differ in two places: MaterialOf may take their material from the host, and
// MatchDefaultStyle keeps them out of the match cache.
bool IsFinishType(std::int32_t type) {
  return type == mxt::MXTEDOCommon::kWallFinishType || type == mxt::MXTEDOCommon::kDadoType;
}

// A missing field and a null both read as 0, so callers cannot tell them apart from a stored 0.
// Where that difference matters, ReadStyleValue is used instead.
std::int32_t IntOrZero(const zeb::IZEBRecord& row, const char* field) {
  if (!row.HasField(field) || row.IsNull(field)) return 0;
  return row.GetAsInteger(field);
}

// Reads one of the five values of an own-style row: empty means "take the default".
void ReadStyleValue(const zeb::IZEBRecord& row, const char* field, bool& isDefault,
                    std::int32_t& value) {
  // The flag, not the number, carries the meaning: a stored 0 gives isDefault false and value 0,
  // while a null gives isDefault true and value 0.
  isDefault = !row.HasField(field) || row.IsNull(field);
  value = isDefault ? 0 : row.GetAsInteger(field);
}

// Mirror of ReadStyleValue: a default is written as null, so loading the row again restores the
// flag, and an own value of 0 stays distinct from it. A field the table lacks is skipped.
void WriteStyleValue(zeb::IZEBRecord& row, const char* field, bool isDefault, std::int32_t value) {
  if (!row.HasField(field)) return;
  if (isDefault) {
    row.SetNull(field);
  } else {
    row.SetAsInteger(field, value);
  }
}

}  // namespace

// ---- default styles ----

TMXTDefDisplayStyle::TMXTDefDisplayStyle(std::shared_ptr<zeb::IZEBRecord> row)
    : FElementTypeID(IntOrZero(*row, "ElementTypeID")),
      FMatchExpr(row->HasField("MatchExpr") ? base::Trim(row->GetAsString("MatchExpr")) : ""),
      FRow(std::move(row)) {}

std::int32_t TMXTDefDisplayStyle::Read(const char* field) const {
  return IntOrZero(*FRow, field);
}

TMXTDefDisplayStyles::TMXTDefDisplayStyles(const std::shared_ptr<zeb::IZEBTable>& table) {
  if (!table) return;
  for (int i = 0; i < table->Count(); ++i)
    FItems.push_back(std::make_unique<TMXTDefDisplayStyle>(table->Item(i)));
  // FindDefaultStyle searches this list by halves and expects the rows of one type side by side,
  // so the order by type must hold. The stable sort keeps rows of one type in table order.
  std::stable_sort(FItems.begin(), FItems.end(), [](const auto& a, const auto& b) {
    return a->GetElementTypeID() < b->GetElementTypeID();
  });
}

// ---- own styles and their pool ----

TMXTDisplayStyle::~TMXTDisplayStyle() {
  // FPool is nil when the pool was destroyed first; the style then has nothing to sign off from.
  if (FPool) FPool->RemoveStyle(this);
}

TMXTEDODisplayStylePool::TMXTEDODisplayStylePool(std::shared_ptr<zeb::IZEBView> view)
    : FView(std::move(view)) {
  if (FView) LoadStyles(*FView);
}

// Checks each link from view to table to model, so a pool without a view simply counts as not
// writable. GetOrCreateStyle and PurgeUnusedRows rely on this before they use FView.
bool TMXTEDODisplayStylePool::Writable() const {
  auto table = FView ? FView->Table() : nullptr;
  auto model = table ? table->Model() : nullptr;
  return model && !model->IsReadOnly();
}

TMXTEDODisplayStylePool::~TMXTEDODisplayStylePool() {
  // The back pointers must be cleared before FUnheld is. Dropping the last reference to a style
  // runs its destructor, which would otherwise call RemoveStyle on a pool that is being torn down.
  // Styles still held by a proxy live on with a nil pool.
  for (TMXTDisplayStyle* style : FStyles) style->FPool = nullptr;
  FStyles.clear();
  FUnheld.clear();
}

// Enters the style in all three containers: a raw pointer for the scan by record, a weak one for
// lookup by id, and a counted one that keeps it alive while no proxy holds it.
std::shared_ptr<TMXTDisplayStyle> TMXTEDODisplayStylePool::Adopt(std::int32_t id,
                                                                 const TMXTDisplayStyleData& data) {
  auto style = std::make_shared<TMXTDisplayStyle>(id, data, this);
  FStyles.push_back(style.get());
  FByID[id] = style;
  FUnheld[id] = style;
  // Keeps the next in-memory id above every id seen. After rows 3 and 7 are loaded it is 8, so a
  // style made without a row cannot collide with a loaded one.
  FNextMemoryID = std::max(FNextMemoryID, id + 1);
  return style;
}

void TMXTEDODisplayStylePool::LoadStyles(zeb::IZEBView& view) {
  for (int i = 0; i < view.Count(); ++i) {
    auto row = view.Item(i);
    // A row without an id cannot be referred to by an element, so it is passed over.
    if (!row || !row->HasField("DisplayStyleID") || row->IsNull("DisplayStyleID")) continue;
    const std::int32_t id = row->GetAsInteger("DisplayStyleID");
    // Makes repeated loading harmless: a style already pooled keeps its object and its values, and
    // of two rows with the same id the first one counts.
    if (GetStyleByID(id)) continue;
    TMXTDisplayStyleData data;
    ReadStyleValue(*row, "BorderColor", data.DefBorderColor, data.BorderColor);
    ReadStyleValue(*row, "FillColor", data.DefFillColor, data.FillColor);
    ReadStyleValue(*row, "SolidColor", data.DefSolidColor, data.SolidColor);
    ReadStyleValue(*row, "FillStyle", data.DefFillStyle, data.FillStyle);
    // The row holds an integer while the record holds one byte, so the value passes through a
    // local and is narrowed afterwards.
    std::int32_t transparent = 0;
    ReadStyleValue(*row, "Transparent", data.DefTransparent, transparent);
    data.Transparent = static_cast<std::uint8_t>(transparent);
    Adopt(id, data);
  }
}

std::shared_ptr<mxt::IMXTDisplayStyle> TMXTEDODisplayStylePool::GetStyleByID(
    std::int32_t id) const {
  auto found = FByID.find(id);
  if (found == FByID.end()) return nullptr;
  // The entry is weak, so an id whose style has already died gives nil, the same as an unknown id.
  return found->second.lock();
}

std::shared_ptr<mxt::IMXTDisplayStyle> TMXTEDODisplayStylePool::GetOrCreateStyle(
    const TMXTDisplayStyleData& data) {
  // Compares whole records, flags included. FStyles holds bare pointers, so the match is looked up
  // again by id to obtain a counted reference.
  for (TMXTDisplayStyle* style : FStyles)
    if (style->Data() == data)
      if (auto held = GetStyleByID(style->GetDisplayStyleID())) return held;
  // This id is used only if no row can be written; otherwise the id of the inserted row replaces
  // it.
  std::int32_t id = FNextMemoryID;
  if (Writable()) {
    auto table = FView->Table();
    auto row = table->NewRecord();
    row->SetAsInteger("DisplayStyleID", table->NextID());
    WriteStyleValue(*row, "BorderColor", data.DefBorderColor, data.BorderColor);
    WriteStyleValue(*row, "FillColor", data.DefFillColor, data.FillColor);
    WriteStyleValue(*row, "FillStyle", data.DefFillStyle, data.FillStyle);
    WriteStyleValue(*row, "SolidColor", data.DefSolidColor, data.SolidColor);
    WriteStyleValue(*row, "Transparent", data.DefTransparent, data.Transparent);
    // The id is read back from the row that Insert returns, so the pooled style and the table
    // agree on it.
    auto stored = FView->Insert(-1, row);
    id = stored->GetAsInteger("DisplayStyleID");
  }
  return Adopt(id, data);
}

void TMXTEDODisplayStylePool::PurgeUnusedRows() {
  if (!Writable()) return;
  auto table = FView->Table();
  auto model = table ? table->Model() : nullptr;
  if (!model) return;
  std::vector<std::shared_ptr<zeb::IZEBTable>> referring;
  // A referring table that is absent, or has no DisplayStyleID field, is left out of the check.
  for (const char* name : {"ElementDrawObj", "CompositeElementDetail"})
    if (auto found = model->FindTable(name); found && found->HasField("DisplayStyleID"))
      referring.push_back(found);
  // Runs backwards because deleting a row shifts those after it: removing row 5 leaves rows 0 to
  // 4, still to be visited, at their places.
  for (int i = FView->Count() - 1; i >= 0; --i) {
    auto row = FView->Item(i);
    const base::Variant id = row->GetValue("DisplayStyleID");
    bool used = false;
    for (const auto& table : referring)
      if (table->Locate("DisplayStyleID", id)) used = true;
    if (!used) FView->DeleteAt(i);
  }
}

// Called from the style's destructor. The scan list is searched by address, since another style
// may carry the same id.
void TMXTEDODisplayStylePool::RemoveStyle(TMXTDisplayStyle* style) {
  FStyles.erase(std::remove(FStyles.begin(), FStyles.end(), style), FStyles.end());
  // By the time a style's destructor runs, its weak entry has expired. If the entry is still live,
  // the id has since been given to another style, and that one must stay findable.
  if (auto found = FByID.find(style->GetDisplayStyleID());
      found != FByID.end() && found->second.expired())
    FByID.erase(found);
}

// ---- the proxy ----

std::int32_t TMXTDisplayStyleProxy::ReadValue(TPart part) const {
  // The source is chosen for each value separately, so one element can show its own border with
  // the default fill. ReadFlag answers true when there is no own style, so a nil source here can
  // only mean that the type has no default row.
  const mxt::IMXTDisplayStyle* from = ReadFlag(part) ? FDefault : FOwn.get();
  if (!from) {
    // A type without a default row draws white and opaque.
    if (part == TPart::FillStyle) return 0;
    if (part == TPart::Transparent) return kDefaultStyleOpacity;
    return kDefaultStyleColour;
  }
  switch (part) {
    case TPart::Border:
      return from->GetBorderColor();
    case TPart::Fill:
      return from->GetFillColor();
    case TPart::FillStyle:
      return from->GetFillStyle();
    case TPart::Solid:
      return from->GetSolidColor();
    case TPart::Transparent:
      return from->GetTransparent();
  }
  return 0;
}

bool TMXTDisplayStyleProxy::ReadFlag(TPart part) const {
  switch (part) {
    case TPart::Border:
      return IsDefaultBorderColor();
    case TPart::Fill:
      return IsDefaultFillColor();
    case TPart::FillStyle:
      return IsDefaultFillStyle();
    case TPart::Solid:
      return IsDefaultSolidColor();
    case TPart::Transparent:
      return IsDefaultTransparent();
  }
  // The switch covers every TPart, so this is reached only by a value outside the enum.
  return true;
}

std::int32_t TMXTDisplayStyleProxy::GetBorderColor() const {
  return ReadValue(TPart::Border);
}
std::int32_t TMXTDisplayStyleProxy::GetFillColor() const {
  return ReadValue(TPart::Fill);
}
std::int32_t TMXTDisplayStyleProxy::GetFillStyle() const {
  return ReadValue(TPart::FillStyle);
}
std::int32_t TMXTDisplayStyleProxy::GetSolidColor() const {
  return ReadValue(TPart::Solid);
}
std::uint8_t TMXTDisplayStyleProxy::GetTransparent() const {
  return static_cast<std::uint8_t>(ReadValue(TPart::Transparent));
}

// Copies the own style into a record that can be edited freely, as the style itself may be shared
// with other elements. Without an own style the record is all default.
TMXTDisplayStyleData TMXTDisplayStyleProxy::OwnRecord() const {
  TMXTDisplayStyleData data;
  if (!FOwn) return data;
  data.DefBorderColor = FOwn->IsDefaultBorderColor();
  data.DefFillColor = FOwn->IsDefaultFillColor();
  data.DefSolidColor = FOwn->IsDefaultSolidColor();
  data.DefFillStyle = FOwn->IsDefaultFillStyle();
  data.DefTransparent = FOwn->IsDefaultTransparent();
  data.BorderColor = FOwn->GetBorderColor();
  data.FillColor = FOwn->GetFillColor();
  data.FillStyle = FOwn->GetFillStyle();
  data.SolidColor = FOwn->GetSolidColor();
  data.Transparent = FOwn->GetTransparent();
  return data;
}

void TMXTDisplayStyleProxy::SetValue(TPart part, std::int32_t value) {
  // Compares with the value shown, whichever style it comes from. Setting a colour the default
  // already supplies therefore creates no own style, and the value goes on following the default.
  if (ReadValue(part) == value) return;
  TMXTDisplayStyleData data = FInUpdate ? FWork : OwnRecord();
  switch (part) {
    case TPart::Border:
      data.BorderColor = value;
      data.DefBorderColor = false;
      break;
    case TPart::Fill:
      data.FillColor = value;
      data.DefFillColor = false;
      break;
    case TPart::FillStyle:
      data.FillStyle = value;
      data.DefFillStyle = false;
      break;
    case TPart::Solid:
      data.SolidColor = value;
      data.DefSolidColor = false;
      break;
    case TPart::Transparent:
      data.Transparent = static_cast<std::uint8_t>(value);
      data.DefTransparent = false;
      break;
  }
  // Inside a BeginUpdate bracket the edit only gathers in FWork; outside one it is committed at
  // once, with its own notification.
  if (FInUpdate) {
    FWork = data;
  } else {
    Commit(data);
  }
}

// Returning a value to default also sets it to 0, because records are compared on all fields: a
// leftover 255 would stop two otherwise equal records from sharing a style. Clearing the flag
// leaves the held number as it is, so a value that was default becomes an own 0.
void TMXTDisplayStyleProxy::SetDefaultFlag(TPart part, bool value) {
  if (ReadFlag(part) == value) return;
  TMXTDisplayStyleData data = FInUpdate ? FWork : OwnRecord();
  switch (part) {
    case TPart::Border:
      data.DefBorderColor = value;
      if (value) data.BorderColor = 0;
      break;
    case TPart::Fill:
      data.DefFillColor = value;
      if (value) data.FillColor = 0;
      break;
    case TPart::FillStyle:
      data.DefFillStyle = value;
      if (value) data.FillStyle = 0;
      break;
    case TPart::Solid:
      data.DefSolidColor = value;
      if (value) data.SolidColor = 0;
      break;
    case TPart::Transparent:
      data.DefTransparent = value;
      if (value) data.Transparent = 0;
      break;
  }
  if (FInUpdate) {
    FWork = data;
  } else {
    Commit(data);
  }
}

// Swaps in another pooled style instead of changing the present one, so elements that share the
// old style keep their look. A record that is all default needs no style, and the element goes
// back to having none, with id -1.
void TMXTDisplayStyleProxy::Commit(const TMXTDisplayStyleData& data) {
  if (data.IsAllDefault() || !FPool) {
    FOwn.reset();
  } else {
    FOwn = FPool->GetOrCreateStyle(data);
  }
  // A listener may leave the list while it hears of the change.
  const auto listeners = FListeners;
  for (mxt::IMXTDisplayStyleObserver* listener : listeners) listener->DisplayStyleChanged(this);
}

// Starts from the present own record, so values not set within the bracket survive it.
void TMXTDisplayStyleProxy::BeginUpdate() {
  FInUpdate = true;
  FWork = OwnRecord();
}

void TMXTDisplayStyleProxy::EndUpdate() {
  if (!FInUpdate) return;
  // Cleared before the commit, so that a listener which edits the proxy in reply gets an immediate
  // commit rather than writing into a bracket that has ended.
  FInUpdate = false;
  Commit(FWork);
}

void TMXTDisplayStyleProxy::SetBorderColor(std::int32_t value) {
  SetValue(TPart::Border, value);
}
void TMXTDisplayStyleProxy::SetFillColor(std::int32_t value) {
  SetValue(TPart::Fill, value);
}
void TMXTDisplayStyleProxy::SetFillStyle(std::int32_t value) {
  SetValue(TPart::FillStyle, value);
}
void TMXTDisplayStyleProxy::SetSolidColor(std::int32_t value) {
  SetValue(TPart::Solid, value);
}
void TMXTDisplayStyleProxy::SetTransparent(std::uint8_t value) {
  SetValue(TPart::Transparent, value);
}
void TMXTDisplayStyleProxy::SetDefaultBorderColor(bool value) {
  SetDefaultFlag(TPart::Border, value);
}
void TMXTDisplayStyleProxy::SetDefaultFillColor(bool value) {
  SetDefaultFlag(TPart::Fill, value);
}
void TMXTDisplayStyleProxy::SetDefaultFillStyle(bool value) {
  SetDefaultFlag(TPart::FillStyle, value);
}
void TMXTDisplayStyleProxy::SetDefaultSolidColor(bool value) {
  SetDefaultFlag(TPart::Solid, value);
}
void TMXTDisplayStyleProxy::SetDefaultTransparent(bool value) {
  SetDefaultFlag(TPart::Transparent, value);
}

// Nil and repeated listeners are ignored, so one is told once per change and a single
// RemoveListener is enough. The pointers are not owned: a listener has to be removed before it is
// destroyed.
void TMXTDisplayStyleProxy::AddListener(mxt::IMXTDisplayStyleObserver* listener) {
  if (listener && std::find(FListeners.begin(), FListeners.end(), listener) == FListeners.end())
    FListeners.push_back(listener);
}

void TMXTDisplayStyleProxy::RemoveListener(mxt::IMXTDisplayStyleObserver* listener) {
  FListeners.erase(std::remove(FListeners.begin(), FListeners.end(), listener), FListeners.end());
}

// Copies the values the source shows, not its default flags. Values equal to those already shown
// leave this proxy's flags alone; the others become own values.
void TMXTDisplayStyleProxy::Assign(const mxt::IMXTDisplayStyle& source) {
  BeginUpdate();
  // Closes the bracket on every way out, including an exception from the source, so the proxy is
  // not left in update mode. The five settings end in one commit and one notification.
  struct TEndUpdate {
    TMXTDisplayStyleProxy* Proxy;
    ~TEndUpdate() { Proxy->EndUpdate(); }
  } end{this};
  SetBorderColor(source.GetBorderColor());
  SetFillColor(source.GetFillColor());
  SetFillStyle(source.GetFillStyle());
  SetSolidColor(source.GetSolidColor());
  SetTransparent(source.GetTransparent());
}

// ---- the factory ----

TMXTDisplayStyleFactroy::TMXTDisplayStyleFactroy(std::shared_ptr<zeb::IZEBModel> project,
                                                 TMXTEDODisplayStylePool& pool)
    : FPool(pool), FProject(std::move(project)) {}

TMXTDisplayStyleFactroy::~TMXTDisplayStyleFactroy() = default;

void TMXTDisplayStyleFactroy::EndMatchCache() {
  // Brackets nest, and the cache is emptied when the outermost one closes: after two begins, the
  // first end leaves the count at 1 and the cache intact. A surplus end is ignored, which keeps
  // the count from going negative.
  if (FCacheCount <= 0) return;
  if (--FCacheCount == 0) FMatchCache.clear();
}

std::shared_ptr<TMXTDisplayStyleProxy> TMXTDisplayStyleFactroy::CreateDisplayStyle(
    mxt::TMXTElementDrawObj& edo, const TMXTDefDisplayStyles& defaults) {
  if (edo.GetStoredRefKind() == mxt::erk::UnitOwner) return nullptr;
  auto proxy = std::make_shared<TMXTDisplayStyleProxy>(&FPool, FindDefaultStyle(edo, defaults));
  if (zeb::IZEBRecord* row = edo.EDORow();
      row && row->HasField("DisplayStyleID") && !row->IsNull("DisplayStyleID")) {
    const std::int32_t id = row->GetAsInteger("DisplayStyleID");
    // An id of -1 means no own style, as does a null field. An id the pool does not know gives
    // nil, so such an element shows its defaults.
    if (id != -1) proxy->SetOwnStyle(FPool.GetStyleByID(id));
  }
  return proxy;
}

// Finds some row of the type by halving, works out which way the type's other rows lie, then walks
// them until an expression matches. If none does, a row with an empty expression is used, and
// failing that the row where the walk began, even though its expression did not hold.
const TMXTDefDisplayStyle* TMXTDisplayStyleFactroy::FindDefaultStyle(
    mxt::TMXTElementDrawObj& edo, const TMXTDefDisplayStyles& defaults) {
  const std::int32_t type = edo.GetElementTypeID();
  const int count = defaults.Count();
  auto typeAt = [&defaults](int i) { return defaults.Item(i)->GetElementTypeID(); };
  int lo = 0, hi = count - 1, mid = -1;
  bool found = false;
  while (lo <= hi) {
    mid = (lo + hi) / 2;
    if (type < typeAt(mid)) {
      hi = mid - 1;
    } else if (type > typeAt(mid)) {
      lo = mid + 1;
    } else {
      found = true;
      break;
    }
  }
  if (!found) return nullptr;
  // The search may land anywhere in a run of equal types. For type 2 in 1,2,2,2,3 it lands on
  // index 2 with equal rows on both sides, so start is moved back to 1. For type 1 in 1,1,2 it
  // lands on index 1, the end of the run, and walks backwards.
  int start = mid;
  int step = 1;
  if (mid == 0) {
    step = 1;
  } else if (mid == count - 1) {
    step = -1;
  } else if (typeAt(mid - 1) == type && typeAt(mid + 1) == type) {
    while (start > 0 && typeAt(start - 1) == type) --start;
  } else if (typeAt(mid + 1) == type) {
    step = 1;
  } else if (typeAt(mid - 1) == type) {
    step = -1;
  } else {
    // The only row of its type is taken without evaluating its expression, as there is nothing to
    // choose between.
    return defaults.Item(mid);
  }
  const TMXTDefDisplayStyle* fallback = nullptr;
  for (int i = start; i >= 0 && i < count && typeAt(i) == type; i += step) {
    const TMXTDefDisplayStyle* row = defaults.Item(i);
    if (row->GetMatchExpr().empty()) {
      fallback = row;
      // An empty expression is never evaluated; the row is remembered while the walk goes on, so a
      // matching row wins wherever it stands.
      continue;
    }
    if (MatchDefaultStyle(edo, defaults, i)) return row;
  }
  return fallback ? fallback : defaults.Item(start);
}

// Compiles each distinct text once and keeps the parser. The callback looks up FEvaluated at
// evaluation time rather than capturing an element, so one parser serves them all;
// MatchDefaultStyle must set FEvaluated before evaluating.
zeb::IXIRParser& TMXTDisplayStyleFactroy::ParserOf(const std::string& text) {
  if (auto found = FParsers.find(text); found != FParsers.end()) return *found->second;
  auto parser = zeb::ZEBEngineUtils::GetEngine("")->GetExpressionEngine()->CreateParser();
  zeb::TXIRCompileOptions options;
  // The types declared here have to agree with what the value callback supplies: an integer for
  // InnerOuterFlag, a string for every other name.
  options.OnType = [](zeb::IXIRIdentifierNode& node, int& dataType) {
    dataType = node.Name() == kInnerOuterFlag ? kXIRIntegerType : kXIRStringType;
  };
  parser->Compile(text, options);
  parser->SetValueCallback([this](zeb::IXIRIdentifierNode& node, zeb::IXIRData& value) {
    mxt::TMXTElementDrawObj* edo = FEvaluated;
    const auto& values = edo ? edo->GetPropValues() : nullptr;
    const std::string& name = node.Name();
    if (name == kInnerOuterFlag) {
      value.SetAsInteger(
          values && values->HasField(name) && !values->IsNull(name) ? values->GetInteger(name) : 0);
    } else if (name == "Material") {
      value.SetAsString(edo ? MaterialOf(*edo) : std::string());
    } else {
      value.SetAsString(values && values->HasField(name) ? values->GetString(name) : "");
    }
  });
  // Stored only after compiling, so an expression whose compilation throws leaves no half-built
  // entry behind.
  auto& stored = FParsers[text];
  stored = std::move(parser);
  return *stored;
}

std::string TMXTDisplayStyleFactroy::MaterialOf(mxt::TMXTElementDrawObj& edo) const {
  const auto& values = edo.GetPropValues();
  std::string material =
      values && values->HasField("Material") ? values->GetString("Material") : std::string();
  // Only a finish with an empty material goes on to ask its host; for other elements an empty
  // string is the answer.
  if (!material.empty() || !IsFinishType(edo.GetElementTypeID())) return material;
  // A finish without its own material shows the one its host hands on.
  // A host without a material of its own hands on nothing.
  if (edo.GetParentEDO()) {
    try {
      mxt::MXTEDOCommon::GetFinishHostMaterial(edo, material);
    } catch (const base::Exception&) {
      // The call may have written to the string before it threw, so it is reset to empty.
      material.clear();
    }
  }
  return material;
}

bool TMXTDisplayStyleFactroy::MatchDefaultStyle(mxt::TMXTElementDrawObj& edo,
                                                const TMXTDefDisplayStyles& defaults, int index) {
  // -1 stands for "do not cache". Finishes keep it because their result can depend on the host's
  // material and not just on their own properties.
  std::int32_t key = -1;
  if (FCacheCount > 0 && !IsFinishType(edo.GetElementTypeID())) {
    if (zeb::IZEBRecord* row = edo.EDORow();
        row && row->HasField("ElementID") && !row->IsNull("ElementID"))
      key = row->GetAsInteger("ElementID");
  }
  // Holds the index of the matching row per element. If element 12 is stored with 5, asking about
  // row 4 gives false and row 5 gives true, with no evaluation. Indexes mean something only within
  // one default list, so a bracket must keep to the same list.
  if (key != -1)
    if (auto found = FMatchCache.find(key); found != FMatchCache.end())
      return found->second == index;
  zeb::IXIRParser& parser = ParserOf(defaults.Item(index)->GetMatchExpr());
  // The previous element is put back on every exit, exceptions included, so no pointer to this
  // element lingers and a nested evaluation returns to the outer one.
  mxt::TMXTElementDrawObj* previous = FEvaluated;
  FEvaluated = &edo;
  struct TRestore {
    mxt::TMXTElementDrawObj*& Slot;
    mxt::TMXTElementDrawObj* Value;
    ~TRestore() { Slot = Value; }
  } restore{FEvaluated, previous};
  parser.Evaluate();
  auto result = parser.Result();
  // A missing or null result counts as no match.
  const bool matched = result && !result->GetIsNull() && result->GetAsBoolean();
  // Only matches are stored. A miss says nothing about the type's remaining rows, so an element
  // that matches none is evaluated afresh each time.
  if (matched && key != -1) FMatchCache[key] = index;
  return matched;
}

}  // namespace view
