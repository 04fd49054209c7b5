#pragma once

// Joins a paste of records to the records other data sources on the same form show: records
// of the pasted table that refer to a table whose current record a data source of the form
// shows are linked to that record, and records of such a table are not inserted (the record
// on the form stands for them). Lives for one paste; chains the executer's two events and
// gives them back when it goes.

#include <memory>
#include <string>
#include <vector>

#include "ui/grids/clipbrd_rule.h"

namespace zeb {
class TZEBComponent;
class IZEBRecord;
class IZEBModel;
}  // namespace zeb

namespace grids {

class TZEBDBGridPasteHelper {
 public:
  // owner: the component whose components, then those of its owners outwards, are searched.
  TZEBDBGridPasteHelper(zeb::TZEBComponent* owner, TZEBClipbrdExecuter& executer);
  ~TZEBDBGridPasteHelper();
  TZEBDBGridPasteHelper(const TZEBDBGridPasteHelper&) = delete;
  TZEBDBGridPasteHelper& operator=(const TZEBDBGridPasteHelper&) = delete;

  void BeforePasteFromClipbrd(TZEBClipbrdRule& rule,
                              const std::shared_ptr<zeb::IZEBModel>& subModel, bool& canPaste);
  void ClipbrdBeforeInsert(TZEBClipbrdRule& rule, const std::shared_ptr<zeb::IZEBRecord>& record,
                           const zeb::TZEBDataTransferContext& context, int& insertIndex,
                           bool& canInsert);
  const std::vector<std::string>& TableNames() const { return FTableNames; }
  const std::vector<std::shared_ptr<zeb::IZEBRecord>>& Records() const { return FRecords; }

 private:
  std::shared_ptr<zeb::IZEBRecord> FindShownRecord(const std::string& tableName) const;

  zeb::TZEBComponent* FOwner;
  TZEBClipbrdExecuter& FExecuter;
  std::vector<std::string> FTableNames;
  std::vector<std::shared_ptr<zeb::IZEBRecord>> FRecords;
  TZEBBeforePasteFromClipbrdEvent FChainedBeforePaste;
  TZEBClipbrdBeforeInsertEvent FChainedBeforeInsert;
};

}  // namespace grids
