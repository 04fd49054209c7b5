/*
 * Tells which words are keywords of which group, and turns statement kinds into statement objects.
 * The two halves meet in the kind number: StatementKind gives a keyword's place in the statement
 * table, and that number picks the registry slot whose factory CreateStatement calls. The keyword
 * hashes are built on first use and only read afterwards. The registry is filled from the list at
 * the end before it gives its first answer, and a mutex guards its slots.
 */
#include "query/yol_keywords.h"

#include <mutex>

#include "base/format.h"
#include "base/hash.h"
#include "base/str_utils.h"
#include "query/yol_comment_statement.h"
#include "query/yol_cursor_statements.h"
#include "query/yol_database_statements.h"
#include "query/yol_declare_statements.h"
#include "query/yol_exception.h"
#include "query/yol_expr_statement.h"
#include "query/yol_field_defs.h"
#include "query/yol_get_statement.h"
#include "query/yol_if_statement.h"
#include "query/yol_index_view_statements.h"
#include "query/yol_loop_statements.h"
#include "query/yol_parser.h"
#include "query/yol_routine_statements.h"
#include "query/yol_rule_statements.h"
#include "query/yol_select_statement.h"
#include "query/yol_table_defs.h"
#include "query/yol_table_statements.h"
#include "query/yol_try_statement.h"
#include "query/yol_uses_statements.h"

namespace query {

namespace {

// Serves two uses. With indexed set, the value is the word's place in the table, so the third word
// gets 2; otherwise the value is 0 throughout and only the presence of a word counts. Letter case
// plays no part in the lookup.
template <std::size_t N>
base::TStrKeyHash<int> KeywordHash(const std::array<std::string_view, N>& words, bool indexed) {
  base::TStrKeyHash<int> hash(2 * N, false, base::TKeyCase::Insensitive);
  for (std::size_t i = 0; i < N; ++i) hash.Add(words[i], indexed ? static_cast<int>(i) : 0);
  return hash;
}

// Built once, on first use, and never changed afterwards.
struct TKeywordHashes {
  base::TStrKeyHash<int> Select = KeywordHash(kYOLSelectKeywords, false);
  base::TStrKeyHash<int> GetTable = KeywordHash(kYOLGetTableKeywords, false);
  // The one hash whose values matter, since the place is the statement kind. Reordering
  // kYOLStatementKeywords shifts the kinds, so the GetStatementKind numbers of the classes must be
  // changed along with it.
  base::TStrKeyHash<int> Statements = KeywordHash(kYOLStatementKeywords, true);
  base::TStrKeyHash<int> FieldDefProperties = KeywordHash(kYOLFieldDefProperties, false);
  base::TStrKeyHash<int> SqlReserved = KeywordHash(kYOLSqlReservedWords, false);
};

// The language lets one thread build a local static while others wait for it, so no lock is needed
// here.
const TKeywordHashes& KeywordHashes() {
  static const TKeywordHashes kHashes;
  return kHashes;
}

// A null Class marks a free slot. KeepsComments is copied from the class at registration, so
// asking for it later takes no object.
struct TRegistryEntry {
  TYOLStatementClass Class = nullptr;
  bool KeepsComments = false;
};

// Lock covers both reading and writing of Entries. The functions that use the slots take it
// themselves, so a caller must not hold it already.
struct TStatementRegistry {
  std::mutex Lock;
  std::array<TRegistryEntry, kYOLStatementKindCount> Entries{};
};

// Gives the registry as it stands, without filling it. Registration has to come through here: it
// runs inside the call_once of FilledRegistry, and calling that function again from there would
// enter the same once_flag a second time.
TStatementRegistry& RegistryStore() {
  static TStatementRegistry registry;
  return registry;
}

// The registration list runs once, before the registry's first answer.
TStatementRegistry& FilledRegistry() {
  // If the registration throws, the flag stays unset and the next call runs the list again;
  // classes registered by then are simply refused as already present.
  static std::once_flag once;
  std::call_once(once, [] { RegisterYOLStatementClasses(); });
  return RegistryStore();
}

}  // namespace

namespace YOLKeywords {

// An unknown word gives 0, which is also the place of the table's first entry, so the number alone
// does not tell the two apart.
int StatementKind(std::string_view key) {
  return KeywordHashes().Statements.ValueOf(key, 0);
}

bool IsSelectKeyword(std::string_view word) {
  // Looks for the node and not for its value, as the values in this hash are all 0. The three
  // tests below work the same way.
  return KeywordHashes().Select.FindNode(word) != nullptr;
}

bool IsGetTableKeyword(std::string_view word) {
  return KeywordHashes().GetTable.FindNode(word) != nullptr;
}

bool IsFieldDefProperty(std::string_view word) {
  return KeywordHashes().FieldDefProperties.FindNode(word) != nullptr;
}

bool IsSqlReservedWord(std::string_view word) {
  return KeywordHashes().SqlReserved.FindNode(word) != nullptr;
}

// The search starts at 1 and passes over entry 0, so the result is a place from 1 upwards, or -1
// when nothing matches, and never 0.
int AggregateKindIndex(std::string_view name) {
  for (std::size_t i = 1; i < kYOLAggregateKinds.size(); ++i) {
    if (base::SameText(kYOLAggregateKinds[i], name)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace YOLKeywords

namespace YOLStatementRegistry {

bool RegisterStatementClass(TYOLStatementClass cls) {
  // The probe exists only to be asked about its class and is dropped at the end. Initialize has
  // not run on it, so GetStatementKind and KeepsComments must answer without using child objects.
  const std::unique_ptr<TYOLStatement> probe = cls();
  const int kind = probe->GetStatementKind();
  if (kind < 0 || kind >= kYOLStatementKindCount) return false;
  TStatementRegistry& registry = RegistryStore();
  std::lock_guard guard(registry.Lock);
  TRegistryEntry& entry = registry.Entries[static_cast<std::size_t>(kind)];
  // The first class to claim a kind keeps it, and a later one gets false with nothing changed. A
  // class registered before the built-in list has run therefore wins over the list's class of the
  // same kind.
  if (entry.Class) return false;
  entry.Class = cls;
  entry.KeepsComments = probe->KeepsComments();
  return true;
}

// Null means that the kind is out of range or that no class was registered for it; CreateStatement
// turns both into an error.
TYOLStatementClass StatementClass(int kind) {
  if (kind < 0 || kind >= kYOLStatementKindCount) return nullptr;
  // The registry must be filled before the lock is taken: registration locks the same mutex, which
  // is not recursive, so the opposite order would block on the first call.
  TStatementRegistry& registry = FilledRegistry();
  std::lock_guard guard(registry.Lock);
  return registry.Entries[static_cast<std::size_t>(kind)].Class;
}

bool KeepsComments(int kind) {
  // These two kinds are answered without the registry, so asking for them neither fills nor locks
  // it.
  if (kind == 3 || kind == 4) return true;
  if (kind < 0 || kind >= kYOLStatementKindCount) return false;
  TStatementRegistry& registry = FilledRegistry();
  std::lock_guard guard(registry.Lock);
  return registry.Entries[static_cast<std::size_t>(kind)].KeepsComments;
}

std::unique_ptr<TYOLStatement> CreateStatement(int kind, TYOLObject* owner, std::string_view text,
                                               int offset, TYOLMapInfos* map) {
  const TYOLStatementClass cls = StatementClass(kind);
  if (!cls) {
    // The message names the keyword when the kind has one. A number outside the table, such as -1,
    // shows as "?" so that the table is not read out of bounds.
    const std::string_view keyword = kind >= 0 && kind < kYOLStatementKindCount
                                         ? kYOLStatementKeywords[static_cast<std::size_t>(kind)]
                                         : std::string_view("?");
    throw EYOLException(base::Format("YOL语句[%s]暂不支持", {keyword}), offset);
  }
  // The making of TYOLObject::Create, kept typed as a statement.
  std::unique_ptr<TYOLStatement> made = cls();
  made->SetOwner(owner);
  // Must come before Parse, because statements create here the child objects that their Parse
  // fills, such as the column lists of Create Index.
  made->Initialize(map);
  // An empty text leaves an initialized statement with nothing parsed. If Parse raises, made still
  // owns the object and releases it.
  if (!text.empty()) made->Parse(text, map, offset);
  return made;
}

}  // namespace YOLStatementRegistry

// Fills the registry through the factories of the statement classes. The slot comes from the
// class's own kind and not from its place in this list, so the order matters only if two classes
// claim the same kind. Running the list again changes nothing, as the slots it would fill are
// taken.
void RegisterYOLStatementClasses() {
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLExprStatement>);
  // Scripts, comments and control flow.
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLIncludeStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLLineCommentStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLRangeCommentStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLAssignVarStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLIfThenStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLWhileStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLForStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLBreakStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLContinueStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLTryExceptStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLRaiseStatement>);
  // Statements that read and change tables.
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLSelectStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLInsertStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLUpdateStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLDeleteStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLCreateFieldStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLDropFieldStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLAlterFieldStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLCreateDatabaseStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLCreateTableStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLDropTableStatement>);
  // This class reports kind 33, so its factory lands in slot 33, and CreateStatement(33, ...) then
  // makes a Create Index statement.
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLCreateIndexStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLDropIndexStatement>);
  // The two view classes need a line each although one derives from the other: they report
  // different kinds, 22 and 34, and fill separate slots.
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLDeclareViewStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLCreateViewStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLDropViewStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLDropDatabaseStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLUseStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLExecuteSQLStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLBeginTransStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLCommitStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLRollbackStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLDefineConstStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLDeclareVarStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLDeclareParameterStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLDeclareMacroStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLDeclareCursorStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLOpenCursorStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLCloseCursorStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLDeallocateCursorStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLFetchCursorStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLCreateInsertRuleStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLCreateDeleteRuleStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLCreateModifyRuleStatement>);
  YOLStatementRegistry::RegisterStatementClass(
      &YOLStatementClassOf<TYOLCreateConstraintRuleStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLDeclareFunctionStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLCreateFunctionStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLDeclareProcedureStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLCreateProcedureStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLDropFunctionStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLDropProcedureStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLExecuteProcedureStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLExitStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLGetTableStatement>);
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLUsesStatement>);
  // A further statement class needs a line in this list and a kind below kYOLStatementKindCount
  // that is still free. The results are not looked at here, so a clash shows only in the earlier
  // class keeping its slot.
  YOLStatementRegistry::RegisterStatementClass(&YOLStatementClassOf<TYOLDeclareSubModelStatement>);
}

}  // namespace query
