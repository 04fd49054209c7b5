/*
 * Stores script positions per node id, with the positions of named parts in a hash made on demand.
 * Real positions start at 1, so a result of 0 means that nothing was recorded.
 */
#include "query/yol_map_infos.h"

#include "query/yol_object.h"

namespace query {

int TYOLMapInfo::GetPosition(std::string_view name) const {
  if (name.empty()) return FPosition;
  if (!FNamedPositions) return 0;
  return FNamedPositions->ValueOf(name, 0);
}

void TYOLMapInfo::SetPosition(std::string_view name, int position) {
  if (name.empty()) {
    FPosition = position;
    return;
  }
  if (!FNamedPositions) {
    FNamedPositions =
        std::make_unique<base::TStrKeyHash<int>>(16, false, base::TKeyCase::Insensitive);
  }
  if (auto* node = FNamedPositions->FindNode(name)) {
    node->Value = position;
  } else {
    FNamedPositions->Add(name, position);
  }
}

TYOLMapInfo& TYOLMapInfos::Register(const TYOLObject& object) {
  // Replacing the slot destroys an earlier TYOLMapInfo of this node, so a pointer that Find gave
  // out before must not be used afterwards.
  auto& slot = FInfos[object.Id()];
  slot = std::make_unique<TYOLMapInfo>();
  return *slot;
}

TYOLMapInfo* TYOLMapInfos::Find(const TYOLObject& object) const {
  const auto it = FInfos.find(object.Id());
  return it == FInfos.end() ? nullptr : it->second.get();
}

void TYOLMapInfos::Remove(const TYOLObject& object) {
  FInfos.erase(object.Id());
}

void TYOLMapInfos::ClearAll() {
  FInfos.clear();
}

}  // namespace query
