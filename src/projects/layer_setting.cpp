/*
 * Answers which element types and names a layer shows, from three matrices that Load fills or
 * clears together. Reading a layer merges the rows a combined layer takes in, then lets marked
 * cells keep their own value. Writing a whole row compares it with the old one, marks the
 * differences and tells the listeners, while writing a single cell or the name row is silent. A
 * replaceable hook decides which newly shown types are reported.
 */
#include "projects/layer_setting.h"

#include <string>
#include <utility>

#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "projects/project_state.h"

namespace mxt {

namespace {

constexpr int kAxisLayer = 74;

// Combined layers and the rows they take in.
struct TCombinedLayer {
  int Layer;
  std::initializer_list<int> Rows;
};
// These rows are read as stored and not combined in turn, so an entry should list plain layers
// only. Two layers may take in the same row, as 92 and 100 do with 25.
const TCombinedLayer kCombinedLayers[] = {{91, {74, 75}},     {92, {25}}, {93, {0}},
                                          {94, {4, 5, 6, 7}}, {95, {15}}, {96, {52}},
                                          {97, {53}},         {98, {54}}, {100, {25}}};

// The static inside the function is built on first use, so a hook can be registered during static
// initialization too. One hook serves all settings objects.
MXTLayerSetting::TCanShowElementType& CanShowHook() {
  static MXTLayerSetting::TCanShowElementType hook;
  return hook;
}

TMXTElementTypeSet RowToSet(const TMXTLayerRow& row) {
  TMXTElementTypeSet set;
  for (int i = 0; i < kMXTLayerCount; ++i)
    if (row[static_cast<std::size_t>(i)]) set.Include(i);
  return set;
}

// Members of the set outside 0..124 are dropped, because only matrix columns are asked for.
TMXTLayerRow SetToRow(const TMXTElementTypeSet& set) {
  TMXTLayerRow row{};
  for (int i = 0; i < kMXTLayerCount; ++i) row[static_cast<std::size_t>(i)] = set.Contains(i);
  return row;
}

}  // namespace

void TMXTEDOLayerSettingChangedEventList::Fire(const TMXTElementTypeSet& hiddenCurrent,
                                               const TMXTElementTypeSet& shown,
                                               const TMXTElementTypeSet& hiddenOther) {
  // The count is taken once, so a handler that registers another does not lengthen this round.
  // Each handler is copied before its call.
  const int count = GetCount();
  for (int i = 0; i < count; ++i) {
    const auto handler = GetEvent(i);
    handler(hiddenCurrent, shown, hiddenOther);
  }
}

namespace MXTLayerSetting {

void SetCanShowElementTypeHook(TCanShowElementType hook) {
  CanShowHook() = std::move(hook);
}

bool CanShowElementType(int elementType, const std::shared_ptr<zeb::IZEBRecord>& floor,
                        bool viewFlag6) {
  const auto& hook = CanShowHook();
  return !hook || hook(elementType, floor, viewFlag6);
}

}  // namespace MXTLayerSetting

TMXTLayerSetting::TMXTLayerSetting(const zeb::IZEBModel* systemModel,
                                   TMXTProjectModelState* modelState)
    : FModelState(modelState) {
  std::shared_ptr<zeb::IZEBTable> table;
  if (systemModel && systemModel->DatabaseCount() > 0)
    table = systemModel->Database(0)->TableByName("LayerSetting");
  Load(table.get());
}

// Maps -1 to 74 and refuses 125 and above or anything below -1, so the result can index a matrix
// without further checks.
std::size_t TMXTLayerSetting::LayerIndex(int layer) {
  if (layer == -1) layer = kAxisLayer;
  if (layer < 0 || layer >= kMXTLayerCount)
    throw EMXTLayerSettingException("图层编号越界: " + std::to_string(layer));
  return static_cast<std::size_t>(layer);
}

// Clears everything first, including the user's marks, so loading again discards changes made
// since. Without a table, all types stay hidden.
void TMXTLayerSetting::Load(const zeb::IZEBTable* table) {
  *FShown = {};
  *FForced = {};
  *FNameVisible = {};
  if (!table) return;
  for (int i = 0; i < table->Count(); ++i) {
    const auto row = table->Item(i);
    // Incomplete or out-of-range rows are passed over, so one such row does not stop the load. For
    // a repeated pair the last row decides the name flag.
    if (row->IsNull("LayerID") || row->IsNull("ElementTypeID")) continue;
    const int layer = row->GetAsInteger("LayerID");
    const int type = row->GetAsInteger("ElementTypeID");
    if (layer < 0 || layer >= kMXTLayerCount || type < 0 || type >= kMXTLayerCount) continue;
    const auto l = static_cast<std::size_t>(layer);
    const auto t = static_cast<std::size_t>(type);
    (*FNameVisible)[l][t] = row->GetAsBoolean("EDONameVisible");
    (*FShown)[l][t] = true;
  }
}

// Works on a copy, so the merge is never stored. For layer 91, a type shown in row 74 or 75 is
// shown too, unless its cell in row 91 is marked; then row 91 alone decides. A plain layer matches
// no entry and returns its own row.
TMXTElementTypeSet TMXTLayerSetting::GetLayerTypes(int layer) const {
  const std::size_t index = LayerIndex(layer);
  TMXTLayerRow row = (*FShown)[index];
  for (const auto& combined : kCombinedLayers) {
    if (combined.Layer != static_cast<int>(index)) continue;
    for (int other : combined.Rows) {
      const auto& added = (*FShown)[static_cast<std::size_t>(other)];
      for (std::size_t i = 0; i < row.size(); ++i) row[i] = row[i] || added[i];
    }
  }
  // A cell the user changed keeps the layer's own value.
  for (std::size_t i = 0; i < row.size(); ++i)
    if ((*FForced)[index][i]) row[i] = (*FShown)[index][i];
  return RowToSet(row);
}

void TMXTLayerSetting::SetLayerTypes(int layer, const TMXTElementTypeSet& types) {
  const std::size_t index = LayerIndex(layer);
  // The old row is copied before it is overwritten, as the loop below finds the changes by
  // comparing the two.
  const TMXTLayerRow old = (*FShown)[index];
  (*FShown)[index] = SetToRow(types);
  const int current = FModelState ? FModelState->GetCurElementType() : 0;
  const std::shared_ptr<zeb::IZEBRecord> floor = FModelState ? FModelState->GetCurFloor() : nullptr;
  const bool viewFlag6 = FModelState && FModelState->GetViewFlag(6);
  // Marks go to the row of the current type, which may lie outside the matrix (-1 etc.).
  TMXTLayerRow* forced = current >= 0 && current < kMXTLayerCount
                             ? &(*FForced)[static_cast<std::size_t>(current)]
                             : nullptr;
  // With layer and current type both 4, going from types 4 and 5 to 5 and 6 puts 4 in
  // hiddenCurrent and 6 in shown, and leaves hiddenOther empty.
  TMXTElementTypeSet hiddenCurrent, shown, hiddenOther;
  for (int i = 0; i < kMXTLayerCount; ++i) {
    const auto cell = static_cast<std::size_t>(i);
    const bool now = (*FShown)[index][cell];
    // A type the hook refuses is still stored in the row, but is neither marked nor reported.
    // Hiding a type does not ask the hook.
    if (!old[cell] && now && MXTLayerSetting::CanShowElementType(i, floor, viewFlag6)) {
      shown.Include(i);
      if (forced) (*forced)[cell] = true;
    } else if (old[cell] && !now) {
      (i == current ? hiddenCurrent : hiddenOther).Include(i);
      if (forced) (*forced)[cell] = true;
    }
  }
  if (current == layer) FChangedEvents->Fire(hiddenCurrent, shown, hiddenOther);
}

void TMXTLayerSetting::SetLayerType(int layer, int elementType, bool shown) {
  // The layer is checked before the type, so a bad layer raises even when the type would be
  // ignored.
  const std::size_t index = LayerIndex(layer);
  if (elementType < 0 || elementType >= kMXTLayerCount) return;
  const auto cell = static_cast<std::size_t>(elementType);
  (*FShown)[index][cell] = shown;
  (*FForced)[index][cell] = true;
}

// Reads the layer's own row only; combined layers do not merge name visibility.
TMXTElementTypeSet TMXTLayerSetting::GetNameVisible(int layer) const {
  return RowToSet((*FNameVisible)[LayerIndex(layer)]);
}

void TMXTLayerSetting::SetNameVisible(int layer, const TMXTElementTypeSet& types) {
  (*FNameVisible)[LayerIndex(layer)] = SetToRow(types);
}

}  // namespace mxt
