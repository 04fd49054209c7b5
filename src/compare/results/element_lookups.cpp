/*
 * Writes stored mark colours, remarks and attachments back into the records of one element-type
 * tree, matching table rows to tree entries by text key. Both lookups work in two steps: Collect
 * walks the tree and stores an untyped pointer with its kind under a key, then a load step reads a
 * table and casts the pointer back according to that kind. The pointers are not owned, so the tree
 * must stay alive between the two steps. Table rows whose key is not in the tree are skipped, and
 * a missing table raises an exception.
 */
#include "compare/results/element_lookups.h"

#include "base/exception.h"
#include "base/format.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "compare/results/result_store.h"

namespace vpq::results {

namespace {

// The kind is all that tells what a stored void pointer refers to, so the value registered with a
// pointer must match the cast chosen in the load switches.
enum : std::int32_t { kEntType = 2, kFloor = 3, kElement = 4, kEDO = 5 };

std::shared_ptr<zeb::IZEBTable> ResultTable(const std::shared_ptr<zeb::IZEBModel>& model,
                                            const std::string& name) {
  // A null model ends in the same exception as an absent table, so callers use the result without
  // a null check.
  auto table = model ? model->FindTable(kResultDatabase, name) : nullptr;
  if (!table) throw base::Exception(base::Format("对比工程缺少数据表[%s]", {name}));
  return table;
}

// The records of one group as untyped targets with the group's kind.
template <class G, class Visit>
void EachRecord(const G& group, std::int32_t kind, Visit visit) {
  for (const auto& item : group.Records) visit(item->Rec.RowKey, item.get(), kind);
}

template <class R>
void SetFirst(R* target, bool isRemark, const std::string& value) {
  // A group without records has no first record; the stored value is then dropped.
  if (!target) return;
  if (isRemark)
    target->Rec.Remark = value;
  else
    target->Attachment = value;
}

// The remark or attachment of a group's first record.
template <class G>
void SetFirstOf(const void* group, bool isRemark, const std::string& value) {
  SetFirst(static_cast<const G*>(group)->GetFirstRecord(), isRemark, value);
}

}  // namespace

void TVPQMarkHash::Register(std::string_view key, void* record, std::int32_t kind) {
  // try_emplace leaves an existing entry alone, so the order of registration in Collect decides
  // which record owns a shared key.
  FEntries.try_emplace(std::string(key), TVPQMark{record, kind});
}

void TVPQMarkHash::Collect(const TVPQEntTypeCompareReportQtys* group) {
  if (!group) return;
  FEntries.clear();
  auto reg = [this](std::string_view key, void* record, std::int32_t kind) {
    Register(key, record, kind);
  };
  // First records first, so a key shared inside a group resolves to the group's head.
  auto first = [&](const auto& g, std::int32_t kind) {
    if (auto* r = g.GetFirstRecord()) reg(r->Rec.RowKey, r, kind);
  };
  // This pass goes through the whole tree before the second starts, so a head record at any level
  // takes a shared key ahead of a non-head record elsewhere. Among heads, the outer level comes
  // first.
  first(*group, kEntType);
  for (const auto& floor : group->Children) {
    first(*floor, kFloor);
    for (const auto& element : floor->Children) {
      first(*element, kElement);
      for (const auto* edo : element->Children) first(*edo, kEDO);
    }
  }
  // The heads turn up again here without effect, because their keys are already taken.
  EachRecord(*group, kEntType, reg);
  for (const auto& floor : group->Children) {
    EachRecord(*floor, kFloor, reg);
    for (const auto& element : floor->Children) {
      EachRecord(*element, kElement, reg);
      for (const auto* edo : element->Children) EachRecord(*edo, kEDO, reg);
    }
  }
}

void TVPQMarkHash::LoadColors(const std::string& entTypeName) {
  auto rows = ResultTable(FModel, "ElementMark")->Select([&](zeb::IZEBRecord& record) {
    return record.GetAsString("ElementTypeName") == entTypeName;
  });
  // Last to first: the table's first row of a key is written last and wins.
  for (int i = rows->Count() - 1; i >= 0; --i) {
    auto row = rows->Item(i);
    // If rows 0 and 3 share a key with colours 5 and 9, row 3 writes 9 first and row 0 then
    // replaces it with 5.
    const auto it = FEntries.find(row->GetAsString("QtyColorKey"));
    if (it == FEntries.end()) continue;
    const std::int32_t color = row->GetAsInteger("QtyColor");
    void* target = it->second.Target;
    switch (it->second.Kind) {
      case kEntType: static_cast<TVPQEntTypeRecord*>(target)->Rec.MarkColor = color; break;
      case kFloor: static_cast<TVPQFloorRecord*>(target)->Rec.MarkColor = color; break;
      case kElement: static_cast<TVPQElementRecord*>(target)->Rec.MarkColor = color; break;
      case kEDO: static_cast<TVPQEDORecord*>(target)->Rec.MarkColor = color; break;
      default: break;
    }
  }
}

void TVPQRemarkHash::Register(const std::string& key, const void* group, std::int32_t kind) {
  // The group is stored instead of its record; the first record is looked up when a value is
  // written.
  FEntries.emplace(key, TVPQRemark{const_cast<void*>(group), kind});
}

void TVPQRemarkHash::Collect(const TVPQEntTypeCompareReportQtys* group) {
  if (!group) return;
  FEntries.clear();
  // The type group takes its key from its first record, so without records it gets no entry, while
  // its floors are still registered.
  if (const auto* first = group->GetFirstRecord()) Register(first->Rec.Key, group, kEntType);
  for (const auto& floor : group->Children) {
    Register(floor->GetKey(), floor.get(), kFloor);
    for (const auto& element : floor->Children) {
      Register(element->GetKey(), element.get(), kElement);
      for (const auto* edo : element->Children) Register(edo->GetKey(), edo, kEDO);
    }
  }
}

void TVPQRemarkHash::LoadTable(const std::string& tableName, const std::string& keyField,
                               bool isRemark, const std::string& valueField) {
  auto table = ResultTable(FModel, tableName);
  for (int i = table->Count() - 1; i >= 0; --i) {
    auto row = table->Item(i);
    const auto it = FEntries.find(row->GetAsString(keyField));
    // Rows of other element types end here too, since this table is read without a type filter.
    if (it == FEntries.end()) continue;
    const std::string value = row->GetAsString(valueField);
    const void* target = it->second.Target;
    switch (it->second.Kind) {
      case kEntType: SetFirstOf<TVPQEntTypeCompareReportQtys>(target, isRemark, value); break;
      case kFloor: SetFirstOf<TVPQFloorCompareReportQtys>(target, isRemark, value); break;
      case kElement: SetFirstOf<TVPQElementCompareReportQtys>(target, isRemark, value); break;
      case kEDO: SetFirstOf<TVPQEDOCompareReportQtys>(target, isRemark, value); break;
      default: break;
    }
  }
}

}  // namespace vpq::results
