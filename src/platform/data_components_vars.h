#pragma once

// Data-source variables: words beginning with "@" in expression texts of the data components
// (a view's filter, an action's enable expression) that name values of the current records of
// data-source components.
//
// Syntax: "@" followed by dot-separated parts. The first part names a component, found from
// the text's component: among the components its owner (and their owners, upwards) own, then
// a screen form of that name, then anywhere below the application, then a single component of
// that name below the owner. A data-source component found there takes the next part as one
// of its view components (else the part begins the field path and the view is its only item's
// view); the rest is the field path on the current record. Any other component passes the
// next part to the component it owns under that name. Examples: "@dsMain.Code",
// "@dsMain.vwDetail.~FloorID.Name", "@frmQuery.dsMain.Code", "@dsMain" (the current record's
// identity). Texts are tokenized by the expression engine with "[" "]" and "{" "}" as name
// delimiters ("{@ds.Field}" is one variable); a variable inside the bracket part of a name
// ("T.F[ID = @ds.ID]") is found and substituted too.
//
// Values written back into a text: integers, floats, 'texts' with doubled quotes, True /
// False, Null, and lists "[1,NullInteger,3]" ("[]" when empty). Unresolved variables keep
// their code text (or what OnGetValue supplies).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/xir.h"
#include "engine/xir_evaluator.h"
#include "platform/data_components.h"

namespace zeb {

struct TZEBDBVarCodeInfo {
  TZEBDBDataSource* DataSource = nullptr;
  TZEBViewProvider* Provider = nullptr;
  std::string FieldPath;
};

// May resolve a name that no component has (fill info.DataSource to accept it).
using TZEBVarUnresolvedEvent =
    std::function<void(const std::string& code, TZEBDBVarCodeInfo& info)>;
// Supplies the value of a variable that has no evaluator.
using TZEBVarGetValueEvent =
    std::function<void(const std::string& code, std::string& value, bool& handled)>;

namespace ZEBDB {

bool ParseVarCode(TZEBComponent* component, const std::string& code, TZEBDBVarCodeInfo& info,
                  const TZEBVarUnresolvedEvent& onUnresolved = nullptr);
// The variables of text in order of appearance.
std::vector<std::string> ExtractVarCodes(TZEBComponent* component, const std::string& text,
                                         const TZEBVarUnresolvedEvent& onUnresolved = nullptr);
// text with its variables replaced by values, in the order ExtractVarCodes finds them.
std::string TransferVarCodes(TZEBComponent* component, const std::string& text,
                             const std::vector<std::string>& values,
                             const TZEBVarUnresolvedEvent& onUnresolved = nullptr);
// The variable's path gives a list on its table.
bool IsListVariable(const TZEBDBVarCodeInfo& info);

TZEBComponent* FindComponentUp(TZEBComponent* component, std::string_view name);
TZEBComponent* FindFormByName(std::string_view name);
TZEBComponent* FindComponentDeep(TZEBComponent* component, std::string_view name);
TZEBComponent* FindUniqueComponentByName(TZEBComponent* component, std::string_view name);

std::shared_ptr<IZEBTable> GetProviderTable(TZEBViewProvider* provider);
std::shared_ptr<IZEBModel> GetProviderModel(TZEBViewProvider* provider);

// Logs the pending command of the context's model into the context's command log (its
// parent's when it has a parent), after its OnLogCommand handler had its say.
void LogComponentCommand(void* sender, TZEBModelContext* context, bool enabled);
std::shared_ptr<IZEBCommandLog> GetCommandLog(TZEBModelContext* context);

}  // namespace ZEBDB

// Keeps the variables of a text bound to the current records of their data sources and tells
// its owner (OnChange) when their values may have changed. Held by std::shared_ptr; it
// observes data sources by plain pointer, so Release (or destruction) detaches it.
class TZEBDataSourceVarHandler : public IZEBDataSourceObserver,
                                 public IZEBComponentClient,
                                 public std::enable_shared_from_this<TZEBDataSourceVarHandler> {
 public:
  static std::shared_ptr<TZEBDataSourceVarHandler> Create(TZEBComponent* component,
                                                          TZEBVarUnresolvedEvent onUnresolved,
                                                          TZEBVarGetValueEvent onGetValue,
                                                          std::function<void()> onChange,
                                                          const std::string& text);
  ~TZEBDataSourceVarHandler() override;

  void SetText(const std::string& text);
  const std::string& Text() const { return FText; }
  const std::vector<std::string>& Codes() const { return FCodes; }
  const std::vector<TZEBDBVarCodeInfo>& Infos() const { return FInfos; }
  // False while the component is designed or while a data source it names is not active.
  bool IsReady() const;
  // One text per variable. Raises EZEBComponentException when a value cannot be evaluated
  // ("表达式[%s]无法求值") or its model is inside an update
  // ("变量[%s]所在的模型InUpdate=True，无法求值").
  std::vector<std::string> EvaluateValues();
  std::string ResolveText();
  // The resolved text evaluated as an expression; nil when not ready.
  std::shared_ptr<IXIRData> EvaluateAsExpression();
  // Drops the callbacks and detaches from every data source.
  void Release();

  // IZEBDataSourceObserver
  void RecordChanging(const std::shared_ptr<IZEBRecord>&, const std::shared_ptr<IZEBRecord>&,
                      bool&) override {}
  void RecordChanged(const std::shared_ptr<IZEBRecord>&) override { Bind(true); }
  void CurrentIndexChanged(int) override {}
  // IZEBComponentClient
  void ComponentMessage(TZEBDBComponent* sender, int kind) override;

  std::function<void()> OnChange;
  TZEBVarGetValueEvent OnGetValue;

 private:
  TZEBDataSourceVarHandler(TZEBComponent* component, TZEBVarUnresolvedEvent onUnresolved,
                           TZEBVarGetValueEvent onGetValue, std::function<void()> onChange);
  void ParseVariables();
  void Clear();
  void Bind(bool notify);
  bool AllActive() const;
  std::string ValueText(const std::shared_ptr<IZEBExprEvaluator>& evaluator) const;

  TZEBComponent* FComponent;
  TZEBVarUnresolvedEvent FOnUnresolved;
  std::string FText;
  std::vector<std::string> FCodes;
  std::vector<TZEBDBVarCodeInfo> FInfos;
  std::vector<TZEBDBDataSource*> FDataSources;  // attached, each once
  std::vector<std::shared_ptr<IZEBExprEvaluator>> FEvaluators;
  std::vector<std::shared_ptr<IZEBRecord>> FSourceRecords;  // per bound evaluator
  std::vector<std::shared_ptr<IZEBTable>> FSourceTables;
};

class IZEBComponentStateSetter {
 public:
  virtual ~IZEBComponentStateSetter() = default;
  virtual void SetState(const std::string& name, bool value) = 0;
};

// Drives a Boolean property of a component ("Enabled", "Visible") from an expression over the
// current record of a data source, with "@" variables.
class TZEBComponentStateHandler : public IZEBDataSourceObserver,
                                  public IZEBComponentClient,
                                  public std::enable_shared_from_this<TZEBComponentStateHandler> {
 public:
  static std::shared_ptr<TZEBComponentStateHandler> CreateHandler(
      TZEBComponent* target, IZEBComponentStateSetter* setter, const std::string& propName,
      bool defaultValue, TZEBVarGetValueEvent onGetValue, TZEBDBDataSource* dataSource,
      const std::string& expr);
  ~TZEBComponentStateHandler() override;

  void Rebind(TZEBDBDataSource* dataSource, const std::string& expr);
  void ReleaseHandler();
  bool LastValue() const { return FLastValue; }
  const std::string& ResolvedExpr() const { return FResolvedExpr; }

  void RecordChanging(const std::shared_ptr<IZEBRecord>&, const std::shared_ptr<IZEBRecord>&,
                      bool&) override {}
  void RecordChanged(const std::shared_ptr<IZEBRecord>&) override { Reevaluate(false); }
  void CurrentIndexChanged(int) override {}
  void ComponentMessage(TZEBDBComponent* sender, int kind) override;

 private:
  TZEBComponentStateHandler() = default;
  void Init();
  void Clear();
  void Reevaluate(bool reresolve);
  void Apply(bool value);

  TZEBComponent* FTarget = nullptr;
  TZEBDBDataSource* FDataSource = nullptr;
  std::string FPropName;
  std::string FExpr;
  std::string FResolvedExpr;
  std::shared_ptr<TZEBDataSourceVarHandler> FVarHandler;
  std::shared_ptr<IZEBExprEvaluator> FEvaluator;
  std::shared_ptr<IZEBRecord> FRecord;
  bool FHasProperty = false;
  bool FDefault = false;
  bool FLastValue = false;
  IZEBComponentStateSetter* FSetter = nullptr;
  TZEBVarGetValueEvent FOnGetValue;
};

}  // namespace zeb
