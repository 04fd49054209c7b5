// Rule stream (integers little-endian; short strings one length byte and the bytes, long
// strings an int32 length and the bytes; texts in GBK):
//   Name short | Enable byte | RecordCondition long | FieldCondition long | the values of
//   the rule's class (SaveValues below, in the order written there).
// Rule-list stream: int32 count, then per rule one byte with its type and the rule stream.

#include "ui/grids/grid_rules.h"

#include <charconv>

#include "base/format.h"
#include "base/str_utils.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/zeb_utils.h"

namespace grids {

using namespace zeb::ZEBUtils;

namespace {
// Creates, compiles, queries and streams the rules of a grid. A list owns its rules in order and
// keeps, per type, plain pointers to the enabled ones; adding a rule or switching one on or off
// rebuilds the pointer list of its type, and queries walk only that list. Condition texts are
// stored first and take effect in matching only once PrepareConditions has compiled them, so it
// has to run after a load or an edit and before the first query. In a stream the type byte written
// by the list picks the class, and the class then reads its own values.
constexpr const char* kRuleTypeNames[kGridRuleTypeCount] = {
    "grtFont",         "grtBackColor",    "grtEditStyle",    "grtBoundLine",
    "grtAlignment",    "grtMargin",       "grtReadonly",     "grtCanFocus",
    "grtHandleSymbol", "grtImage",        "grtComment",      "grtVisible",
    "grtMerge",        "grtRejectDelete", "grtRejectInsert", "grtRejectInsertChild",
    "grtRejectMove",   "grtRejectLevel",  "grtEditForm",     "grtClearCell"};

// The type byte of a rule stream ends up here. A value without a case, such as 20, leaves the
// switch and gives null, which AddRule passes on. A new rule type needs its case here as well as
// its name in kRuleTypeNames and a larger kGridRuleTypeCount.
std::unique_ptr<TZEBGridRule> CreateRule(int type, TZEBCustomGridRules* owner) {
  switch (static_cast<TZEBGridRuleType>(type)) {
    case TZEBGridRuleType::grtFont:
      return std::make_unique<TZEBFontRule>(owner);
    case TZEBGridRuleType::grtBackColor:
      return std::make_unique<TZEBBackColorRule>(owner);
    case TZEBGridRuleType::grtEditStyle:
      return std::make_unique<TZEBEditStyleRule>(owner);
    case TZEBGridRuleType::grtBoundLine:
      return std::make_unique<TZEBBoundLineRule>(owner);
    case TZEBGridRuleType::grtAlignment:
      return std::make_unique<TZEBAlignRule>(owner);
    case TZEBGridRuleType::grtMargin:
      return std::make_unique<TZEBMarginRule>(owner);
    case TZEBGridRuleType::grtReadonly:
      return std::make_unique<TZEBReadonlyRule>(owner);
    case TZEBGridRuleType::grtCanFocus:
      return std::make_unique<TZEBCanFocusRule>(owner);
    case TZEBGridRuleType::grtHandleSymbol:
      return std::make_unique<TZEBHandleSymbolRule>(owner);
    case TZEBGridRuleType::grtImage:
      return std::make_unique<TZEBImageRule>(owner);
    case TZEBGridRuleType::grtComment:
      return std::make_unique<TZEBCommentRule>(owner);
    case TZEBGridRuleType::grtVisible:
      return std::make_unique<TZEBVisibleRule>(owner);
    case TZEBGridRuleType::grtMerge:
      return std::make_unique<TZEBMergeRule>(owner);
    case TZEBGridRuleType::grtRejectDelete:
      return std::make_unique<TZEBRejectDeleteRule>(owner);
    case TZEBGridRuleType::grtRejectInsert:
      return std::make_unique<TZEBRejectInsertRule>(owner);
    case TZEBGridRuleType::grtRejectInsertChild:
      return std::make_unique<TZEBRejectInsertChildRule>(owner);
    case TZEBGridRuleType::grtRejectMove:
      return std::make_unique<TZEBRejectMoveRule>(owner);
    case TZEBGridRuleType::grtRejectLevel:
      return std::make_unique<TZEBRejectLevelRule>(owner);
    case TZEBGridRuleType::grtEditForm:
      return std::make_unique<TZEBEditFormRule>(owner);
    case TZEBGridRuleType::grtClearCell:
      return std::make_unique<TZEBClearCellRule>(owner);
  }
  return nullptr;
}
}  // namespace

// Tries the text as a number first and as a name second, so "6" and "grtReadonly" both give 6. On
// false, type keeps the value the caller put in it.
bool GridRuleTypeFromText(std::string_view text, int& type) {
  const std::string trimmed = base::Trim(text);
  int value = -1;
  const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  // The number must use up the whole trimmed text. For "6x" from_chars stops after the 6 with
  // value already set, so value goes back to -1 before the names are tried; empty text and numbers
  // too large for an int take the same path.
  if (error != std::errc() || end != trimmed.data() + trimmed.size()) {
    value = -1;
    // The position in the table is the answer, so the names must stand in the order of the
    // enumeration: "grtRejectDelete" is entry 13 and grtRejectDelete has the value 13.
    for (int i = 0; i < kGridRuleTypeCount; ++i)
      if (base::SameText(trimmed, kRuleTypeNames[i])) value = i;
  }
  // Catches numbers that parsed well but name no type, such as 20 or -1, as well as names that
  // were not found.
  if (value < 0 || value >= kGridRuleTypeCount) return false;
  type = value;
  return true;
}

const char* GridRuleTypeName(TZEBGridRuleType type) {
  const int index = static_cast<int>(type);
  return index < kGridRuleTypeCount ? kRuleTypeNames[index] : "";
}

// ---- rule -------------------------------------------------------------------------------------

TZEBGridRule::~TZEBGridRule() = default;

// The match list holds enabled rules only, so a change has to rebuild it at once or queries would
// go on using the old state. The rebuild changes the vector that FindRule walks, so a rule filter
// must not call this for a rule of the type being searched.
void TZEBGridRule::SetEnable(bool value) {
  if (value == FEnable) return;
  FEnable = value;
  FOwner->RebuildMatchList(RuleType());
}

// The owner's guard runs before the assignment, so a refused call leaves the old text. Only the
// text changes here: a parser compiled earlier stays in use until PrepareConditions runs again.
void TZEBGridRule::SetFieldCondition(std::string_view value) {
  FOwner->CheckDesigning();
  FFieldCondition = base::Trim(value);
}

void TZEBGridRule::SetRecordCondition(std::string_view value) {
  FOwner->CheckDesigning();
  FRecordCondition = base::Trim(value);
}

// The position is looked up in the owner's list on each call, so inserting a rule needs no
// renumbering of the others.
int TZEBGridRule::GetIndex() const {
  return FOwner->IndexOf(this);
}

int TZEBGridRule::GetTableIndex() const {
  return FOwner->GetTableIndex();
}

std::string TZEBGridRule::GetTableName() const {
  return FOwner->GetOwnerName();
}

// Compiles the record condition, then the field condition, and checks the result type of each. An
// empty text leaves its parser null, which IsMatch takes as no restriction. A bad condition raises
// an exception carrying the table name, rule name and condition text, plus the indexes of rule and
// table.
void TZEBGridRule::PrepareConditions() {
  FRefs.clear();
  FRecordParser.reset();
  // The tag argument serves only to name the exception type; the object thrown is a new one built
  // with the formatted message.
  auto raise = [this](auto tag, const char* message, const std::string& text) {
    using TException = decltype(tag);
    throw TException(base::Format(message, {GetTableName(), FName, text}), GetIndex(),
                     GetTableIndex());
  };
  if (!FRecordCondition.empty()) {
    std::shared_ptr<zeb::IZEBTable> table = FOwner->GetTable();
    try {
      // The resolver records each variable it finds, which is what GetRefCount and GetRefVar
      // report. It adds one entry per successful lookup, so a name the parser asks for twice is
      // listed twice. Without a table every lookup gives null. Capturing this is sound because a
      // rule cannot be copied and owns the parser.
      FRecordParser =
          CreateRecordParser(FRecordCondition, table, [this, table](const std::string& name) {
            std::shared_ptr<zeb::IZEBVarInfo> item = table ? table->FindVarInfo(name) : nullptr;
            if (item) FRefs.push_back(item);
            return item;
          });
    } catch (const base::Exception&) {
      // Variables resolved before the parser failed are dropped, so no references remain for a
      // condition that did not compile.
      FRefs.clear();
      raise(EZEBGridRuleRecordConditionException("", 0, 0), "表[%s]规则[%s]记录条件表达式[%s]非法",
            FRecordCondition);
    }
    // A record condition may have any of three result type codes, while the field condition below
    // must have exactly 13.
    const int type = FRecordParser->GetResultType();
    if (type != 1 && type != 13 && type != 33) {
      FRecordParser.reset();
      raise(EZEBGridRuleRecordConditionException("", 0, 0),
            "表[%s]规则[%s]记录条件[%s]结果类型必须为布尔型", FRecordCondition);
    }
  }
  FFieldParser.reset();
  if (!FFieldCondition.empty()) {
    try {
      std::shared_ptr<zeb::IZEBTable> table = FOwner->GetTable();
      // With no table at hand, the table of the owner's schema stands in, so field conditions can
      // still be compiled against it. The schema is asked for only in that case, and the table may
      // still be null when the engine is chosen.
      std::shared_ptr<zeb::IZEBTableSchema> schema = table ? nullptr : FOwner->GetSchema();
      if (!table && schema) table = schema->Table();
      FFieldParser =
          std::make_unique<TZEBGridFieldExprParser>(GridExprEngine(table.get()), FFieldCondition);
    } catch (const base::Exception&) {
      raise(EZEBGridRuleFieldConditionException("", 0, 0), "表[%s]规则[%s]字段条件[%s]表达式非法",
            FFieldCondition);
    }
    if (FFieldParser->GetResultType() != 13) {
      FFieldParser.reset();
      raise(EZEBGridRuleFieldConditionException("", 0, 0),
            "表[%s]规则[%s]字段条件[%s]结果类型必须为布尔型", FFieldCondition);
    }
  }
}

// Both conditions must hold, and one that has no parser counts as true, so a rule without
// conditions matches everywhere. The design-state answer is taken outside the try block, so an
// exception raised by MatchInDesignState reaches the caller instead of turning into false.
bool TZEBGridRule::IsMatch(const TZEBCustomFieldSetting* fieldSetting,
                           std::shared_ptr<zeb::IZEBField> field,
                           const TZEBGridValueCallback& callback, int row, int col) {
  if (FOwner->IsDesigning()) return FOwner->MatchInDesignState();
  try {
    // The record condition goes first; when it is false the field condition is not evaluated at
    // all.
    if (FRecordParser) {
      FRecordParser->SetValueCallback(callback);
      FRecordParser->Evaluate(row, col);
      if (!GridConditionValue(*FRecordParser->GetResult())) return false;
    }
    if (!FFieldParser) return true;
    FFieldParser->Evaluate(fieldSetting, std::move(field), callback, row, col);
    return GridConditionValue(*FFieldParser->GetResult());
  } catch (const std::exception&) {
    // An evaluation that fails never escapes: the rule does not match.
    return false;
  }
}

// The texts are assigned directly, not through the setters, so loading works outside the design
// state and keeps them untrimmed. It compiles nothing.
void TZEBGridRule::LoadFromStream(base::TStream& stream) {
  FName = ReadShortString(stream);
  const bool enable = ReadBoolean(stream);
  FRecordCondition = ReadString(stream);
  FFieldCondition = ReadString(stream);
  LoadValues(stream);
  // AddRule has already listed the rule as enabled, the default. Going through SetEnable takes a
  // rule stored as disabled out of the match list; setting FEnable alone would leave it there.
  SetEnable(enable);
}

// Must write in the order LoadFromStream reads, as no field carries a tag. A rule named "A"
// without conditions takes 2 + 1 + 4 + 4 = 11 bytes before its own values.
void TZEBGridRule::SaveToStream(base::TStream& stream) const {
  WriteShortString(stream, FName);
  WriteBoolean(stream, FEnable);
  WriteString(stream, FRecordCondition);
  WriteString(stream, FFieldCondition);
  SaveValues(stream);
}

// ---- the values of each class ------------------------------------------------------------------

void TZEBFontRule::LoadValues(base::TStream& s) {
  FFontName = ReadShortString(s);
  FFontSize = ReadInteger(s);
  FFontStyles = ReadByte(s);
  FFontColor = static_cast<TZEBColor>(ReadInteger(s));
}
// With the default font name, four bytes in GBK, this writes 5 + 4 + 1 + 4 = 14 bytes.
void TZEBFontRule::SaveValues(base::TStream& s) const {
  WriteShortString(s, FFontName);
  WriteInteger(s, FFontSize);
  WriteByte(s, FFontStyles);
  WriteInteger(s, static_cast<std::int32_t>(FFontColor));
}
void TZEBBackColorRule::LoadValues(base::TStream& s) {
  FBackColor = static_cast<TZEBColor>(ReadInteger(s));
}
void TZEBBackColorRule::SaveValues(base::TStream& s) const {
  WriteInteger(s, static_cast<std::int32_t>(FBackColor));
}
void TZEBEditStyleRule::LoadValues(base::TStream& s) {
  FEditStyle = ReadByte(s);
}
void TZEBEditStyleRule::SaveValues(base::TStream& s) const {
  WriteByte(s, FEditStyle);
}
// The stored order is right, bottom, diagonal, anti-diagonal, not the order of the properties in
// the class. All four are single bytes, so a swap would load without an error and put the lines in
// the wrong places.
void TZEBBoundLineRule::LoadValues(base::TStream& s) {
  FRightLine = ReadByte(s);
  FBottomLine = ReadByte(s);
  FDiagonal = ReadByte(s);
  FAntiDiagonal = ReadByte(s);
}
void TZEBBoundLineRule::SaveValues(base::TStream& s) const {
  WriteByte(s, FRightLine);
  WriteByte(s, FBottomLine);
  WriteByte(s, FDiagonal);
  WriteByte(s, FAntiDiagonal);
}
void TZEBAlignRule::LoadValues(base::TStream& s) {
  FHorzAlignment = ReadByte(s);
  FVertAlignment = ReadByte(s);
}
void TZEBAlignRule::SaveValues(base::TStream& s) const {
  WriteByte(s, FHorzAlignment);
  WriteByte(s, FVertAlignment);
}
// Left, right, top, bottom: as above, only the order tells these bytes apart.
void TZEBMarginRule::LoadValues(base::TStream& s) {
  FLeftMargin = ReadByte(s);
  FRightMargin = ReadByte(s);
  FTopMargin = ReadByte(s);
  FBottomMargin = ReadByte(s);
}
void TZEBMarginRule::SaveValues(base::TStream& s) const {
  WriteByte(s, FLeftMargin);
  WriteByte(s, FRightMargin);
  WriteByte(s, FTopMargin);
  WriteByte(s, FBottomMargin);
}
void TZEBReadonlyRule::LoadValues(base::TStream& s) {
  FReadonly = ReadBoolean(s);
}
void TZEBReadonlyRule::SaveValues(base::TStream& s) const {
  WriteBoolean(s, FReadonly);
}
void TZEBCanFocusRule::LoadValues(base::TStream& s) {
  FCanFocus = ReadBoolean(s);
}
void TZEBCanFocusRule::SaveValues(base::TStream& s) const {
  WriteBoolean(s, FCanFocus);
}
void TZEBHandleSymbolRule::LoadValues(base::TStream& s) {
  FHandleSymbol = ReadBoolean(s);
}
void TZEBHandleSymbolRule::SaveValues(base::TStream& s) const {
  WriteBoolean(s, FHandleSymbol);
}
// The index takes a full int32, which leaves room for its default of -1.
void TZEBImageRule::LoadValues(base::TStream& s) {
  FImageIndex = ReadInteger(s);
  FImageLayout = ReadByte(s);
}
void TZEBImageRule::SaveValues(base::TStream& s) const {
  WriteInteger(s, FImageIndex);
  WriteByte(s, FImageLayout);
}
void TZEBCommentRule::LoadValues(base::TStream& s) {
  FShowComment = ReadBoolean(s);
  FComment = ReadShortString(s);
}
void TZEBCommentRule::SaveValues(base::TStream& s) const {
  WriteBoolean(s, FShowComment);
  WriteShortString(s, FComment);
}
// One length byte means the stored text can have at most 255 bytes, counted in GBK, not in
// characters.
void TZEBVisibleRule::LoadValues(base::TStream& s) {
  FInVisibleText = ReadShortString(s);
}
void TZEBVisibleRule::SaveValues(base::TStream& s) const {
  WriteShortString(s, FInVisibleText);
}
// Unlike the condition setters, this one does not ask the owner for the design state.
void TZEBMergeRule::SetMergeExpr(std::string_view value) {
  FMergeExpr = base::Trim(value);
  if (FMergeExpr.empty()) RaiseSettingError("合并表达式不能为空");
}
void TZEBMergeRule::LoadValues(base::TStream& s) {
  // A stored empty expression is kept as it was written.
  FMergeExpr = ReadShortString(s);
}
void TZEBMergeRule::SaveValues(base::TStream& s) const {
  WriteShortString(s, FMergeExpr);
}
// The shared start of all reject rules: each subclass calls this before reading its own values, so
// IsTree is the first int32 in all of them.
void TZEBRejectRule::LoadValues(base::TStream& s) {
  FIsTree = ReadInteger(s);
}
void TZEBRejectRule::SaveValues(base::TStream& s) const {
  WriteInteger(s, FIsTree);
}
// Has no values of its own, but ZEB_RULE_CLASS declares both overrides for each class, so they
// must be defined and simply forward.
void TZEBRejectDeleteRule::LoadValues(base::TStream& s) {
  TZEBRejectRule::LoadValues(s);
}
void TZEBRejectDeleteRule::SaveValues(base::TStream& s) const {
  TZEBRejectRule::SaveValues(s);
}
void TZEBRejectInsertChildRule::LoadValues(base::TStream& s) {
  TZEBRejectRule::LoadValues(s);
  FTableNames = ReadShortString(s);
  FIsBefore = ReadInteger(s);
}
void TZEBRejectInsertChildRule::SaveValues(base::TStream& s) const {
  TZEBRejectRule::SaveValues(s);
  WriteShortString(s, FTableNames);
  WriteInteger(s, FIsBefore);
}
// The calls run up the class chain, giving IsTree, TableNames, IsBefore and then Level. With the
// table names "Orders" that is 4 + 7 + 4 + 4 = 19 bytes.
void TZEBRejectInsertRule::LoadValues(base::TStream& s) {
  TZEBRejectInsertChildRule::LoadValues(s);
  FLevel = ReadInteger(s);
}
void TZEBRejectInsertRule::SaveValues(base::TStream& s) const {
  TZEBRejectInsertChildRule::SaveValues(s);
  WriteInteger(s, FLevel);
}
void TZEBRejectMoveRule::LoadValues(base::TStream& s) {
  TZEBRejectRule::LoadValues(s);
  FIsMoveUp = ReadInteger(s);
  FIncludeChild = ReadInteger(s);
}
void TZEBRejectMoveRule::SaveValues(base::TStream& s) const {
  TZEBRejectRule::SaveValues(s);
  WriteInteger(s, FIsMoveUp);
  WriteInteger(s, FIncludeChild);
}
// Same shape as the move rule, three int32 values or 12 bytes; only the type byte in front of the
// rule tells the two apart.
void TZEBRejectLevelRule::LoadValues(base::TStream& s) {
  TZEBRejectRule::LoadValues(s);
  FIsLevelUp = ReadInteger(s);
  FIsFixPos = ReadInteger(s);
}
void TZEBRejectLevelRule::SaveValues(base::TStream& s) const {
  TZEBRejectRule::SaveValues(s);
  WriteInteger(s, FIsLevelUp);
  WriteInteger(s, FIsFixPos);
}
void TZEBEditFormRule::LoadValues(base::TStream& s) {
  FEditFormEnable = ReadBoolean(s);
}
void TZEBEditFormRule::SaveValues(base::TStream& s) const {
  WriteBoolean(s, FEditFormEnable);
}
void TZEBClearCellRule::LoadValues(base::TStream& s) {
  FAllowClear = ReadBoolean(s);
}
void TZEBClearCellRule::SaveValues(base::TStream& s) const {
  WriteBoolean(s, FAllowClear);
}

// ---- rule list ----------------------------------------------------------------------------------

TZEBCustomGridRules::~TZEBCustomGridRules() = default;

// Guards the condition setters. IsDesigning is false by default, so they raise unless a derived
// list reports the design state or overrides this guard.
void TZEBCustomGridRules::CheckDesigning() const {
  if (!IsDesigning()) RaiseDesignOnly();
}

// There is no return statement because the call always raises; a derived list that wants an answer
// in the design state overrides this.
bool TZEBCustomGridRules::MatchInDesignState() const {
  RaiseRunOnly();
}

// The default parser does not depend on the rule; the parameter is there for overrides that need
// it.
std::unique_ptr<TZEBGridRecordExprParser> TZEBCustomGridRules::CreateRuleParser(
    const TZEBGridRule&, const std::string& text, std::shared_ptr<zeb::IZEBTable> table,
    TZEBGridVarResolver resolver) {
  return TZEBGridRecordExprParser::Make(text, std::move(table), std::move(resolver));
}

// Types not listed here, including any added later, count as not being display rules.
bool TZEBGridRule::IsDisplayRule() const {
  switch (RuleType()) {
    case TZEBGridRuleType::grtFont:
    case TZEBGridRuleType::grtBackColor:
    case TZEBGridRuleType::grtBoundLine:
    case TZEBGridRuleType::grtAlignment:
    case TZEBGridRuleType::grtMargin:
    case TZEBGridRuleType::grtImage:
    case TZEBGridRuleType::grtVisible:
    case TZEBGridRuleType::grtMerge:
      return true;
    default:
      return false;
  }
}

// Hands the choice of parser to the owner, so it can be changed for one rule class here or for a
// whole list in CreateRuleParser.
std::unique_ptr<TZEBGridRecordExprParser> TZEBGridRule::CreateRecordParser(
    const std::string& text, std::shared_ptr<zeb::IZEBTable> table, TZEBGridVarResolver resolver) {
  return FOwner->CreateRuleParser(*this, text, std::move(table), std::move(resolver));
}

// Compares addresses, so a null pointer or a rule of another list gives -1.
int TZEBCustomGridRules::IndexOf(const TZEBGridRule* rule) const {
  for (std::size_t i = 0; i < FRules.size(); ++i)
    if (FRules[i].get() == rule) return static_cast<int>(i);
  return -1;
}

// An index outside 0 to the count appends: with three rules, -1 and 5 both place the new one at 3.
// The list owns the rule; the returned pointer is valid until Clear or the end of the list.
TZEBGridRule* TZEBCustomGridRules::AddRule(int index, int type) {
  std::unique_ptr<TZEBGridRule> rule = CreateRule(type, this);
  if (!rule) return nullptr;
  if (index < 0 || index > GetRuleCount()) index = GetRuleCount();
  TZEBGridRule* result = rule.get();
  FRules.insert(FRules.begin() + index, std::move(rule));
  // Rebuilding, rather than appending to the match list, keeps it in list order when the rule was
  // inserted in the middle.
  RebuildMatchList(result->RuleType());
  return result;
}

// The match lists hold plain pointers into FRules, so they are emptied before the rules are
// destroyed.
void TZEBCustomGridRules::Clear() {
  for (auto& list : FMatch) list.clear();
  FRules.clear();
}

void TZEBCustomGridRules::RebuildMatchList(TZEBGridRuleType type) {
  std::vector<TZEBGridRule*>& list = FMatch[static_cast<int>(type)];
  list.clear();
  for (auto& rule : FRules)
    if (rule->RuleType() == type && rule->GetEnable()) list.push_back(rule.get());
}

// List order is priority: the first enabled rule that passes the filter and matches wins, and
// later ones are not evaluated. The filter runs first, which spares the evaluation of conditions
// for rules it turns down.
TZEBGridRule* TZEBCustomGridRules::FindRule(TZEBGridRuleType type,
                                            const TZEBCustomFieldSetting* fieldSetting,
                                            const TZEBGridValueCallback& callback,
                                            std::shared_ptr<zeb::IZEBField> field, int row, int col,
                                            const TZEBGridRuleFilter& filter) const {
  for (TZEBGridRule* rule : FMatch[static_cast<int>(type)]) {
    if (filter && !filter(*rule)) continue;
    if (rule->IsMatch(fieldSetting, field, callback, row, col)) return rule;
  }
  return nullptr;
}

// Tells only whether an enabled rule of the type exists, not whether one would match.
bool TZEBCustomGridRules::HasRules(TZEBGridRuleType type) const {
  return !FMatch[static_cast<int>(type)].empty();
}

// Stops at the first rule that raises; the rules after it are not compiled in that call.
void TZEBCustomGridRules::PrepareConditions() {
  for (auto& rule : FRules) rule->PrepareConditions();
}

// Replaces the whole list. The old rules are gone before the count is read, so a negative count
// raises with the list already empty, and a count of 0 leaves it empty. Conditions still need
// PrepareConditions afterwards.
void TZEBCustomGridRules::LoadFromStream(base::TStream& stream) {
  Clear();
  const std::int32_t count = ReadInteger(stream);
  if (count < 0) throw zeb::EZEBException(base::Format("规则数量[%d]非法", {count}), -1);
  for (std::int32_t i = 0; i < count; ++i) {
    const int type = ReadByte(stream);
    TZEBGridRule* rule = AddRule(-1, type);
    // The stream stores no length per rule, so a rule of unknown type cannot be skipped to reach
    // the next. The rules loaded so far are dropped too, so no partial list remains.
    if (!rule) {
      Clear();
      throw zeb::EZEBException(base::Format("规则类型[%d]非法", {type}), -1);
    }
    rule->LoadFromStream(stream);
  }
}

// Walks FRules, not the match lists, so disabled rules are saved as well. One read-only rule named
// "A" without conditions gives 4 + 1 + 11 + 1 = 17 bytes.
void TZEBCustomGridRules::SaveToStream(base::TStream& stream) const {
  WriteInteger(stream, GetRuleCount());
  for (auto& rule : FRules) {
    WriteByte(stream, static_cast<std::uint8_t>(rule->RuleType()));
    rule->SaveToStream(stream);
  }
}

}  // namespace grids
