/*
 * Pairs the calculation rules of two sides by description and flags the pairs whose texts differ.
 * The codes found in a type's quantity expressions decide, through a row predicate, which
 * internal-quantity rows belong to that type. A grid without a display lays out such rows by a
 * settings file and hands them back as plain rules. Pairing works in place: the audit list is both
 * input and result, and the difference list is then copied out of it.
 */
#include "ui/results/calc_rules.h"

#include <algorithm>
#include <set>

#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "engine/view.h"
#include "ui/grids/bound_grid.h"
#include "ui/grids/db_grid_setting_xml.h"
#include "ui/grids/grid_control.h"
#include "ui/grids/grid_setting.h"
#include "ui/grids/multi_view_linker.h"

namespace vpq {

// An item's index is its position, and single items are never removed, so indexes hold until
// Clear. Pointers from GetItem may dangle after an Add, because the vector can reallocate. The
// description is filed as it stands now; changing it later through GetItem does not refile the
// item.
int TVPQCalcRuleItemList::Add(const TVPQCalcRuleItemRecord& item) {
  FItems.push_back(item);
  const int index = static_cast<int>(FItems.size()) - 1;
  FIndex.emplace(item.Description, index);
  return index;
}

// The result is never empty, so callers may read front() unchecked. Equal keys of a multimap keep
// their insertion order.
std::vector<int> TVPQCalcRuleItemList::FindAll(const std::string& description) const {
  std::vector<int> found;
  auto [first, last] = FIndex.equal_range(description);
  for (auto it = first; it != last; ++it) found.push_back(it->second);
  if (found.empty()) found.push_back(-1);
  return found;
}

const TVPQCalcRuleItemRecord* TVPQCalcRuleItemList::GetItem(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return &FItems[static_cast<std::size_t>(index)];
}

TVPQCalcRuleItemRecord* TVPQCalcRuleItemList::GetItem(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  return &FItems[static_cast<std::size_t>(index)];
}

// ElementTypeID and IsBill keep their values, so a list can be refilled without setting them
// again.
void TVPQCalcRuleItemList::Clear() {
  FItems.clear();
  FIndex.clear();
}

namespace VPQCalcRules {

namespace {

bool IsCodeChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::int32_t RuleIntOf(const zeb::IZEBRecord& record, const char* name) {
  auto field = record.Field(name);
  return field ? field->GetAsInteger() : -1;
}

std::string RuleTextOf(const zeb::IZEBRecord& record, const char* name) {
  auto field = record.Field(name);
  return field ? field->GetAsString() : std::string();
}

// The record a reference of the row names: its foreign key's record, or for a plain id the
// record of that id in the dictionary of database Business.
std::shared_ptr<zeb::IZEBRecord> RuleReferred(const zeb::IZEBDatabase& database,
                                              const zeb::IZEBRecord& row, const char* name,
                                              const char* dictionary) {
  auto field = row.Field(name);
  if (!field) return nullptr;
  if (field->Kind() == zeb::TZEBFieldKind::fkForeignKey) return field->RefRecord();
  auto model = database.Model();
  auto table = model ? model->FindTable("Business", dictionary) : nullptr;
  return table && !field->IsNull() ? table->ByID(field->GetAsInteger()) : nullptr;
}

// Takes only B's ID and text; the description and A's half stay. Texts "L*H" and "l*h" count as
// equal.
void Pair(TVPQCalcRuleItemRecord& a, const TVPQCalcRuleItemRecord& b) {
  a.SubmitID = b.SubmitID;
  a.SubmitText = b.SubmitText;
  a.Differs = !base::SameText(a.AuditText, a.SubmitText);
}

}  // namespace

std::vector<std::string> ExprTokens(const std::string& expr) {
  std::vector<std::string> tokens;
  std::string token;
  // The added space ends a token that reaches the end of the text. "S1*h+2" gives S1, h and 2, so
  // plain numbers come out as tokens too.
  for (char c : expr + " ") {
    if (IsCodeChar(c)) {
      token += c;
    } else if (!token.empty()) {
      tokens.push_back(token);
      token.clear();
    }
  }
  return tokens;
}

bool HasCode(const std::vector<std::string>& codes, const std::string& code) {
  return std::any_of(codes.begin(), codes.end(),
                     [&](const std::string& c) { return base::SameText(c, code); });
}

void AddExprTokens(std::vector<std::string>& codes, const std::string& expr) {
  for (const auto& token : ExprTokens(expr))
    if (!HasCode(codes, token)) codes.push_back(token);
}

// Both lists end with the same codes apart from letter case, yet spelling and order can differ.
// From {M, L} and {l, K} come {K, L, M} and {K, M, l}, as the sort puts capitals before small
// letters.
void MergeCodeLists(std::vector<std::string>& a, std::vector<std::string>& b) {
  for (const auto& code : std::vector<std::string>(a))
    if (!HasCode(b, code)) b.push_back(code);
  for (const auto& code : std::vector<std::string>(b))
    if (!HasCode(a, code)) a.push_back(code);
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
}

std::vector<std::string> UsedCodes(const zeb::IZEBDatabase* database, std::int32_t elementType) {
  std::vector<std::string> codes;
  auto table = database ? database->TableByName("QtyCalcRule") : nullptr;
  // Rows of one description compute one quantity: the first row speaks for them.
  const bool grouped = table && table->HasField("Description");
  std::set<std::string> descriptions;
  for (int i = 0; table && i < table->Count(); ++i) {
    auto row = table->Item(i);
    auto qty = row ? RuleReferred(*database, *row, "QtyID", "QtyDict") : nullptr;
    if (!qty || RuleIntOf(*qty, "ElementTypeID") != elementType) continue;
    // The type test above must come first: a row of another element type would otherwise claim the
    // description and hide this type's expression.
    if (grouped && !descriptions.insert(RuleTextOf(*row, "Description")).second) continue;
    AddExprTokens(codes, RuleTextOf(*row, "CalcExpr"));
  }
  return codes;
}

zeb::TZEBRecordPredicate RuleRowFilter(const zeb::IZEBDatabase* database, std::int32_t elementType,
                                       std::vector<std::string> usedCodes) {
  // The predicate owns its codes but holds the database by bare pointer, so the database must
  // outlive it. With a null database it rejects every row.
  return [database, elementType, codes = std::move(usedCodes)](zeb::IZEBRecord& row) {
    auto internal =
        database ? RuleReferred(*database, row, "InternalQtyID", "InternalQtyDict") : nullptr;
    if (!internal || RuleIntOf(*internal, "SubjectElementTypeID") != elementType) return false;
    const std::string code = RuleTextOf(*internal, "Code");
    return !code.empty() && HasCode(codes, code);
  };
}

// B rules without a partner are appended to the audit list, where later B rules of the same
// description find them. Their AuditID of -1 keeps them from being taken for an A rule, which
// relies on the submit items arriving with that value.
void PairRules(TVPQCalcRuleItemList& audit, const TVPQCalcRuleItemList& submit) {
  std::set<std::int32_t> taken;
  for (int p = 0; p < submit.Count(); ++p) {
    const TVPQCalcRuleItemRecord& b = *submit.GetItem(p);
    const std::vector<int> found = audit.FindAll(b.Description);
    if (found.front() == -1) {
      audit.Add(b);
      continue;
    }
    if (found.size() == 1) {
      TVPQCalcRuleItemRecord& a = *audit.GetItem(found.front());
      // A rule already paired keeps its pair; the later B rule stands on its own.
      if (a.SubmitID != -1 || a.AuditID == -1)
        audit.Add(b);
      else
        Pair(a, b);
      continue;
    }
    int chosen = -1;
    // With free A rules "L*H" and "L*B", a B rule "l*b" takes the second, and a following "L*T"
    // falls through to the next loop and takes the first.
    for (int i : found) {
      const auto* a = audit.GetItem(i);
      if (a->AuditID != -1 && a->SubmitID == -1 && !taken.count(a->AuditID) &&
          base::SameText(a->AuditText, b.SubmitText)) {
        chosen = i;
        break;
      }
    }
    for (std::size_t k = 0; chosen < 0 && k < found.size(); ++k) {
      const auto* a = audit.GetItem(found[k]);
      if (a->AuditID != -1 && a->SubmitID == -1 && !taken.count(a->AuditID)) chosen = found[k];
    }
    if (chosen < 0) {
      audit.Add(b);  // every A rule of the description is taken: listed on its own
      continue;
    }
    TVPQCalcRuleItemRecord& a = *audit.GetItem(chosen);
    Pair(a, b);
    taken.insert(a.AuditID);
  }
}

void CollectDiffs(const TVPQCalcRuleItemList& audit, TVPQCalcRuleItemList& diffs) {
  diffs.Clear();
  for (int i = 0; i < audit.Count(); ++i)
    if (audit.GetItem(i)->Differs) diffs.Add(*audit.GetItem(i));
}

}  // namespace VPQCalcRules

// Starting with an empty setting gives the object a grid and a linker at once, which the other
// methods use without a null check.
TVPQCalcRuleGrid::TVPQCalcRuleGrid() : FControl(std::make_unique<grids::TGridControlCore>()) {
  Rebuild(std::make_unique<grids::TZEBGridSetting>());
}

TVPQCalcRuleGrid::~TVPQCalcRuleGrid() {
  Clear();
}

void TVPQCalcRuleGrid::Rebuild(std::unique_ptr<grids::TZEBGridSetting> setting) {
  // The linker keeps the setting it bound: grid and linker go with the old setting.
  if (FGrid) Clear();
  // The control must let go of the old grid before it is destroyed, or it would keep a dangling
  // source.
  FControl->SetSource(nullptr);
  FGrid.reset();
  FLinker.reset();
  FSetting = std::move(setting);
  FLinker = std::make_unique<grids::TZEBMultiViewLinker>();
  FGrid = std::make_unique<grids::TZEBGridCore>(FControl.get());
  FControl->SetSource(FGrid.get());
}

void TVPQCalcRuleGrid::Clear() {
  FLinker->DetachObservers();
  FGrid->Clear();
}

void TVPQCalcRuleGrid::Show(const std::string& settingsFile,
                            const std::shared_ptr<zeb::IZEBView>& view) {
  if (settingsFile != FFile) {
    auto setting = std::make_unique<grids::TZEBGridSetting>();
    grids::TZEBGridSettingXMLReader::LoadFromFile(settingsFile, *setting);
    Rebuild(std::move(setting));
    // The name is stored last: if loading raises, the old layout and name remain, and the next
    // call reads the file again.
    FFile = settingsFile;
  }
  if (!view) {
    Clear();
    return;
  }
  FLinker->Bind({view}, FSetting.get());
  FGrid->Bind(FLinker.get(), true);
}

std::vector<TVPQCalcRule> TVPQCalcRuleGrid::Rules() const {
  std::vector<TVPQCalcRule> rules;
  for (int row = FGrid->FirstBodyRow(); row < FControl->RowCount(); ++row) {
    auto record = FGrid->GetRowRecord(row);
    if (!record) continue;
    rules.push_back({record->ID(), FGrid->QueryCellValue(1, row), FGrid->QueryCellValue(2, row)});
  }
  return rules;
}

// When no row matches, info is left untouched.
bool TVPQCalcRuleGrid::RuleTextAttribute(std::int32_t ruleID, grids::TCellAttributes asked,
                                         grids::TCellAttrInfo& info) const {
  for (int row = FGrid->FirstBodyRow(); row < FControl->RowCount(); ++row) {
    auto record = FGrid->GetRowRecord(row);
    if (!record || record->ID() != ruleID) continue;
    FGrid->QueryCellAttribute(2, row, asked, info);
    return true;
  }
  return false;
}

}  // namespace vpq
