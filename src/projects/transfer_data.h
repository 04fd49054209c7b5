#pragma once

// Work-quantity rows of elements made or copied inside a takeoff model: a data-transfer rule
// run between two models with the project's own handlers, the default work quantities a new
// element gets from the WorkQty rows of its type, and the copy of one element's work data onto
// another with every id renumbered. All tables are those of database "Business".

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/data_transfer.h"

namespace zeb {
class IZEBModel;
class IZEBRecord;
class IZEBRecordList;
class TZEBDataTransferRule;
}  // namespace zeb

namespace mxt {

// The rule that copies an element type's default WorkQty rows with their bill and norm
// items, under the program's folder.
inline constexpr char kWorkQtyConfigFolder[] = "Config/WorkQtyConfig/";
inline constexpr char kAddElementWorkQtyRuleFile[] = "AddElementWorkQtyZdtFile.ZDT";
// The full name of that rule file.
std::string AddElementWorkQtyRuleFileName();

// Runs a rule file from a source model into a target model. Each handler left unset is not
// handed to the transfer.
class TMXTTransferData {
 public:
  using TBeforeInsert =
      std::function<void(const std::shared_ptr<zeb::IZEBRecord>& record,
                         const zeb::TZEBDataTransferContext& context, bool& accept, int& position)>;
  using TAfterChange = std::function<void(const std::shared_ptr<zeb::IZEBRecord>& record,
                                          const zeb::TZEBDataTransferContext& context)>;
  using TBeforeUpdate =
      std::function<void(const std::shared_ptr<zeb::IZEBRecord>& record,
                         const zeb::TZEBDataTransferContext& context, bool& accept)>;
  using TExpressionField =
      std::function<void(const std::shared_ptr<zeb::IZEBField>& source,
                         const std::shared_ptr<zeb::IZEBField>& target, std::string& text)>;
  using TProgress = std::function<void(int done, int count)>;

  // Loads the rule (a rule that cannot be loaded raises its own error) and binds it to the
  // two models.
  TMXTTransferData(std::shared_ptr<zeb::IZEBModel> sourceModel, const std::string& ruleFileName,
                   std::shared_ptr<zeb::IZEBModel> targetModel);
  ~TMXTTransferData();
  TMXTTransferData(const TMXTTransferData&) = delete;
  TMXTTransferData& operator=(const TMXTTransferData&) = delete;

  // loadState: the target is in its loading state for the run; rollback: a failed run
  // leaves the target as it was.
  void Execute(bool loadState, bool rollback);

  const std::string& GetRuleFileName() const { return FRuleFileName; }
  zeb::TZEBDataTransfer& GetTransfer() { return *FTransfer; }

  TProgress OnProgress;
  TBeforeInsert OnBeforeInsert;
  TAfterChange OnAfterInsert;
  TBeforeUpdate OnBeforeUpdate;
  TAfterChange OnAfterUpdate;
  TExpressionField OnExpressionField;

 private:
  std::shared_ptr<zeb::IZEBModel> FSourceModel;
  std::shared_ptr<zeb::IZEBModel> FTargetModel;
  std::string FRuleFileName;
  std::unique_ptr<zeb::TZEBDataTransferRule> FRule;
  std::unique_ptr<zeb::TZEBDataTransfer> FTransfer;
};

// Gives a just-made element the default work quantities of its type: the WorkQty rows of the
// type marked DefaultFlag, with their bill and norm items, tied to the element, its new bill
// items and the project's bill and norm databases as the bid mode allows (1 bill only, 2 norm
// only, 3 norm items under their bill items).
//
// The selected rows are marked with the record tag 1 for the run and unmarked after it, also
// when it fails. The rule's WorkQty entry holds every default row; the engine's expressions
// cannot read a record tag, so the insert handler refuses a work quantity whose source row is
// not marked, and the rule skips the items of a refused work quantity.
class TMXTNewElementWorkQtyMachine {
 public:
  explicit TMXTNewElementWorkQtyMachine(std::shared_ptr<zeb::IZEBRecord> element,
                                        std::string ruleFileName = AddElementWorkQtyRuleFileName());
  void Run();

  std::int32_t GetBidMode() const { return FBidMode; }
  std::int32_t GetBQDBID() const { return FBQDBID; }
  std::int32_t GetNormDBID() const { return FNormDBID; }

 private:
  void Prepare();
  void BeforeInsert(const std::shared_ptr<zeb::IZEBRecord>& record,
                    const zeb::TZEBDataTransferContext& context, bool& accept);
  void AfterChange(const std::shared_ptr<zeb::IZEBRecord>& record, bool inserted);
  // The id of the record of list whose field holds value; -1 when none does.
  static std::int32_t NewIDByField(const zeb::IZEBRecordList& list, const char* field,
                                   std::int32_t value);

  std::shared_ptr<zeb::IZEBRecord> FElement;
  std::string FRuleFileName;
  std::int32_t FBidMode = 0;
  std::int32_t FBQDBID = -1;
  std::int32_t FNormDBID = -1;
  std::int32_t FElementTypeID = 0;
  std::int32_t FElementID = 0;
  std::shared_ptr<zeb::IZEBModel> FModel;
  std::shared_ptr<zeb::IZEBRecordList> FNewWorkQtys;
  std::shared_ptr<zeb::IZEBRecordList> FNewBQItems;
};

namespace MXTTransferData {

// When ProjInfo's WorkMode is 0, runs the default work-quantity machine for the element row;
// in any other work mode nothing happens.
void AddDefaultWorkQtyItems(const std::shared_ptr<zeb::IZEBRecord>& elementRecord);

// Copies the ElementWorkQty rows of source onto target, with their bill and norm items and
// the ConvInfo rows of those norm items: new ids, references into the copied rows renumbered
// (a ConvInfo row's parent too). Answers true.
bool CopyElementWorkQty(std::int32_t sourceElement, std::int32_t targetElement,
                        zeb::IZEBModel& model);
// The same for work items: ElementBQWorkItem, ElementNormWorkItem and WorkConvInfo.
bool CopyElementWorkItems(std::int32_t sourceElement, std::int32_t targetElement,
                          zeb::IZEBModel& model);

}  // namespace MXTTransferData

}  // namespace mxt
