/*
 * Builds the text and rule rows that the expression viewer shows for a drawn element. ShowEDO
 * collects the element and its sub-elements as entries, FillQtys reads the quantities of the
 * chosen entry, and Redraw turns them into text lines while CollectRules fills the rule table. The
 * entry index, the quantity index and the bill or norm switch are shared state: changing an
 * earlier choice resets the later ones and ends in a redraw. Text rewriting, the calculator, radio
 * states and panel switching stand apart as small helpers that need no project.
 */
#include "report/show_edo_expr.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "base/exception.h"
#include "base/format.h"
#include "base/math_parser.h"
#include "base/math_utils.h"
#include "base/str_utils.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "engine/xir.h"
#include "model/core/common_utils.h"
#include "model/core/edo_container.h"
#include "model/core/element_draw_obj.h"
#include "model/core/prop_values_intf.h"
#include "model/elements/room_element.h"
#include "platform/engine_loader.h"
#include "projects/qty_store.h"
#include "projects/report_qty_reading.h"
#include "projects/takeoff_project.h"

namespace lur {

namespace {

// Data type answered for every identifier when CollectRules compiles a rule expression; the tree
// is walked for names there and not evaluated.
constexpr int kExprFloatType = 11;
constexpr std::int32_t kExprRoomType = 32;

// A missing field and a null value both give an empty text, so callers can read optional columns
// without checking first.
std::string ExprDictText(const zeb::IZEBRecord& row, std::string_view field) {
  return row.HasField(field) && !row.IsNull(field) ? row.GetAsString(field) : std::string();
}

// Tests for element type 0 whose Type property is 255. CollectEntities leaves such elements out of
// the entries.
bool IsExprVirtualWall(const mxt::TMXTElementDrawObj& edo) {
  if (edo.GetElementTypeID() != 0) return false;
  const auto& props = edo.GetPropValues();
  return props && props->FindField("Type") && props->GetInteger("Type") == 255;
}

// Case-insensitive search of an ASCII word.
std::size_t FindNoCase(const std::string& text, std::string_view word, std::size_t from = 0) {
  if (word.size() > text.size()) return std::string::npos;
  for (std::size_t i = from; i + word.size() <= text.size(); ++i) {
    bool same = true;
    for (std::size_t k = 0; k < word.size() && same; ++k)
      same = std::toupper(static_cast<unsigned char>(text[i + k])) ==
             std::toupper(static_cast<unsigned char>(word[k]));
    if (same) return i;
  }
  return std::string::npos;
}

// An element without a record answers -1 and so sorts ahead of all recorded elements in AddEntity.
int ElementRowIndex(const mxt::TMXTElementDrawObj& edo) {
  auto element = edo.GetElementRecord();
  return element ? element->Index() : -1;
}

}  // namespace

// ---- texts ---------------------------------------------------------------------------------

namespace ShowEDOExpr {

// Works with a depth counter: "2<width>*3" gives "2*3" and "a<b<c>d>e" gives "ae". A ">" met at
// depth 0 closes nothing and is kept as an ordinary character, so "a>b" stays whole.
std::string RemoveNotes(std::string_view text) {
  std::string out;
  int depth = 0;
  for (char c : text) {
    if (c == '<') {
      ++depth;
    } else if (c == '>' && depth > 0) {
      --depth;
    } else if (depth == 0) {
      out += c;
    }
  }
  return out;
}

// Resolves the leftmost IIF each round, so one nested in the last part waits for a later round.
// With A false and B true, "IIF(A,1,IIF(B,2,3))" becomes " (IIF(B,2,3)) " and then " ( (2) ) ".
std::string ResolveConditionals(std::string text,
                                const std::function<bool(const std::string& cond)>& holds) {
  if (text.empty()) return "0";
  // Every round removes one "IIF(" and adds none, so the rewrite ends.
  for (;;) {
    const std::size_t pos = FindNoCase(text, "IIF(");
    if (pos == std::string::npos) return text;
    const std::size_t start = pos + 4;
    const std::size_t comma1 = text.find(',', start);
    if (comma1 == std::string::npos) return text;
    const std::size_t comma2 = text.find(',', comma1 + 1);
    if (comma2 == std::string::npos) return text;
    std::size_t close = std::string::npos;
    // The scan starts behind the opening parenthesis of the IIF, so one level is open already.
    int depth = 1;
    for (std::size_t i = start; i < text.size(); ++i) {
      if (text[i] == '(') {
        ++depth;
      } else if (text[i] == ')' && --depth == 0) {
        close = i;
        break;
      }
    }
    // A closing parenthesis ahead of the second comma means that the commas belong to later text,
    // as in "IIF(A)+F(1,2,3)"; the text is then returned as it stands.
    if (close == std::string::npos || close < comma2) return text;
    const std::string cond = text.substr(start, comma1 - start);
    const std::string yes = text.substr(comma1 + 1, comma2 - comma1 - 1);
    const std::string no = text.substr(comma2 + 1, close - comma2 - 1);
    // The parentheses keep the chosen branch together in its surroundings: "2*IIF(c,1+2,0)"
    // becomes "2* (1+2) " when c holds, not 2*1+2. The blanks keep it apart from its neighbours.
    text = text.substr(0, pos) + " (" + (holds(cond) ? yes : no) + ") " + text.substr(close + 1);
  }
}

void CollapseBlankLines(std::vector<TShowEDOExprLine>& lines) {
  // Runs from the end so that an erase does not shift lines still to be visited. The first blank
  // line of a run stays, lines of mere white space count as blank, and lists of no or one line
  // skip the loop.
  for (std::size_t i = lines.size(); i-- > 1;)
    if (base::Trim(lines[i].Text).empty() && base::Trim(lines[i - 1].Text).empty())
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
}

std::string ManualResult(std::string_view text) {
  if (base::Trim(std::string(text)).empty()) return {};
  const std::string withPi = base::ReplaceText(text, "pi", "3.1416");
  std::string prepared;
  for (std::size_t i = 0; i < withPi.size(); ++i) {
    // Only a point without a digit before it gets the zero: ".5+2" becomes "0.5+2" and "(.25*4)"
    // becomes "(0.25*4)", while "1.5" is left alone.
    if (withPi[i] == '.' && (i == 0 || !std::isdigit(static_cast<unsigned char>(withPi[i - 1]))))
      prepared += '0';
    prepared += withPi[i];
  }
  // Failures the parser reports and exceptions it throws end in the same marker, so a half-typed
  // formula shows as an error text instead of raising into the caller.
  try {
    base::TMathParser parser;
    parser.SetParseString(prepared);
    if (!parser.Parse() || parser.HasError()) return kShowEDOExprError;
    return base::FRoundToStr(parser.Value(), 4);
  } catch (const std::exception&) {
    return kShowEDOExprError;
  }
}

// Mode 0 disables both buttons but leaves bill checked. Only mode 3 looks at lastKindBill; a mode
// outside 0 to 3 keeps the defaults, with both kinds enabled and bill checked.
TKindRadios BidModeRadios(int bidMode, bool lastKindBill) {
  TKindRadios radios;
  switch (bidMode) {
    case 0:
      radios.BillEnabled = radios.NormEnabled = false;
      break;
    case 1:
      radios.NormEnabled = false;
      radios.BillChecked = true;
      break;
    case 2:
      radios.BillEnabled = false;
      radios.BillChecked = false;
      break;
    case 3:
      radios.BillChecked = lastKindBill;
      break;
    default:
      break;
  }
  return radios;
}

// Returned by reference so that a caller can store the kind as well as read it; the one value is
// shared by all viewers of the running program.
bool& LastKindBill() {
  static bool lastKindBill = true;
  return lastKindBill;
}

bool ShowsPosition(std::int32_t elementTypeID) {
  return elementTypeID == 10 || elementTypeID == 11 || elementTypeID == 29 || elementTypeID == 32 ||
         elementTypeID == 66;
}

}  // namespace ShowEDOExpr

// ---- panels --------------------------------------------------------------------------------

void TShowEDOExprPanels::PressShowRules() {
  // Clearing the press count along with the panel makes the next press of the calculator button an
  // odd one, which shows it again.
  if (FManualShown) {
    FManualShown = false;
    FManualPresses = 0;
  }
  // FRuleShown and FRuleFlag both start false and every method leaves them equal, so presses
  // alternate: the first shows the panel and sets the flag, the second hides it and clears the
  // flag. Code that changes one must change the other.
  if (!FRuleShown || FRuleFlag) {
    FRuleShown = !FRuleShown;
    if (FRuleShown) FRuleGridVisible = true;
  }
  FRuleFlag = !FRuleFlag;
}

// The count's parity decides: press 1 shows the calculator, press 2 hides it. Code that hides the
// calculator by other means must reset the count too, as PressShowRules and HideAll do.
void TShowEDOExprPanels::PressShowManual() {
  HideRulePanel();
  ++FManualPresses;
  FManualShown = FManualPresses % 2 == 1;
}

// The caption names what the next press will do, not the present state.
std::string TShowEDOExprPanels::ManualCaption() const {
  return FManualShown ? "隐藏手工算量" : "显示手工算量";
}

void TShowEDOExprPanels::CheckRulePanel() {
  if (FRuleShown && !FRuleGridVisible) HideRulePanel();
}

// Whatever hides the rule panel clears its flag too, so that the next press of the rule
// button shows it again rather than doing nothing.
void TShowEDOExprPanels::HideRulePanel() {
  FRuleShown = false;
  FRuleFlag = false;
  FRuleGridVisible = true;
}

void TShowEDOExprPanels::HideAll() {
  HideRulePanel();
  FManualShown = false;
  FManualPresses = 0;
}

// ---- the viewer's content ------------------------------------------------------------------

TShowEDOQtyExprCore::TShowEDOQtyExprCore(mxt::TMXT2008Project* project,
                                         std::shared_ptr<zeb::IZEBDatabase> business,
                                         mxt::TMXTEDOQtyManager* qtyStore,
                                         const std::string& schemaFile)
    : FProject(project), FBusiness(std::move(business)), FQtyStore(qtyStore) {
  auto engine = zeb::ZEBEngineUtils::GetEngine("");
  FRuleModel = engine->CreateModel(false);
  engine->GetLoader()->Load(schemaFile, *FRuleModel);
  // Checked once here because Redraw and CollectRules use the table without testing it for null.
  if (!RuleTable())
    throw base::Exception(base::Format("[%s]中没有表%s", {schemaFile, kShowEDOExprRuleTable}));
  // The matchers get a plain pointer. FBusiness shares ownership of the database and is declared
  // before them, so it is released only after they are destroyed.
  FRuleMatcher = std::make_unique<TMXTQtyCalcRuleMatcher>(FBusiness.get(), 1);
  FInternalRuleMatcher = std::make_unique<TMXTQtyCalcRuleMatcher>(FBusiness.get(), 0);
  FExprParser = engine->GetExpressionEngine()->CreateParser();
  // Starts with the kind the bid mode checks. InitialRadios reads FBusiness, which the initializer
  // list has already set.
  FBill = InitialRadios().BillChecked;
}

TShowEDOQtyExprCore::~TShowEDOQtyExprCore() = default;

std::shared_ptr<zeb::IZEBTable> TShowEDOQtyExprCore::RuleTable() const {
  auto database = FRuleModel && FRuleModel->DatabaseCount() > 0 ? FRuleModel->Database(0) : nullptr;
  return database ? database->TableByName(kShowEDOExprRuleTable) : nullptr;
}

// Without a ProjInfo table, a row in it or a BidMode value, mode 3 applies: both kinds are enabled
// and the last one used is checked. Only the first row is read.
ShowEDOExpr::TKindRadios TShowEDOQtyExprCore::InitialRadios() const {
  int bidMode = 3;
  if (auto info = FBusiness ? FBusiness->TableByName("ProjInfo") : nullptr;
      info && info->Count() > 0) {
    auto row = info->Item(0);
    if (row->HasField("BidMode") && !row->IsNull("BidMode")) bidMode = row->GetAsInteger("BidMode");
  }
  return ShowEDOExpr::BidModeRadios(bidMode, ShowEDOExpr::LastKindBill());
}

// Only the direct parent is added. AddEntity groups by this text, so equal elements under
// differently described parents stay separate entries.
std::string TShowEDOQtyExprCore::NameText(const mxt::TMXTElementDrawObj& edo) {
  std::string name = mxt::MXTElementDrawObj::GetElementDescription(edo);
  if (const auto* parent = edo.GetParentEDO())
    name = base::Format("%s(%s)", {name, mxt::MXTElementDrawObj::GetElementDescription(*parent)});
  return name;
}

// Elements are compared by their id, not by address. The pointer is kept for later redraws and
// choices, so the object must stay alive as long as it is the current one.
bool TShowEDOQtyExprCore::ShowEDO(mxt::TMXTElementDrawObj* edo) {
  if (!edo) return false;
  if (FCurrentEDO && FCurrentEDO->GetEDOID() == edo->GetEDOID()) return false;
  // Must be set before FillQtys, which falls back to the current element when the first entry
  // holds no elements of its own.
  FCurrentEDO = edo;
  FEntities.clear();
  CollectEntities(*edo);
  FEntityIndex = 0;
  FillQtys();
  return true;
}

// Fills FEntities, which the caller has emptied, and adds at least one entry, so index 0 is valid
// afterwards. Sub-elements are the finishes of a room, or the drawn elements linked to a
// unit-built or composite one; other types have none.
void TShowEDOQtyExprCore::CollectEntities(mxt::TMXTElementDrawObj& edo) {
  std::vector<mxt::TMXTElementDrawObj*> subs;
  const std::int32_t type = edo.GetElementTypeID();
  auto* container = FProject ? FProject->GetEDOContainer() : nullptr;
  if (type == kExprRoomType) {
    if (auto* room = dynamic_cast<mxt::TMXTRoomEDO*>(&edo)) {
      std::vector<mxt::TMXTElementDrawObj*> finishes;
      room->GetFinishesOfTypes(finishes, mxt::TMXTElementTypeSet{255});
      // The list gives the display order of the finish types. Within a type the finishes are taken
      // from last to first, and the search in subs keeps one returned twice from being listed
      // twice.
      for (int finishType : {33, 38, 37, 36, 34, 35, 39, 46})
        for (auto it = finishes.rbegin(); it != finishes.rend(); ++it)
          if (*it && (*it)->GetElementTypeID() == finishType &&
              std::find(subs.begin(), subs.end(), *it) == subs.end())
            subs.push_back(*it);
    }
  } else if ((mxt::MXTCommonUtils::IsUnitBuiltElementType(type) ||
              (mxt::MXTCommonUtils::IsCompositeElementType(type) && !edo.IsParamElement())) &&
             container && edo.EDORow()) {
    const bool unit = mxt::MXTCommonUtils::IsUnitBuiltElementType(type);
    auto edoTable = edo.EDORow()->Table();
    // Each kind of parent has its own link column; rows whose link is null or names another drawn
    // element are passed over.
    const char* link = unit ? "EDOPID" : "CompositeEDOPID";
    const std::int32_t edoID = edo.EDORow()->ID();
    const std::int32_t elementID = mxt::MXTElementDrawObj::GetElementID(edo);
    if (edoTable && edoTable->HasField(link)) {
      for (int i = 0; i < edoTable->Count(); ++i) {
        auto row = edoTable->Item(i);
        if (row->IsNull(link) || row->GetAsInteger(link) != edoID) continue;
        auto* sub = container->LoadEDOByID(row->ID());
        if (!sub || sub == &edo) continue;
        // For unit-built parents the drawn link is not enough: the sub-element's own element must
        // also name the parent's element in ElementPID.
        if (unit) {
          auto element = sub->GetElementRecord();
          if (!element || !element->HasField("ElementPID") ||
              element->GetAsInteger("ElementPID") != elementID)
            continue;
        }
        subs.push_back(sub);
      }
    }
  }
  if (subs.empty()) {
    FEntities.push_back({NameText(edo), {&edo}});
    return;
  }
  // An entry without elements stands for the whole: Redraw recognises it by the empty list and
  // draws the current element followed by all other entries.
  FEntities.push_back({NameText(edo), {}});
  for (auto* sub : subs) {
    if (IsExprVirtualWall(*sub)) continue;
    // A sub-element is dropped only when it has neither bill nor norm quantities. Testing both
    // kinds keeps the entries right when SetBill switches, as it does not collect them again. With
    // no open store nothing is dropped here.
    if (FQtyStore && FQtyStore->IsOpen() &&
        FQtyStore->GetReportQty(true, sub->GetEDOID()).empty() &&
        FQtyStore->GetReportQty(false, sub->GetEDOID()).empty())
      continue;
    // Finishes of a room are appended to keep the type order built above; other sub-elements are
    // sorted in by their element.
    AddEntity(sub, type == kExprRoomType);
  }
}

void TShowEDOQtyExprCore::AddEntity(mxt::TMXTElementDrawObj* edo, bool append) {
  const std::string text = NameText(*edo);
  const std::int32_t elementID = mxt::MXTElementDrawObj::GetElementID(*edo);
  // Starts at 1 because entry 0 is the head entry without elements. Every later entry is created
  // with one element, which is why front() may be called on it below.
  for (std::size_t i = 1; i < FEntities.size(); ++i) {
    auto& entity = FEntities[i];
    if (entity.Text == text && !entity.EDOs.empty() &&
        mxt::MXTElementDrawObj::GetElementID(*entity.EDOs.front()) == elementID) {
      entity.EDOs.push_back(edo);
      return;
    }
  }
  std::size_t at = FEntities.size();
  if (!append) {
    // Entries follow the order of their elements in the model.
    const int index = ElementRowIndex(*edo);
    // Goes before the first entry with a greater index, so equal indexes keep their order of
    // arrival: with 2, 5 and 9 listed, another 5 goes in before the 9.
    for (std::size_t i = 1; i < FEntities.size(); ++i)
      if (ElementRowIndex(*FEntities[i].EDOs.front()) > index) {
        at = i;
        break;
      }
  }
  FEntities.insert(FEntities.begin() + static_cast<std::ptrdiff_t>(at), {text, {edo}});
}

// Reads the quantities of one drawn element for the current kind, sorted by SortKey: all of them
// when code is null, else only those with that code. The list is empty when the store is closed or
// the dictionary is missing or lacks its type column.
std::vector<TShowEDOQtyExprCore::TQty> TShowEDOQtyExprCore::ReadQtys(
    mxt::TMXTElementDrawObj& edo, const std::string* code) const {
  std::vector<TQty> qtys;
  if (!FQtyStore || !FQtyStore->IsOpen()) return qtys;
  auto dict = FBusiness ? FBusiness->TableByName("QtyDict") : nullptr;
  if (!dict || !dict->HasField("ElementTypeID")) return qtys;
  const std::int32_t type = edo.GetElementTypeID();
  std::vector<mxt::TMXTReportQtyEntry> entries;
  if (code) {
    for (auto& record : FQtyStore->GetReportQtyByCode(FBill, edo.GetEDOID(), *code)) {
      // The row is looked up before the record is moved into the entry, since the lookup needs the
      // record's code.
      auto row = mxt::FindQtyDictRow(*dict, type, record.Code, {});
      entries.push_back({std::move(record), std::move(row), -1});
    }
  } else {
    entries = mxt::ReadReportQtyEntries(*FQtyStore, FBill, edo.GetEDOID(), dict.get(), type, false);
  }
  for (const auto& entry : entries) {
    // Quantities the dictionary does not name are not listed.
    if (!entry.DictRow) continue;
    TQty qty;
    qty.Assign(entry.Record, entry.DictRow);
    // After the last entry of a smaller key.
    std::size_t at = 0;
    // A quantity goes ahead of those with an equal key: after keys 10 and 20, a second 20 gets
    // index 1, before the first 20. With no smaller key it goes to the front.
    for (std::size_t i = qtys.size(); i-- > 0;)
      if (qtys[i].SortKey < qty.SortKey) {
        at = i + 1;
        break;
      }
    qtys.insert(qtys.begin() + static_cast<std::ptrdiff_t>(at), std::move(qty));
  }
  return qtys;
}

// Resets the choice to all quantities, since the old index means nothing in a new list. For an
// entry of several elements only the first one's quantities are offered; Redraw reads those of the
// others itself.
void TShowEDOQtyExprCore::FillQtys() {
  FQtys.clear();
  FQtyIndex = 0;
  if (FEntityIndex >= 0 && FEntityIndex < static_cast<int>(FEntities.size())) {
    const auto& entity = FEntities[static_cast<std::size_t>(FEntityIndex)];
    mxt::TMXTElementDrawObj* edo = entity.EDOs.empty() ? FCurrentEDO : entity.EDOs.front();
    if (edo) FQtys = ReadQtys(*edo, nullptr);
  }
  Redraw(false);
}

// Entry 0 stands for all, so entry i belongs to FQtys[i - 1]. SetBill compares these texts to find
// a quantity again.
std::vector<std::string> TShowEDOQtyExprCore::QtyEntries() const {
  std::vector<std::string> entries{kShowEDOExprAll};
  for (const auto& qty : FQtys)
    entries.push_back(base::Format(
        "%s(%s)", {qty.QtyRecord ? ExprDictText(*qty.QtyRecord, "Description") : std::string(),
                   qty.UnitText}));
  return entries;
}

void TShowEDOQtyExprCore::SelectEntity(int index) {
  if (index < 0 || index >= static_cast<int>(FEntities.size())) return;
  FEntityIndex = index;
  FillQtys();
  // An empty text equals no entry, so a switch of kind right after this finds nothing to choose
  // again and stays on all quantities.
  FLastQtyName.clear();
}

void TShowEDOQtyExprCore::SelectQty(int index) {
  // The upper bound is included because 0 means all: with three quantities, 0 to 3 are valid.
  if (index < 0 || index > static_cast<int>(FQtys.size())) return;
  FQtyIndex = index;
  Redraw(false);
}

bool TShowEDOQtyExprCore::SetBill(bool bill) {
  // The chosen text must be taken before FBill changes and FillQtys replaces the list. Example:
  // with "V(m3)" chosen and the text for all remembered, the switch chooses all and remembers
  // "V(m3)"; switching back chooses "V(m3)" again if it is still listed.
  const auto entries = QtyEntries();
  const std::string remembered = FQtyIndex >= 0 && FQtyIndex < static_cast<int>(entries.size())
                                     ? entries[static_cast<std::size_t>(FQtyIndex)]
                                     : std::string();
  FBill = bill;
  if (FEntityIndex < 0) return false;
  FillQtys();
  const auto fresh = QtyEntries();
  // Searched by text because the two kinds can list different quantities, so an index would not
  // carry over.
  const auto found = std::find(fresh.begin(), fresh.end(), FLastQtyName);
  if (found == fresh.end()) return false;
  SelectQty(static_cast<int>(found - fresh.begin()));
  FLastQtyName = remembered;
  return true;
}

void TShowEDOQtyExprCore::SetDetailMode(bool detail) {
  FDetailMode = detail;
  // The rule rows depend on the quantities' codes and not on the form of their expressions, so
  // they can stay.
  Redraw(true);
}

// ---- drawing -------------------------------------------------------------------------------

void TShowEDOQtyExprCore::AddHeader(std::vector<TShowEDOExprLine>& lines,
                                    mxt::TMXTElementDrawObj& edo) const {
  lines.push_back({base::Format(
      "%s : %s", {mxt::MXTElementDrawObj::GetElementTypeDescription(edo), NameText(edo)})});
}

void TShowEDOQtyExprCore::AddPosition(std::vector<TShowEDOExprLine>& lines,
                                      mxt::TMXTElementDrawObj& edo) const {
  // A line is added even without a position; the blank ones it leaves beside separators are merged
  // by CollapseBlankLines. Only the first position found is shown.
  mxt::TMXTEDOPosInfoRecordDynArray positions;
  if (FQtyStore && FQtyStore->IsOpen()) FQtyStore->ReadPosInfos(edo.GetEDOID(), positions);
  lines.push_back({positions.empty() ? std::string()
                                     : base::Format("图元位置: %s", {positions.front().Text1})});
}

// Writes "name=expression=value" with the unit when there is an expression, else "name=value". In
// detail mode a quantity without its own expression still shows DetailExpr if that contains a plus
// or minus sign: "2+3" is shown, a lone "5" is not.
void TShowEDOQtyExprCore::AddLine(std::vector<TShowEDOExprLine>& lines, const TQty& qty) const {
  const std::string name = qty.QtyRecord ? ExprDictText(*qty.QtyRecord, "Description") : "";
  const std::string value = base::FRoundToStr(qty.Value, 4);
  std::string text;
  if (qty.HasExpr && !qty.Expr.empty()) {
    std::string expr = FDetailMode ? qty.DetailExpr : qty.Expr;
    if (!FShowDescriptions) expr = ShowEDOExpr::RemoveNotes(expr);
    text = base::Format("    %s=%s=%s%s", {name, expr, value, qty.UnitText});
  } else if (!FDetailMode) {
    text = base::Format("    %s=%s%s", {name, value, qty.UnitText});
  } else if (qty.DetailExpr.find_first_of("+-") != std::string::npos) {
    text = base::Format("    %s=%s=%s%s", {name, qty.DetailExpr, value, qty.UnitText});
  } else {
    text = base::Format("    %s=%s%s", {name, value, qty.UnitText});
  }
  // The bold part starts at 4 because each format above opens with four blanks; change both
  // together. The length is in bytes, not characters.
  lines.push_back({std::move(text), 4, static_cast<int>(name.size())});
}

// Rebuilds all lines for the chosen entry and quantity. One quantity is drawn for each element of
// the entry; without one, the entry's single element, its several elements, or the current element
// with all its sub-entries are drawn in full.
const std::vector<TShowEDOExprLine>& TShowEDOQtyExprCore::Redraw(bool keepRules) {
  FLines.clear();
  auto rules = RuleTable();
  // Emptied before the early return, so that rows of an earlier element do not remain when nothing
  // is chosen.
  if (!keepRules) rules->DeleteAll();
  if (!FCurrentEDO || FEntityIndex < 0 || FEntityIndex >= static_cast<int>(FEntities.size()))
    return FLines;
  const bool showPosition = ShowEDOExpr::ShowsPosition(FCurrentEDO->GetElementTypeID());
  // Points into FQtys, which nothing below changes; ReadQtys returns lists of its own. Null means
  // all quantities.
  const TQty* q = FQtyIndex > 0 && FQtyIndex <= static_cast<int>(FQtys.size())
                      ? &FQtys[static_cast<std::size_t>(FQtyIndex - 1)]
                      : nullptr;
  const auto& list = FEntities[static_cast<std::size_t>(FEntityIndex)].EDOs;
  mxt::TMXTElementDrawObj* d = list.empty() ? FCurrentEDO : list.front();
  const std::string qCode = q && q->QtyRecord ? ExprDictText(*q->QtyRecord, "Code") : std::string();
  // The quantity of the first element is at hand in q; for the other elements the same one is read
  // by its code.
  if (q && list.size() > 1) {
    AddHeader(FLines, *d);
    AddPosition(FLines, *d);
    AddLine(FLines, *q);
    for (std::size_t i = 1; i < list.size(); ++i) {
      auto* x = list[i];
      const auto same = ReadQtys(*x, &qCode);
      FLines.push_back({});
      AddPosition(FLines, *x);
      for (const auto& qty : same) {
        AddLine(FLines, qty);
        if (!keepRules) CollectRules(*x, qty);
      }
    }
  } else if (q) {
    if (showPosition) AddPosition(FLines, *d);
    AddLine(FLines, *q);
  }
  if (q) {
    if (!keepRules) CollectRules(*d, *q);
  } else if (!list.empty() && list.size() == 1) {
    // The header would only repeat the current element when that is the one drawn.
    if (d != FCurrentEDO) AddHeader(FLines, *d);
    if (showPosition) AddPosition(FLines, *d);
    for (const auto& qty : FQtys) {
      AddLine(FLines, qty);
      if (!keepRules) CollectRules(*d, qty);
    }
  } else if (!list.empty()) {
    AddHeader(FLines, *d);
    for (auto* x : list) {
      FLines.push_back({});
      if (showPosition) AddPosition(FLines, *x);
      for (const auto& qty : ReadQtys(*x, nullptr)) AddLine(FLines, qty);
    }
  } else {
    AddHeader(FLines, *FCurrentEDO);
    if (showPosition) AddPosition(FLines, *FCurrentEDO);
    for (const auto& qty : FQtys) {
      AddLine(FLines, qty);
      if (!keepRules) CollectRules(*FCurrentEDO, qty);
    }
    for (std::size_t e = 1; e < FEntities.size(); ++e) {
      const auto& entity = FEntities[e];
      FLines.push_back({});
      AddHeader(FLines, *entity.EDOs.front());
      for (auto* x : entity.EDOs) {
        if (entity.EDOs.size() > 1) FLines.push_back({});
        if (showPosition) AddPosition(FLines, *x);
        for (const auto& qty : ReadQtys(*x, nullptr)) AddLine(FLines, qty);
      }
    }
  }
  // Separators and missing positions can leave several blank lines in a row, so merging waits
  // until all lines are in place.
  ShowEDOExpr::CollapseBlankLines(FLines);
  return FLines;
}

// ---- rules ---------------------------------------------------------------------------------

std::string TShowEDOQtyExprCore::ResolveFor(mxt::TMXTElementDrawObj& edo,
                                            const std::string& expr) const {
  // Each condition gets a matcher of its own, leaving FRuleMatcher to the rule loop in
  // CollectRules. A rule without an expression resolves to "0".
  return ShowEDOExpr::ResolveConditionals(expr, [&](const std::string& cond) {
    TMXTQtyCalcRuleMatcher matcher(FBusiness.get(), 1);
    matcher.MatchText(edo, cond);
    return matcher.GetResult();
  });
}

// Works in two steps. First it follows the quantity's matching rules through their expressions and
// gathers the internal quantities they name; then it lists the internal rules that match the
// element for each of those.
void TShowEDOQtyExprCore::CollectRules(mxt::TMXTElementDrawObj& edo, const TQty& qty) {
  if (!qty.QtyRecord) return;
  auto model = FProject ? FProject->GetModel() : nullptr;
  auto ruleDatabase =
      model ? model->DatabaseByName(FBill ? "BQCalcRule" : "NormCalcRule") : nullptr;
  if (!ruleDatabase || !FBusiness) return;
  auto qtyRules = ruleDatabase->TableByName("QtyCalcRule");
  auto internalRules = ruleDatabase->TableByName("InternalQtyCalcRule");
  auto qtyDict = FBusiness->TableByName("QtyDict");
  auto internalDict = FBusiness->TableByName("InternalQtyDict");
  if (!qtyRules || !internalRules || !qtyDict || !internalDict) return;
  const std::int32_t type = edo.GetElementTypeID();

  // Both lists grow together, so one index gives a quantity's code and its description.
  std::vector<std::string> codes, descriptions;
  std::vector<std::pair<std::int32_t, std::size_t>> internalIDs;  // id, index of its code

  // Declared ahead of walk because the two call each other: walk hands names over, and processCode
  // walks the expressions behind them.
  std::function<void(const std::string&)> processCode;
  std::function<void(zeb::IXIRNode&, std::size_t)> walk = [&](zeb::IXIRNode& node,
                                                              std::size_t codeIndex) {
    if (auto* identifier = dynamic_cast<zeb::IXIRIdentifierNode*>(&node)) {
      const std::string& name = identifier->Name();
      for (int i = 0; i < internalDict->Count(); ++i) {
        auto row = internalDict->Item(i);
        if (row->HasField("SubjectElementTypeID") &&
            row->GetAsInteger("SubjectElementTypeID") == type &&
            base::SameText(ExprDictText(*row, "Code"), name)) {
          internalIDs.emplace_back(row->ID(), codeIndex);
          return;
        }
      }
      // A name that is no internal quantity of this element type is taken as the code of another
      // quantity, whose own rules are then followed.
      processCode(name);
      return;
    }
    for (int i = 0; i < node.ChildCount(); ++i)
      if (auto* child = node.Child(i)) walk(*child, codeIndex);
  };
  processCode = [&](const std::string& code) {
    // Ends circular references: if A's expression names B and B's names A, the second call for A
    // returns here. It relies on the code being added before its rules are walked.
    if (std::find_if(codes.begin(), codes.end(), [&](const std::string& done) {
          return base::SameText(done, code);
        }) != codes.end())
      return;
    auto dictRow = mxt::FindQtyDictRow(*qtyDict, type, code, {});
    if (!dictRow) return;
    codes.push_back(code);
    descriptions.push_back(ExprDictText(*dictRow, "Description"));
    const std::size_t codeIndex = codes.size() - 1;
    for (int i = 0; i < qtyRules->Count(); ++i) {
      auto rule = qtyRules->Item(i);
      if (!rule->HasField("QtyID") || rule->GetAsInteger("QtyID") != dictRow->ID()) continue;
      FRuleMatcher->MatchRule(edo, *rule);
      if (!FRuleMatcher->GetResult()) continue;
      // Conditionals are resolved before compiling, so only names in the branches that apply to
      // this element are followed.
      const std::string expr = ResolveFor(edo, base::Trim(ExprDictText(*rule, "CalcExpr")));
      zeb::TXIRCompileOptions options;
      options.OnType = [](zeb::IXIRIdentifierNode&, int& dataType) { dataType = kExprFloatType; };
      FExprParser->Compile(expr, options);
      if (auto* root = FExprParser->Root()) walk(*root, codeIndex);
    }
  };
  processCode(ExprDictText(*qty.QtyRecord, "Code"));

  auto itemDict = FBusiness->TableByName("InternalQtyCalcRuleItemDict");
  auto target = RuleTable();
  for (const auto& [internalID, codeIndex] : internalIDs) {
    for (int i = 0; i < internalRules->Count(); ++i) {
      auto rule = internalRules->Item(i);
      if (!rule->HasField("InternalQtyID") || rule->GetAsInteger("InternalQtyID") != internalID)
        continue;
      FInternalRuleMatcher->MatchRule(edo, *rule);
      if (!FInternalRuleMatcher->GetResult()) continue;
      std::string deduct;
      // A rule without a calculation item shows the "no influence" text only if its internal
      // quantity has NullEnable set; otherwise the column stays empty.
      if (!rule->HasField("CalcRuleID") || rule->IsNull("CalcRuleID")) {
        auto internalRow = internalDict->ByID(internalID);
        if (internalRow && internalRow->HasField("NullEnable") &&
            !internalRow->IsNull("NullEnable") && internalRow->GetAsBoolean("NullEnable"))
          deduct = "0  无影响";
      } else if (auto item =
                     itemDict ? itemDict->ByID(rule->GetAsInteger("CalcRuleID")) : nullptr) {
        deduct = ExprDictText(*item, "Description");
      }
      // The table may already hold rows from other quantities or elements of the same redraw. A
      // rule found again is skipped, so it keeps the report name under which it was first listed.
      bool listed = false;
      for (int k = 0; k < target->Count() && !listed; ++k)
        listed = target->Item(k)->GetAsInteger(kShowEDOExprRuleID) == rule->ID();
      if (listed) continue;
      auto row = target->NewRecord();
      // Names the quantity whose expression uses the internal one, which may be a quantity reached
      // through the one asked for.
      row->SetAsString(kShowEDOExprReportName, descriptions[codeIndex]);
      row->SetAsString(kShowEDOExprCalcRuleName, ExprDictText(*rule, "Description"));
      row->SetAsString(kShowEDOExprDeductRelation, deduct);
      row->SetAsInteger(kShowEDOExprRuleID, rule->ID());
      target->Append(row);
    }
  }
}

}  // namespace lur
