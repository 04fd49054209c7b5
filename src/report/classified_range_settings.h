#pragma once

// The size ranges of one classification term (rows of QtyRangeSettings with its setting id),
// as the range dialog edits them: add, delete, and a Cancel that puts back the rows as they
// were when the dialog opened. The rows are edited in memory only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zeb {
class IZEBDatabase;
class IZEBModel;
class IZEBRecord;
class IZEBTable;
class IZEBView;
}  // namespace zeb

namespace lur {

// Opens the takeoff model of a side, which is read-only once opened, to the settings dialogs'
// edits for the scope's lifetime; the edits stay in memory (the side is never saved from here)
// and what the model captured of them is dropped at the end, so they are no undo step either.
class TClassifiedSettingsEditScope {
 public:
  explicit TClassifiedSettingsEditScope(const std::shared_ptr<zeb::IZEBDatabase>& database);
  ~TClassifiedSettingsEditScope();
  TClassifiedSettingsEditScope(const TClassifiedSettingsEditScope&) = delete;
  TClassifiedSettingsEditScope& operator=(const TClassifiedSettingsEditScope&) = delete;

 private:
  std::shared_ptr<zeb::IZEBModel> FModel;
  bool FActive = false;
};

// A typed "PropValue": the number rounded to 3 decimals as text, nothing when the text is not
// a number.
std::optional<std::string> ClassifiedRangeValueText(const std::string& text);

class TClassifiedRangeSettings {
 public:
  // One row as it was at opening; -1 stands for a null relation.
  struct TSavedRange {
    std::int32_t SettingID = 0;
    std::int32_t RelationType = -1;
    double Value = 0;
    bool HasValue = false;  // a null value stays null
  };

  TClassifiedRangeSettings(std::shared_ptr<zeb::IZEBTable> table, std::int32_t settingID);
  ~TClassifiedRangeSettings();
  TClassifiedRangeSettings(const TClassifiedRangeSettings&) = delete;
  TClassifiedRangeSettings& operator=(const TClassifiedRangeSettings&) = delete;

  const std::shared_ptr<zeb::IZEBView>& View() const { return FView; }
  const std::shared_ptr<zeb::IZEBTable>& Table() const { return FTable; }
  std::int32_t SettingID() const { return FSettingID; }
  const std::vector<TSavedRange>& Saved() const { return FSaved; }

  // A new range row of the term, appended.
  std::shared_ptr<zeb::IZEBRecord> Add();
  // Deletes the row (nothing for nil or a row of another term).
  void Delete(const std::shared_ptr<zeb::IZEBRecord>& row);
  // Deletes every row of the term and appends the saved ones again.
  void Cancel();

 private:
  std::shared_ptr<zeb::IZEBTable> FTable;
  std::int32_t FSettingID;
  std::shared_ptr<zeb::IZEBView> FView;
  std::vector<TSavedRange> FSaved;
};

}  // namespace lur
