/*
 * Turns dictionary tables of the system model into quick answers about element types: which kind a
 * type is, which types it belongs to or deducts, which attachment tables it uses, and which
 * material names are listed. The reference manager copies its rows into fixed arrays once, in its
 * constructor, and answers from them without a lock; the attachment manager queries its table on
 * each call. The material helper keeps a hash that each reload replaces whole. One process-wide
 * holder owns all three behind a mutex, and the Init functions create an object or reload the
 * existing one. A generation counter lets each thread keep its own reference to the reference
 * manager and skip that mutex.
 */
#include "model/core/edo_reference_manager.h"

#include <atomic>

#include "base/format.h"
#include "base/str_utils.h"
#include "base/variant.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"

namespace mxt {

namespace {

// An integer field, -1 when null.
int IntOf(const zeb::IZEBRecord& row, std::string_view field) {
  return row.IsNull(field) ? -1 : row.GetAsInteger(field);
}

// Finds a dictionary through the database of a table already held, so related dictionaries come
// from the same database. A nil table, or one without a database, gives nil.
std::shared_ptr<zeb::IZEBTable> SiblingTable(const std::shared_ptr<zeb::IZEBTable>& table,
                                             std::string_view name) {
  auto db = table ? table->Database() : nullptr;
  return db ? db->TableByName(name) : nullptr;
}

// Plain copies of the needed fields, so the nested loops of Build compare integers instead of
// reading record fields by name for each type.
struct TRefRow {
  int Type, ParentType, RefType;
};
struct TSubtractRow {
  int Type1, Type2, Relation;
};

// Point-drawn and line-drawn host types (for the prefix of bedding attachments).
constexpr TMXTElementTypeSet kPointHostTypes{3,  4,  5,  6,  7,  10, 11, 13, 14, 21, 24,
                                             25, 26, 27, 28, 29, 31, 39, 42, 45, 52, 53,
                                             54, 55, 56, 66, 71, 74, 82, 83, 89};
// Type 55 is in both host sets. GetAttachedTableNames tests the point set first, so a host of type
// 55 gets "Point".
constexpr TMXTElementTypeSet kLineHostTypes{0,  1,  8,  9,  12, 15, 16, 17, 18, 36, 37, 38, 41, 44,
                                            47, 51, 55, 57, 63, 68, 69, 70, 72, 80, 81, 84, 86, 88};
constexpr std::string_view kPrefixes[] = {"Point", "Line", "Face"};

}  // namespace

// ---- reference manager ----

TMXTEDOReferenceManager::TMXTEDOReferenceManager(std::shared_ptr<zeb::IZEBTable> refTable)
    : FRefTable(std::move(refTable)) {
  // Must be set before Build, which reads the subtract rows through this member.
  FSubtractTable = SiblingTable(FRefTable, "ElementSubtractDict");
  Build();
}

void TMXTEDOReferenceManager::Reload(std::shared_ptr<zeb::IZEBTable> refTable) {
  std::lock_guard lock(FTableLock);
  // The arrays are left alone here because GetRefKind and SetOf read them without a lock;
  // FTableLock guards the two table pointers only.
  if (refTable == FRefTable) return;
  FRefTable = std::move(refTable);
  FSubtractTable = SiblingTable(FRefTable, "ElementSubtractDict");
}

std::shared_ptr<zeb::IZEBTable> TMXTEDOReferenceManager::RefTable() const {
  std::lock_guard lock(FTableLock);
  return FRefTable;
}

std::shared_ptr<zeb::IZEBTable> TMXTEDOReferenceManager::SubtractTable() const {
  std::lock_guard lock(FTableLock);
  return FSubtractTable;
}

// Called from the constructor only, before the object can be shared, hence no lock. A type without
// a row in ElementTypeDict keeps kind 0 and empty sets.
void TMXTEDOReferenceManager::Build() {
  auto typeDict = SiblingTable(FRefTable, "ElementTypeDict");
  if (!FRefTable || !typeDict) return;

  // One pass over each dictionary in table order; the per-type rules then only look at
  // these rows ("the first row" keeps meaning the first in table order).
  std::vector<TRefRow> refRows;
  for (int i = 0; i < FRefTable->Count(); ++i) {
    auto row = FRefTable->Item(i);
    refRows.push_back(
        {IntOf(*row, "ElementTypeID"), IntOf(*row, "ElementTypePID"), IntOf(*row, "RefType")});
  }
  std::vector<TSubtractRow> subtractRows;
  // Without a subtract table the relation sets stay empty, while kinds and parent types still come
  // from the reference rows.
  if (FSubtractTable) {
    for (int i = 0; i < FSubtractTable->Count(); ++i) {
      auto row = FSubtractTable->Item(i);
      subtractRows.push_back(
          {IntOf(*row, "ElementTypeID1"), IntOf(*row, "ElementTypeID2"), IntOf(*row, "Relation")});
    }
  }

  for (int i = 0; i < typeDict->Count(); ++i) {
    const int t = IntOf(*typeDict->Item(i), "ElementTypeID");
    // Skips null type IDs, which IntOf turned into -1, as well as IDs past the end of the arrays.
    if (t < 0 || t >= kElementTypeCount) continue;
    for (const auto& r : refRows)
      if (r.Type == t && r.RefType == 1) FParentTypes[t].Include(r.ParentType);
    // Relation 0 is recorded from both sides. A row (5, 9, 0) puts 9 into FDeductTypes[5] when t
    // is 5, and 5 into FDeductedByTypes[9] when t is 9.
    for (const auto& s : subtractRows) {
      if (s.Type1 == t && (s.Relation == 1 || s.Relation == 2))
        FRelation12Types[t].Include(s.Type2);
      if (s.Type1 == t && s.Relation == 0) FDeductTypes[t].Include(s.Type2);
      if (s.Type2 == t && s.Relation == 0) FDeductedByTypes[t].Include(s.Type1);
      if (s.Type2 == t && s.Relation == 3) FRelation3Types[t].Include(s.Type1);
    }
    const TRefRow* own = nullptr;
    const TRefRow* asParent = nullptr;
    for (const auto& r : refRows) {
      if (!own && r.Type == t) own = &r;
      if (!asParent && r.ParentType == t) asParent = &r;
    }
    // A type's own first reference row decides its kind, even if other rows name the type as a
    // parent.
    if (own) {
      FRefKinds[t] = own->RefType;
      continue;
    }
    // Only the first row naming t as parent counts: if that row has RefType 1 and a later one has
    // 3, t does not become a UnitOwner.
    if (asParent && asParent->RefType == erk::Unit) {
      FRefKinds[t] = erk::UnitOwner;
      continue;
    }
    // Reached only by types that end as TopLevel, so FRelation2SourceTypes stays empty for a type
    // with its own reference row or of kind UnitOwner.
    for (const auto& s : subtractRows)
      if (s.Type2 == t && s.Relation == 2) FRelation2SourceTypes[t].Include(s.Type1);
    FRefKinds[t] = erk::TopLevel;
  }
}

std::uint8_t TMXTEDOReferenceManager::GetRefKind(int type) const {
  if (type < 0 || type >= kElementTypeCount) return 0;
  // Keeps the low byte: a null RefType, stored as -1, is answered as 255.
  return static_cast<std::uint8_t>(FRefKinds[type] & 0xFF);
}

TMXTElementTypeSet TMXTEDOReferenceManager::SetOf(const TSets& sets, int type) {
  if (type < 0 || type >= kElementTypeCount) return {};
  return sets[type];
}

// ---- attached-element manager ----

TMXTAttachedEDOManager::TMXTAttachedEDOManager(std::shared_ptr<zeb::IZEBTable> table)
    : FAttachedTypeTable(std::move(table)) {}

void TMXTAttachedEDOManager::Reload(std::shared_ptr<zeb::IZEBTable> table) {
  std::lock_guard lock(FTableLock);
  FAttachedTypeTable = std::move(table);
}

std::shared_ptr<zeb::IZEBTable> TMXTAttachedEDOManager::Table() const {
  std::lock_guard lock(FTableLock);
  return FAttachedTypeTable;
}

void TMXTAttachedEDOManager::GetAttachedTableNames(int hostType, const TMXTElementTypeSet& filter,
                                                   std::vector<std::string>& names) const {
  // Works on its own reference to the table, so a concurrent Reload cannot release it during the
  // query and the lock is not held meanwhile.
  auto table = Table();
  if (!table) return;
  auto typeDict = SiblingTable(table, "ElementTypeDict");
  auto rows = table->Select(
      [hostType](zeb::IZEBRecord& row) { return IntOf(row, "ElementTypeID") == hostType; });
  const bool everyType = filter.Contains(255);
  for (int i = 0; i < rows->Count(); ++i) {
    const int attached = IntOf(*rows->Item(i), "AttachedElementTypeID");
    if (!everyType && !filter.Contains(attached)) continue;
    std::string_view prefix;
    if (attached == 55) {
      if (kPointHostTypes.Contains(hostType)) {
        prefix = kPrefixes[0];
      } else if (kLineHostTypes.Contains(hostType)) {
        prefix = kPrefixes[1];
      } else {
        prefix = kPrefixes[2];
      }
    }
    auto typeRow = typeDict ? typeDict->Locate("ElementTypeID", base::Variant(attached)) : nullptr;
    // The table name is built from the type's Code, so an attached type without a dictionary row
    // yields no name.
    if (!typeRow) continue;
    names.push_back(base::Format("%s%s_Attached", {prefix, typeRow->GetAsString("Code")}));
  }
}

// The result is the 1-based position of the first character after the prefix: 6 for "Point...", 5
// for "Line..." or "Face...".
int TMXTAttachedEDOManager::PrefixLength(std::string_view tableName) {
  for (std::string_view prefix : kPrefixes)
    if (base::StartsText(prefix, tableName)) return 1 + static_cast<int>(prefix.size());
  return 1;
}

// Reverses the naming of GetAttachedTableNames. For "PointAbc_Attached" start is 5 and the
// underscore is at 8, so the code is "Abc" and the field read is "AbcID".
std::shared_ptr<zeb::IZEBRecord> TMXTAttachedEDOManager::GetAttachedRecord(
    const zeb::IZEBRecord& attachmentRow) const {
  auto table = attachmentRow.Table();
  if (!table) return nullptr;
  const std::string& name = table->Name();
  const std::size_t start = static_cast<std::size_t>(PrefixLength(name)) - 1;
  const std::size_t underscore = name.find('_');
  // Without an underscore, or with nothing between prefix and underscore as in "Point_Attached",
  // there is no code to build a field name from.
  if (underscore == std::string::npos || underscore <= start) return nullptr;
  const std::string fieldName = name.substr(start, underscore - start) + "ID";
  auto field = attachmentRow.Field(fieldName);
  return field ? field->RefRecord() : nullptr;
}

// The names come from the dictionary, but the tables are looked up in the element row's own
// database; names it has no table for are skipped.
bool TMXTAttachedEDOManager::HasAttached(const zeb::IZEBRecord& elementRow) const {
  std::vector<std::string> names;
  GetAttachedTableNames(IntOf(elementRow, "ElementTypeID"), TMXTElementTypeSet{255}, names);
  auto table = elementRow.Table();
  auto db = table ? table->Database() : nullptr;
  if (!db) return false;
  const base::Variant key(elementRow.ID());
  for (const auto& name : names) {
    auto attachments = db->TableByName(name);
    if (!attachments || !attachments->HasField("ElementID")) continue;
    const int index = attachments->IndexFileOf("ElementID");
    // Counts through the index on ElementID where there is one; otherwise Locate looks for a first
    // matching row.
    const bool any = index >= 0 ? attachments->IndexFile(index)->CountWithKey(key) > 0
                                : attachments->Locate("ElementID", key) != nullptr;
    if (any) return true;
  }
  return false;
}

// ---- post-cast-strip materials ----

TMXTPostCastStripSubtractMaterialHelper::TMXTPostCastStripSubtractMaterialHelper(
    std::shared_ptr<zeb::IZEBTable> table) {
  Load(table);
}

void TMXTPostCastStripSubtractMaterialHelper::Reload(std::shared_ptr<zeb::IZEBTable> table) {
  Load(table);
}

void TMXTPostCastStripSubtractMaterialHelper::Load(const std::shared_ptr<zeb::IZEBTable>& table) {
  // The new hash is filled before the lock is taken, so readers wait only for the pointer swap and
  // see either the old list or the new one complete. A nil table leaves an empty hash.
  auto materials = std::make_unique<base::TStrKeyHash<std::int32_t>>(257);
  if (table) {
    for (int i = 0; i < table->Count(); ++i) {
      auto row = table->Item(i);
      materials->Add(row->GetAsString("MaterialName"), IntOf(*row, "ID"));
    }
  }
  std::lock_guard lock(FLock);
  FMaterials = std::move(materials);
}

bool TMXTPostCastStripSubtractMaterialHelper::IsSubtractMaterial(
    std::string_view materialName) const {
  // Held through the lookup because Load destroys the previous hash when it swaps in the new one.
  std::lock_guard lock(FLock);
  return FMaterials && FMaterials->FindNode(materialName) != nullptr;
}

bool TMXTPostCastStripSubtractMaterialHelper::HasMaterials() const {
  std::lock_guard lock(FLock);
  return FMaterials && FMaterials->Count() > 0;
}

// ---- the process-wide objects ----

namespace MXTElementDrawObj {

namespace {

struct TManagers {
  std::mutex Lock;
  std::shared_ptr<TMXTEDOReferenceManager> Reference;
  std::shared_ptr<TMXTAttachedEDOManager> Attached;
  std::shared_ptr<TMXTPostCastStripSubtractMaterialHelper> PostCastStrip;
};

// A function-local static is constructed on first use, and C++ makes that safe when several
// threads arrive at once.
TManagers& Managers() {
  static TManagers managers;
  return managers;
}

// Changed whenever the reference manager is set or freed, under the managers' lock.
std::atomic<std::uint64_t> gReferenceGeneration{1};

}  // namespace

void InitReferenceManager(std::shared_ptr<zeb::IZEBTable> elementReferenceDict) {
  auto& m = Managers();
  std::lock_guard lock(m.Lock);
  // Reloading in place keeps references handed out earlier pointing at the current manager. The
  // first call runs the whole Build under this lock, so other threads asking for a manager wait
  // until it is complete.
  if (m.Reference) {
    m.Reference->Reload(std::move(elementReferenceDict));
  } else {
    m.Reference = std::make_shared<TMXTEDOReferenceManager>(std::move(elementReferenceDict));
  }
  gReferenceGeneration.fetch_add(1, std::memory_order_release);
}

std::shared_ptr<TMXTEDOReferenceManager> GetReferenceManager() {
  auto& m = Managers();
  std::lock_guard lock(m.Lock);
  return m.Reference;
}

std::uint8_t RefKindOfType(int type) {
  // Asked for every element made, on both sides' threads at once while they load: a thread
  // keeps the manager while it is the one set, instead of taking the lock and a reference
  // (counters both threads wrote) each time.
  struct TKept {
    // The global counter starts at 1, so 0 makes a thread's first call fetch the manager.
    std::uint64_t Generation = 0;
    std::shared_ptr<TMXTEDOReferenceManager> Manager;
  };
  thread_local TKept kept;
  // While the generation matches, no lock is taken. After FreeReferenceManagers a thread's kept
  // reference holds the old manager alive until that thread calls here again or ends.
  if (kept.Generation != gReferenceGeneration.load(std::memory_order_acquire)) {
    auto& m = Managers();
    std::lock_guard lock(m.Lock);
    // Generation and pointer are read under the lock that writers hold, so they belong together;
    // the lock already gives the ordering, so a relaxed load is enough.
    kept = {gReferenceGeneration.load(std::memory_order_relaxed), m.Reference};
  }
  return kept.Manager ? kept.Manager->GetRefKind(type) : 0;
}

void InitAttachedEDOManager(std::shared_ptr<zeb::IZEBTable> attachedElementTypeDict) {
  auto& m = Managers();
  std::lock_guard lock(m.Lock);
  if (m.Attached) {
    m.Attached->Reload(std::move(attachedElementTypeDict));
  } else {
    m.Attached = std::make_shared<TMXTAttachedEDOManager>(std::move(attachedElementTypeDict));
  }
}

std::shared_ptr<TMXTAttachedEDOManager> GetAttachedEDOManager() {
  auto& m = Managers();
  std::lock_guard lock(m.Lock);
  return m.Attached;
}

void InitPostCastStripHelper(std::shared_ptr<zeb::IZEBTable> postCastStripSubtractMaterialDict) {
  auto& m = Managers();
  std::lock_guard lock(m.Lock);
  if (m.PostCastStrip) {
    // Reload takes the helper's own lock while the managers' lock is held. The helper never takes
    // the managers' lock, so the order cannot reverse.
    m.PostCastStrip->Reload(std::move(postCastStripSubtractMaterialDict));
  } else {
    m.PostCastStrip = std::make_shared<TMXTPostCastStripSubtractMaterialHelper>(
        std::move(postCastStripSubtractMaterialDict));
  }
}

std::shared_ptr<TMXTPostCastStripSubtractMaterialHelper> GetPostCastStripHelper() {
  auto& m = Managers();
  std::lock_guard lock(m.Lock);
  return m.PostCastStrip;
}

// Drops only the holder's references; objects still held elsewhere live on. The next
// InitReferenceManager then constructs a new manager, which reads kinds and sets afresh, unlike a
// Reload.
void FreeReferenceManagers() {
  auto& m = Managers();
  std::lock_guard lock(m.Lock);
  m.Reference.reset();
  gReferenceGeneration.fetch_add(1, std::memory_order_release);
  m.Attached.reset();
  m.PostCastStrip.reset();
}

}  // namespace MXTElementDrawObj

}  // namespace mxt
