/*
 * Turns "@name.path" codes inside expression text into values read from data sources, and keeps
 * the results current as the data changes. Text is split into codes, each code is resolved to a
 * data source, provider and field path, evaluators are bound to the current record or table, and
 * their values are spliced back in as literals. The codes, infos, evaluators and values are
 * parallel lists matched by index, so extraction and replacement must walk the text in the same
 * order. The component-state handler builds on the variable handler: it evaluates the finished
 * text as a Boolean and pushes that to its target. Both handlers register with data sources as
 * observer and client, and must undo both before they go.
 */
#include "platform/data_components_vars.h"

#include <algorithm>

#include "base/format.h"
#include "base/str_utils.h"
#include "engine/command.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "platform/command_log.h"
#include "platform/data_source_expr.h"
#include "platform/expr_data.h"
#include "platform/zeb_exception.h"
#include "platform/zeb_utils.h"

namespace zeb {

namespace {

// from must not exceed parts.size(). With {"a","b","c"} and from 1 the result is "b.c".
std::string JoinFrom(const std::vector<std::string>& parts, std::size_t from) {
  std::vector<std::string> rest(parts.begin() + static_cast<std::ptrdiff_t>(from), parts.end());
  return base::Join(rest, ".");
}

// Walks down through owned components until it meets a data source; depth is the index of the part
// that named component. For "@Form1.Src.View1.Price", Form1 is depth 0, Src is the data source at
// depth 1, View1 picks the provider and "Price" becomes the field path. If the parts run out or a
// child is not found, info stays without a data source.
void ResolvePath(TZEBComponent* component, const std::vector<std::string>& parts, std::size_t depth,
                 TZEBDBVarCodeInfo& info) {
  if (auto* ds = dynamic_cast<TZEBDBDataSource*>(component)) {
    info.DataSource = ds;
    // A code that ends at the data source leaves FieldPath empty, which EvaluateValues answers
    // with the current record's ID.
    if (depth + 1 >= parts.size()) return;
    if (auto* item = ds->Providers().FindByViewName(parts[depth + 1])) {
      info.Provider = item->View();
      if (depth + 2 < parts.size()) info.FieldPath = JoinFrom(parts, depth + 2);
    } else {
      // The next part names no view, so it already belongs to the field path. A provider is
      // assumed only when there is exactly one; otherwise it stays null and Bind tries the path on
      // whatever record is current.
      info.Provider = ds->Providers().GetCount() == 1 ? ds->Providers().Item(0)->View() : nullptr;
      info.FieldPath = JoinFrom(parts, depth + 1);
    }
    return;
  }
  if (depth + 1 >= parts.size()) return;
  if (auto* owned = component->FindComponent(parts[depth + 1])) {
    ResolvePath(owned, parts, depth + 1, info);
  }
}

// The name's "[...]" part, as it stands in the source: a "[" that is not the first character
// and the last "]" after it. Empty when there is none.
bool InnerBracket(std::string_view source, std::string& inner) {
  auto open = source.find('[');
  if (open == std::string_view::npos || open == 0) return false;
  // Searching from the end pairs the first "[" with the outermost "]", so nested brackets stay
  // whole inside inner.
  auto close = source.rfind(']');
  if (close == std::string_view::npos || close < open) return false;
  inner = base::Trim(source.substr(open + 1, close - open - 1));
  return true;
}

bool IsCode(const TXIRToken& token) {
  return token.Kind == TXIRTokenKind::Name && !token.Text.empty() && token.Text[0] == '@';
}

// Position counts from 1, so 1 and anything lower map to offset 0, and a negative Length counts as
// 0. The result is a view into text, not a copy: Transfer subtracts the two data pointers to get
// the token's offset.
std::string_view SourceOf(std::string_view text, const TXIRToken& token) {
  const std::size_t start = token.Position > 0 ? static_cast<std::size_t>(token.Position - 1) : 0;
  if (start >= text.size()) return {};
  return text.substr(start, static_cast<std::size_t>(std::max(token.Length, 0)));
}

// Collects codes in reading order and keeps duplicates, because Transfer uses up one value per
// occurrence. Codes inside a name's brackets are found by tokenizing the bracket content again.
void Extract(const std::string& text, std::vector<std::string>& codes) {
  if (base::Trim(text).empty()) return;
  for (const auto& token : ZEBDataExprs::Tokenize(text)) {
    if (IsCode(token)) {
      codes.push_back(token.Text);
    } else if (token.Kind == TXIRTokenKind::Name) {
      std::string inner;
      if (InnerBracket(SourceOf(text, token), inner)) Extract(inner, codes);
    }
  }
}

// Rebuilds text with its codes replaced by values; with values {"5"}, "@a.b + 1" becomes "5 + 1".
// The counter next is passed by reference so that nested bracket parts draw from the same list and
// the codes after them still get their own value.
std::string Transfer(const std::string& text, const std::vector<std::string>& values,
                     std::size_t& next) {
  if (base::Trim(text).empty()) return text;
  std::string out;
  std::size_t last = 0;
  for (const auto& token : ZEBDataExprs::Tokenize(text)) {
    std::string_view source = SourceOf(text, token);
    const std::size_t start = static_cast<std::size_t>(source.data() - text.data());
    if (IsCode(token)) {
      out.append(text, last, start - last);
      // When the values run out, the code stays in the text as written.
      out += next < values.size() ? values[next] : std::string(source);
      ++next;
      // last marks the end of the source already copied, so blanks and operators between tokens
      // are carried over unchanged by the next append.
      last = start + source.size();
    } else if (token.Kind == TXIRTokenKind::Name) {
      std::string inner;
      if (!InnerBracket(source, inner)) continue;
      std::vector<std::string> innerCodes;
      Extract(inner, innerCodes);
      // Leaving last where it is lets this token be copied later together with the text around it.
      if (innerCodes.empty()) continue;
      std::string replaced = Transfer(inner, values, next);
      out.append(text, last, start - last);
      // Only the bracket content is exchanged; the name, the brackets and any padding trimmed from
      // inner remain.
      out += base::ReplaceText(source, inner, replaced);
      last = start + source.size();
    }
  }
  out.append(text, last, std::string::npos);
  return out;
}

// List types are accepted by the last test alone, whatever their base type is.
bool KeptType(int type) {
  const int base = XIRBaseType(type);
  return (base >= ZEBUtils::edtInteger && base <= ZEBUtils::edtDatetime) ||
         base == ZEBUtils::edtInt64 || XIRIsListType(type);
}

}  // namespace

namespace ZEBDB {

// Returns true only if a data source was reached. An unresolved code is kept whole in
// info.FieldPath, while text without "@" or without a first name leaves info blank.
bool ParseVarCode(TZEBComponent* component, const std::string& code, TZEBDBVarCodeInfo& info,
                  const TZEBVarUnresolvedEvent& onUnresolved) {
  info = TZEBDBVarCodeInfo();
  if (code.empty() || code[0] != '@') return false;
  auto parts = base::SplitString(std::string_view(code).substr(1), '.');
  if (parts.empty() || parts[0].empty()) return false;
  TZEBComponent* owner = component ? component->Owner() : nullptr;
  // The lookups run from near to far: up the owner chain, then the forms, then the whole
  // application tree, and last a name that occurs just once below the owner. The first hit wins,
  // so a nearby component hides a distant one of the same name.
  TZEBComponent* found = FindComponentUp(owner, parts[0]);
  if (!found) found = FindFormByName(parts[0]);
  if (!found) found = FindComponentDeep(&Application(), parts[0]);
  if (!found) found = FindUniqueComponentByName(owner, parts[0]);
  if (found) {
    // Once the first name is found the callback is not asked, even if the rest of the path leads
    // to no data source.
    ResolvePath(found, parts, 0, info);
  } else if (!info.DataSource && onUnresolved) {
    onUnresolved(code, info);
  }
  // Tested after the callback, so a data source it has put into info counts as resolved.
  if (info.DataSource) return true;
  info.FieldPath = code;
  return false;
}

std::vector<std::string> ExtractVarCodes(TZEBComponent*, const std::string& text,
                                         const TZEBVarUnresolvedEvent&) {
  std::vector<std::string> codes;
  Extract(text, codes);
  return codes;
}

std::string TransferVarCodes(TZEBComponent*, const std::string& text,
                             const std::vector<std::string>& values,
                             const TZEBVarUnresolvedEvent&) {
  if (values.empty()) return text;
  std::size_t next = 0;
  return Transfer(text, values, next);
}

// Decides by compiling the field path against the table, so no current record is needed.
// EvaluateValues uses the answer to choose between "[]" and "Null" for a variable without a value.
bool IsListVariable(const TZEBDBVarCodeInfo& info) {
  if (!info.DataSource || info.FieldPath.empty()) return false;
  TZEBViewProvider* provider = info.Provider;
  // A path that named no provider is judged by the first one.
  if (!provider && info.DataSource->Providers().GetCount() > 0) {
    provider = info.DataSource->Providers().Item(0)->View();
  }
  auto table = GetProviderTable(provider);
  if (!table) return false;
  auto compiled = ZEBDataExprs::Compile(table, info.FieldPath);
  return !compiled.Error && XIRIsListType(compiled.DataType);
}

// The search begins with what component itself owns, then moves to each owner in turn; a null
// component gives null.
TZEBComponent* FindComponentUp(TZEBComponent* component, std::string_view name) {
  for (TZEBComponent* c = component; c; c = c->Owner()) {
    if (auto* found = c->FindComponent(name)) return found;
  }
  return nullptr;
}

TZEBComponent* FindFormByName(std::string_view name) {
  for (auto* form : ScreenForms()) {
    if (base::SameText(form->Name(), name)) return form;
  }
  return nullptr;
}

// Depth first, parent before children, and the starting component can itself match. With several
// matches the first one met is returned.
TZEBComponent* FindComponentDeep(TZEBComponent* component, std::string_view name) {
  if (!component) return nullptr;
  if (!name.empty() && base::SameText(component->Name(), name)) return component;
  for (int i = 0; i < component->ComponentCount(); ++i) {
    if (auto* found = FindComponentDeep(component->Component(i), name)) return found;
  }
  return nullptr;
}

// Unlike FindComponentDeep, this skips the starting component and treats a repeated name as not
// found: two different matches give null rather than an arbitrary pick.
TZEBComponent* FindUniqueComponentByName(TZEBComponent* component, std::string_view name) {
  if (!component || name.empty()) return nullptr;
  std::vector<TZEBComponent*> found;
  std::function<void(TZEBComponent*)> walk = [&](TZEBComponent* c) {
    for (int i = 0; i < c->ComponentCount(); ++i) {
      TZEBComponent* owned = c->Component(i);
      if (base::SameText(owned->Name(), name) &&
          std::find(found.begin(), found.end(), owned) == found.end()) {
        found.push_back(owned);
      }
      walk(owned);
    }
  };
  walk(component);
  return found.size() == 1 ? found.front() : nullptr;
}

std::shared_ptr<IZEBTable> GetProviderTable(TZEBViewProvider* provider) {
  auto view = provider ? provider->GetView() : nullptr;
  return view ? view->Table() : nullptr;
}

std::shared_ptr<IZEBModel> GetProviderModel(TZEBViewProvider* provider) {
  auto table = GetProviderTable(provider);
  return table ? table->Model() : nullptr;
}

std::shared_ptr<IZEBCommandLog> GetCommandLog(TZEBModelContext* context) {
  if (!context) return nullptr;
  // With a parent present, its log decides even when it is null; the context's own log is not a
  // fallback.
  return context->Parent ? context->Parent->CommandLog : context->CommandLog;
}

// Moves the model's pending command to the command log, after offering it to OnLogCommand. When
// logging is disabled the command is not taken and stays with the model.
void LogComponentCommand(void* sender, TZEBModelContext* context, bool enabled) {
  if (!enabled || !context || !context->Model) return;
  auto command = context->Model->TakePendingCommand();
  if (!command) return;
  std::string undoPrompt = command->Caption();
  std::string redoPrompt = command->Remark();
  bool handled = false;
  if (context->OnLogCommand) {
    context->OnLogCommand(sender, context->Model, command, undoPrompt, redoPrompt, handled);
  }
  // A callback that reports the command as handled has taken over: nothing is appended and the
  // prompts are not written back.
  if (handled) return;
  if (auto log = GetCommandLog(context)) {
    command->SetCaption(undoPrompt);
    command->SetRemark(redoPrompt);
    log->AppendCommand(command);
  }
}

}  // namespace ZEBDB

// ---- variable handler ---------------------------------------------------------------------

TZEBDataSourceVarHandler::TZEBDataSourceVarHandler(TZEBComponent* component,
                                                   TZEBVarUnresolvedEvent onUnresolved,
                                                   TZEBVarGetValueEvent onGetValue,
                                                   std::function<void()> onChange)
    : OnChange(std::move(onChange)),
      OnGetValue(std::move(onGetValue)),
      FComponent(component),
      FOnUnresolved(std::move(onUnresolved)) {}

// Parsing and binding happen here rather than in the constructor because weak_from_this works only
// once a shared_ptr owns the object. Bind(false) keeps onChange from firing before the caller has
// the handler.
std::shared_ptr<TZEBDataSourceVarHandler> TZEBDataSourceVarHandler::Create(
    TZEBComponent* component, TZEBVarUnresolvedEvent onUnresolved, TZEBVarGetValueEvent onGetValue,
    std::function<void()> onChange, const std::string& text) {
  std::shared_ptr<TZEBDataSourceVarHandler> handler(new TZEBDataSourceVarHandler(
      component, std::move(onUnresolved), std::move(onGetValue), std::move(onChange)));
  handler->FText = base::Trim(text);
  handler->ParseVariables();
  handler->Bind(false);
  return handler;
}

TZEBDataSourceVarHandler::~TZEBDataSourceVarHandler() {
  // An exception leaving a destructor would end the program, so failures while detaching are
  // dropped.
  try {
    Clear();
  } catch (...) {
  }
}

void TZEBDataSourceVarHandler::SetText(const std::string& text) {
  // Must come first: it detaches from the old text's data sources, and it also empties FText.
  Clear();
  FText = base::Trim(text);
  ParseVariables();
  Bind(false);
}

// Adds exactly one info per code so that the indexes of FCodes and FInfos agree. A data source
// named by several codes is attached once, matching the single detach in Clear.
void TZEBDataSourceVarHandler::ParseVariables() {
  FCodes = ZEBDB::ExtractVarCodes(FComponent, FText, FOnUnresolved);
  for (const auto& code : FCodes) {
    TZEBDBVarCodeInfo info;
    if (ZEBDB::ParseVarCode(FComponent, code, info, FOnUnresolved)) {
      if (std::find(FDataSources.begin(), FDataSources.end(), info.DataSource) ==
          FDataSources.end()) {
        FDataSources.push_back(info.DataSource);
        info.DataSource->AttachObserver(this);
        info.DataSource->AddClient(this);
      }
      FInfos.push_back(info);
    } else {
      // The placeholder holds the code's position; its null data source sends EvaluateValues to
      // the OnGetValue callback.
      FInfos.push_back(TZEBDBVarCodeInfo{nullptr, nullptr, code});
    }
  }
}

void TZEBDataSourceVarHandler::Clear() {
  for (auto* ds : FDataSources) {
    ds->DetachObserver(this);
    ds->RemoveClient(this);
  }
  FDataSources.clear();
  FText.clear();
  FCodes.clear();
  FInfos.clear();
  FEvaluators.clear();
  FSourceRecords.clear();
  FSourceTables.clear();
}

// The callbacks go first, so a late notification finds nothing to call in an owner that is letting
// go.
void TZEBDataSourceVarHandler::Release() {
  OnChange = nullptr;
  OnGetValue = nullptr;
  Clear();
}

// Codes without a data source do not hold things up, and text with no codes at all counts as
// active.
bool TZEBDataSourceVarHandler::AllActive() const {
  for (const auto& info : FInfos) {
    if (info.DataSource && !info.DataSource->Active()) return false;
  }
  return true;
}

bool TZEBDataSourceVarHandler::IsReady() const {
  if (FComponent && FComponent->IsDesigning()) return false;
  return AllActive();
}

// Rebuilds the evaluators from scratch, one slot per info, with null where a variable has no value
// now. The records and tables used are remembered so that EvaluateValues can check their models.
void TZEBDataSourceVarHandler::Bind(bool notify) {
  FEvaluators.clear();
  FSourceRecords.clear();
  FSourceTables.clear();
  // The evaluators belong to this handler and hold the change callback, so a shared_ptr in it
  // would form a cycle and keep the handler alive.
  std::weak_ptr<TZEBDataSourceVarHandler> self = weak_from_this();
  for (std::size_t i = 0; i < FInfos.size(); ++i) {
    const TZEBDBVarCodeInfo& info = FInfos[i];
    std::shared_ptr<IZEBExprEvaluator> evaluator;
    if (info.DataSource && !info.FieldPath.empty()) {
      auto current = info.DataSource->GetCurrentRecord();
      auto providerTable = ZEBDB::GetProviderTable(info.Provider);
      if (current && info.Provider && providerTable != current->Table()) {
        // the provider's view shows another table: the variable has no value here
      } else if (current) {
        try {
          evaluator = ZEBDataExprs::CreateEvaluator(current, info.FieldPath);
        } catch (...) {
          // Without a provider the path was only tried on the current record, and failure just
          // means no value. With a provider the table is known to match, so the error is passed
          // on.
          if (info.Provider) throw;
        }
        if (evaluator) FSourceRecords.push_back(current);
      } else if (info.Provider && providerTable) {
        // With no current record the evaluator is built on the table. Compiling first leaves a
        // path that does not fit as an empty slot.
        if (!ZEBDataExprs::Compile(providerTable, info.FieldPath).Error) {
          evaluator = ZEBDataExprs::CreateEvaluator(providerTable, info.FieldPath);
          FSourceTables.push_back(providerTable);
        }
      }
      if (evaluator) {
        if (!KeptType(evaluator->DataType())) {
          ZEBException::RaiseComponentError(
              "[%s]中变量[%s]数据类型非法",
              {FComponent ? FComponent->Name() : std::string(), FCodes[i]}, -1, FComponent);
        }
        evaluator->SetOnChange([self] {
          if (auto alive = self.lock()) {
            if (alive->OnChange) alive->OnChange();
          }
        });
      }
    }
    FEvaluators.push_back(std::move(evaluator));
  }
  // Runs after the slots are filled, since the listener may evaluate at once. That evaluation
  // calls Bind(false), so it does not notify again.
  if (notify && OnChange) OnChange();
}

// Writes a value as a literal the expression parser can read back. An integer list of 1, null and
// 3 becomes "[1,NullInteger,3]"; an invalid value or item raises an error instead.
std::string TZEBDataSourceVarHandler::ValueText(
    const std::shared_ptr<IZEBExprEvaluator>& evaluator) const {
  auto cannot = [&] {
    ZEBException::RaiseComponentError("表达式[%s]无法求值", {FText}, -1, FComponent);
  };
  auto value = evaluator->Value();
  if (!value || value->GetIsInvalid()) cannot();
  if (value->GetIsNull()) return "Null";
  int type = value->GetDataType();
  // A value that reports type 0 takes the type its evaluator declares.
  if (type == 0) type = evaluator->DataType();
  switch (type) {
    case 10:
    case 17:
    case 30:
      return std::to_string(value->GetAsInt64());
    case 11:
    case 14:
    case 31:
    case 34:
      return base::FloatToStr(value->GetAsFloat());
    case 12:
    case 32:
      return base::QuotedStr(value->GetAsString());
    case 13:
    case 33:
      return value->GetAsBoolean() ? "True" : "False";
    default:
      break;
  }
  if (!XIRIsListType(type)) return {};
  auto list = std::dynamic_pointer_cast<IXIRListData>(value);
  if (!list) return "[]";
  const int item = XIRBaseType(type) - 10;  // 10..14 for the lists of 20..24
  std::string text = "[";
  for (int i = 0; i < list->ItemCount(); ++i) {
    if (list->ItemIsInvalid(i)) cannot();
    if (list->ItemIsNull(i)) {
      static const char* kNulls[] = {"NullInteger,", "NullFloat,", "NullString,", "NullBoolean,",
                                     "NullDatetime,"};
      // Null items carry their type in the name; item 12 gives index 2, "NullString,".
      text += item >= 10 && item <= 14 ? kNulls[item - 10] : "Null,";
      continue;
    }
    switch (item) {
      case 10:
        text += std::to_string(list->ItemAsInteger(i));
        break;
      case 12:
        text += base::QuotedStr(list->ItemAsString(i));
        break;
      case 14:
        text += "\"" + list->ItemAsString(i) + "\"";
        break;
      default:
        text += list->ItemAsString(i);
        break;
    }
    text += ",";
  }
  // Drops the comma after the last item. An empty list still ends in "[" here and comes out as
  // "[]".
  if (text.back() == ',') text.pop_back();
  return text + "]";
}

// Returns one text per code, in the order of FCodes. It binds again first so the values come from
// the records that are current now, and checks the models involved before reading anything,
// raising an error if one is in the middle of an update.
std::vector<std::string> TZEBDataSourceVarHandler::EvaluateValues() {
  Bind(false);
  auto inUpdate = [&](const std::shared_ptr<IZEBModel>& model) {
    if (model && model->InUpdate()) {
      ZEBException::RaiseComponentError("变量[%s]所在的模型InUpdate=True，无法求值", {FText}, -1,
                                        FComponent);
    }
  };
  for (auto& record : FSourceRecords) {
    if (auto table = record->Table()) inUpdate(table->Model());
  }
  for (auto& table : FSourceTables) inUpdate(table->Model());

  std::vector<std::string> values;
  for (std::size_t i = 0; i < FInfos.size(); ++i) {
    const TZEBDBVarCodeInfo& info = FInfos[i];
    const auto& evaluator = FEvaluators[i];
    if (info.DataSource && info.FieldPath.empty()) {
      auto current = info.DataSource->GetCurrentRecord();
      bool show = current != nullptr;
      // A current record from a table other than the provider's has no ID to show for this view,
      // so the variable reads "Null".
      if (show && info.Provider) show = ZEBDB::GetProviderTable(info.Provider) == current->Table();
      values.push_back(show ? std::to_string(current->ID()) : "Null");
    } else if (evaluator) {
      values.push_back(ValueText(evaluator));
    } else {
      // The code itself is the starting value, so a variable with no data source that nobody
      // handles stays in the text as written.
      std::string value = FCodes[i];
      bool handled = false;
      if (OnGetValue) OnGetValue(FCodes[i], value, handled);
      if (!handled && info.DataSource) value = ZEBDB::IsListVariable(info) ? "[]" : "Null";
      values.push_back(std::move(value));
    }
  }
  return values;
}

std::string TZEBDataSourceVarHandler::ResolveText() {
  // Relies on EvaluateValues giving one value per extracted code. Readiness is not checked here;
  // callers ask IsReady first.
  return ZEBDB::TransferVarCodes(FComponent, FText, EvaluateValues(), FOnUnresolved);
}

std::shared_ptr<IXIRData> TZEBDataSourceVarHandler::EvaluateAsExpression() {
  if (!IsReady()) return nullptr;
  return ZEBDataExprs::EvaluateText(ResolveText());
}

void TZEBDataSourceVarHandler::ComponentMessage(TZEBDBComponent* sender, int kind) {
  auto* ds = dynamic_cast<TZEBDBDataSource*>(sender);
  if (!ds) return;
  if (kind == kNotifyActivated || kind == kNotifyChanged) {
    // While one data source is still inactive nothing is rebound; the message from the last one to
    // activate does it for all.
    if (AllActive()) Bind(true);
  } else if (kind == kNotifyDestroying) {
    for (std::size_t i = 0; i < FInfos.size(); ++i) {
      if (FInfos[i].DataSource != ds) continue;
      // The entry is blanked, not erased, because removing it would shift later variables onto the
      // wrong codes.
      FInfos[i] = TZEBDBVarCodeInfo();
      // Bind can throw partway through and leave FEvaluators shorter than FInfos.
      if (i < FEvaluators.size()) FEvaluators[i].reset();
    }
    auto it = std::find(FDataSources.begin(), FDataSources.end(), ds);
    if (it != FDataSources.end()) {
      // Forgetting the pointer keeps a later Clear from calling into a destroyed data source.
      FDataSources.erase(it);
      ds->DetachObserver(this);  // still whole: it tells its clients before it goes
      ds->RemoveClient(this);
    }
  }
}

// ---- component-state handler --------------------------------------------------------------

std::shared_ptr<TZEBComponentStateHandler> TZEBComponentStateHandler::CreateHandler(
    TZEBComponent* target, IZEBComponentStateSetter* setter, const std::string& propName,
    bool defaultValue, TZEBVarGetValueEvent onGetValue, TZEBDBDataSource* dataSource,
    const std::string& expr) {
  std::shared_ptr<TZEBComponentStateHandler> handler(new TZEBComponentStateHandler());
  handler->FTarget = target;
  handler->FSetter = setter;
  handler->FPropName = base::Trim(propName);
  handler->FDefault = defaultValue;
  handler->FOnGetValue = std::move(onGetValue);
  handler->FDataSource = dataSource;
  handler->FExpr = base::Trim(expr);
  // Comes last because it reads the fields set above and needs the shared_ptr in place for
  // weak_from_this.
  handler->Init();
  return handler;
}

TZEBComponentStateHandler::~TZEBComponentStateHandler() {
  try {
    Clear();
  } catch (...) {
  }
}

// Registers with the data source, builds the variable handler and applies a first value. If the
// variables are not ready or cannot be resolved, the resolved text is empty and the default is
// applied.
void TZEBComponentStateHandler::Init() {
  FLastValue = FDefault;
  FHasProperty = FTarget && FTarget->HasBoolProperty(FPropName);
  if (FDataSource) {
    FDataSource->AddClient(this);
    FDataSource->AttachObserver(this);
  }
  // This handler owns FVarHandler, which stores the callback, so the callback may hold only a weak
  // reference.
  std::weak_ptr<TZEBComponentStateHandler> self = weak_from_this();
  FVarHandler = TZEBDataSourceVarHandler::Create(
      FTarget, nullptr, FOnGetValue,
      [self] {
        if (auto alive = self.lock()) alive->Reevaluate(true);
      },
      FExpr);
  try {
    FResolvedExpr = FVarHandler->IsReady() ? FVarHandler->ResolveText() : std::string();
  } catch (const base::Exception&) {
    FResolvedExpr.clear();
  }
  // The text was resolved just above, so it need not be done again.
  Reevaluate(false);
}

// Leaves FDataSource and FOnGetValue set: Rebind replaces the first and reuses the second, while
// ReleaseHandler drops both.
void TZEBComponentStateHandler::Clear() {
  FEvaluator.reset();
  FRecord.reset();
  if (FVarHandler) {
    FVarHandler->Release();
    FVarHandler.reset();
  }
  if (FDataSource) {
    FDataSource->RemoveClient(this);
    FDataSource->DetachObserver(this);
  }
  FExpr.clear();
  FResolvedExpr.clear();
}

// Target, setter, property name and default are kept. Clear has to run before FDataSource changes,
// or the handler would stay registered with the old source.
void TZEBComponentStateHandler::Rebind(TZEBDBDataSource* dataSource, const std::string& expr) {
  Clear();
  FDataSource = dataSource;
  FExpr = base::Trim(expr);
  Init();
}

void TZEBComponentStateHandler::ReleaseHandler() {
  FOnGetValue = nullptr;
  Clear();
  // Set to null only after Clear has used it to detach; the Clear in the destructor then has
  // nothing left to undo.
  FDataSource = nullptr;
}

namespace {

// The Boolean a value stands for, or fallback when it stands for none.
bool BooleanOf(const std::shared_ptr<IXIRData>& value, bool fallback) {
  if (!value || value->GetIsNull() || value->GetIsInvalid()) return fallback;
  try {
    return value->GetAsBoolean();
  } catch (const base::Exception&) {
    return fallback;
  }
}

}  // namespace

// Takes one of three routes: empty text gives the default, a current record gets an evaluator that
// is kept and watched, and without a record the text is evaluated once. With reresolve the "@"
// codes are replaced afresh first, as needed when a variable changed.
void TZEBComponentStateHandler::Reevaluate(bool reresolve) {
  if (reresolve) {
    try {
      FResolvedExpr = FVarHandler && FVarHandler->IsReady() ? FVarHandler->ResolveText() : "";
    } catch (const base::Exception&) {
      FResolvedExpr.clear();
    }
  }
  FEvaluator.reset();
  FRecord.reset();
  if (FResolvedExpr.empty()) {
    Apply(FDefault);
    return;
  }
  auto current = FDataSource ? FDataSource->GetCurrentRecord() : nullptr;
  if (current) {
    try {
      FEvaluator = ZEBDataExprs::CreateEvaluator(current, FResolvedExpr);
      // Held for as long as the evaluator that reads from it.
      FRecord = current;
      std::weak_ptr<TZEBComponentStateHandler> self = weak_from_this();
      // A change in the record only reads the evaluator again. Changes in the "@" variables arrive
      // through FVarHandler and rebuild the text.
      FEvaluator->SetOnChange([self] {
        if (auto alive = self.lock(); alive && alive->FEvaluator) {
          alive->Apply(BooleanOf(alive->FEvaluator->Value(), alive->FDefault));
        }
      });
      Apply(BooleanOf(FEvaluator->Value(), FDefault));
    } catch (const base::Exception&) {
      // An evaluator that failed on its first read is dropped, so it cannot apply values later.
      FEvaluator.reset();
      FRecord.reset();
      Apply(FDefault);
    }
    return;
  }
  try {
    // Resolves the text anew; the null it returns when the variables are not ready becomes the
    // default in BooleanOf.
    Apply(BooleanOf(FVarHandler ? FVarHandler->EvaluateAsExpression() : nullptr, FDefault));
  } catch (const base::Exception&) {
    Apply(FDefault);
  }
}

// Tries the target's own Boolean property, then the given setter, then the target as a setter.
// FHasProperty is true only for a non-null target, and the cast of a null target gives null, so a
// missing target is tolerated. FLastValue is updated even if nothing took the value.
void TZEBComponentStateHandler::Apply(bool value) {
  if (FHasProperty) {
    FTarget->SetBoolProperty(FPropName, value);
  } else if (FSetter) {
    FSetter->SetState(FPropName, value);
  } else if (auto* setter = dynamic_cast<IZEBComponentStateSetter*>(FTarget)) {
    setter->SetState(FPropName, value);
  }
  FLastValue = value;
}

void TZEBComponentStateHandler::ComponentMessage(TZEBDBComponent* sender, int kind) {
  // Other messages need no action here: data changes come in through the evaluator and FVarHandler
  // callbacks.
  if (kind != kNotifyDestroying || sender != FDataSource) return;
  FDataSource->DetachObserver(this);
  FDataSource->RemoveClient(this);
  FDataSource = nullptr;
}

}  // namespace zeb
