#pragma once

// Running a data-transfer rule (platform/data_transfer_rule.h) from a source model into a
// target model: the target tables are filled in the model's dependency order, every table
// rule feeding a target table runs over its source records, target records are made or
// overridden, their fields filled, references mapped from source records to the target
// records made of them, parent keys set by record level, and expression texts set at the end.
// Problems go to OnError and to the log file; an answer of 0 ends the run.
//
// With Rollback a failed run leaves the target model exactly as it was: in load state the
// data part of the model is kept in memory and read back, otherwise the run is one
// transaction of the model that is rolled back.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/variant.h"
#include "platform/zeb_exception.h"

namespace zeb {

class IZEBModel;
class IZEBTable;
class IZEBView;
class IZEBRecord;
class IZEBField;
class TZEBDataTransferRule;

// An error answered with 0: the run is abandoned (and rolled back).
class EZEBRollbackException : public EZEBException {
 public:
  explicit EZEBRollbackException(std::string message = "回滚")
      : EZEBException(std::move(message), -1) {}
};

// Error kinds handed to OnError.
inline constexpr int kTransferErrorAssign = 5;     // bad reference value, assignment failure
inline constexpr int kTransferErrorEvaluate = 6;   // a source expression cannot be evaluated
inline constexpr int kTransferErrorInsert = 7;     // inserting a new record fails
inline constexpr int kTransferErrorLevel = 8;      // no parent for the record level
inline constexpr int kTransferErrorRequired = 10;  // a required field is not assigned
inline constexpr int kTransferErrorExtend = 14;    // an extend record without a main record

// Answers to OnError: 0 abandons the run; 1 and 2 go on; any other value abandons the item
// (the record or the field the error is about).
inline constexpr int kAnswerAbort = 0;
inline constexpr int kAnswerIgnore = 1;
inline constexpr int kAnswerContinue = 2;
inline constexpr int kAnswerSkip = 3;

struct TZEBDataTransferContext {
  std::string SourceTableName;  // "%s.%s"
  std::string TargetTableName;
  std::shared_ptr<IZEBRecord> SourceRecord;
  std::shared_ptr<IZEBRecord> TargetRecord;
  std::string SourceExpr;       // of the field rule concerned, empty when none
  std::string TargetFieldName;  // of the field rule concerned, empty when none
  std::shared_ptr<IZEBField> TargetField;
  base::Variant Value;
  std::shared_ptr<IZEBField> SourceField;
  std::string SourceFieldCaption;
  bool Empty = true;  // false once filled
};

class TZEBDataTransfer {
 public:
  explicit TZEBDataTransfer(TZEBDataTransferRule* rule);
  ~TZEBDataTransfer();
  TZEBDataTransfer(const TZEBDataTransfer&) = delete;
  TZEBDataTransfer& operator=(const TZEBDataTransfer&) = delete;

  TZEBDataTransferRule* Rule() const { return FRule; }
  // When set, the rule is freed with the run object.
  bool OwnsRule = false;

  // Binds the rule to the models (a bind error passes to the caller) and runs it. loadState
  // puts the target in load state for the run; setFinalState leaves it in ready state.
  void Execute(std::shared_ptr<IZEBModel> source, std::shared_ptr<IZEBModel> target, bool loadState,
               bool setFinalState, bool rollback);

  // Where problems are written: "ZEBDataTransfer.Log" in the program's folder unless set.
  std::string LogFileName;

  // A text as a number: blank gives 0; ",", "$" and "￥" are dropped; anything that is then
  // no number raises EZEBException 17 "数据类型不匹配".
  static double ToNumber(std::string_view text);

  std::function<void(int done, int count)> OnProgress;
  std::function<void(const std::shared_ptr<IZEBView>& source,
                     const std::shared_ptr<IZEBTable>& target)>
      OnBeforeTable;
  std::function<void(const std::shared_ptr<IZEBView>& source,
                     const std::shared_ptr<IZEBTable>& target)>
      OnAfterTable;
  // found and overrideRecord may be changed; the Boolean before them is not read back.
  std::function<void(const std::shared_ptr<IZEBRecord>& source,
                     const std::shared_ptr<IZEBTable>& target, std::shared_ptr<IZEBRecord>& found,
                     bool& unused, bool& overrideRecord)>
      OnLocate;
  std::function<void(const std::shared_ptr<IZEBRecord>& record,
                     const TZEBDataTransferContext& context, int& position, bool& accept)>
      OnBeforeAddRecord;
  // handled: the handler stored the record itself.
  std::function<void(const std::shared_ptr<IZEBRecord>& record,
                     const TZEBDataTransferContext& context, bool& handled)>
      OnAddRecord;
  std::function<void(const std::shared_ptr<IZEBRecord>& record,
                     const TZEBDataTransferContext& context)>
      OnAfterAddRecord;
  std::function<void(const std::shared_ptr<IZEBRecord>& record,
                     const TZEBDataTransferContext& context, bool& goOn)>
      OnBeforeOverride;
  std::function<void(const std::shared_ptr<IZEBRecord>& record,
                     const TZEBDataTransferContext& context)>
      OnAfterOverride;
  std::function<void(const std::shared_ptr<IZEBField>& source,
                     const std::shared_ptr<IZEBField>& target, std::string& text)>
      OnSetExpression;
  std::function<void(int kind, int errorNumber, int& answer,
                     const TZEBDataTransferContext& context)>
      OnError;

 private:
  class TRun;
  void AppendLog(const std::string& message) const;

  TZEBDataTransferRule* FRule;
};

}  // namespace zeb
