#pragma once

// The upgrade log: an HTML page "工程升级记录" listing what an upgrade of an older takeoff
// project changed, which the user is offered at the end. Entries are collected in four
// sections; the page shows the fourth, third, second and first section in this order. The
// drawn objects that the upgrade moved to another element are collected apart and written
// into the fourth section, grouped per pair of old and new element.
//
// The comparison upgrades without a log; these routines run only where one exists.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zeb {
class IZEBDatabase;
class IZEBFieldSchema;
class IZEBModel;
class IZEBRecord;
}  // namespace zeb

namespace mxt {

class TMXTUpgradeProjectLog;

// One drawn object moved to another element.
struct TMXTNotCorrectFactualEntItem {
  std::int32_t EDOID = 0;
  std::int32_t ElementTypeID = 0;
  std::int32_t OldElementID = 0;
  std::int32_t NewElementID = -1;
  std::string ElementTypeDescription;
  std::string OldElementDescription;
  std::string OldElementText;
  std::string NewElementDescription;
  std::string NewElementText;
  std::string FloorDescription;
  std::string NewFloorDescription;
  std::string RegionDescription;
  std::string NewRegionDescription;
};

class TMXTNotCorrectFactualEntList {
 public:
  std::vector<TMXTNotCorrectFactualEntItem> Items;
  std::vector<std::string> Lines;
  bool Enabled = false;
  // Each move becomes a line at once instead of an item that Complete fills later.
  bool LayerMode = false;
  // The new element's text names its region too.
  bool ShowRegion = false;

  // edo: a row of ElementDrawObj; oldElement and newElement: rows of Element. Moves of unit
  // elements (types 81 to 84 and 86 to 89) are not recorded.
  void RecordMove(const zeb::IZEBRecord& edo, const zeb::IZEBRecord& oldElement,
                  const zeb::IZEBRecord& newElement);
  // Fills the new element of every item from the drawn object's element as it is now; items
  // whose drawn object is gone are dropped.
  void Complete(const zeb::IZEBModel& model);
  // The rows of the moves into a section of log (0-based).
  void WriteRows(TMXTUpgradeProjectLog& log, int section);
};

// "构件(<Description>)[起始标高(...)][终止标高(...)]" of an element row.
std::string ElementLogText(const zeb::IZEBRecord& element);

// A calculation setting the upgrade changed: the project's setting field against the
// template's definition of it.
class TMXTCalcSettingUpgradeItem {
 public:
  TMXTCalcSettingUpgradeItem(std::shared_ptr<zeb::IZEBFieldSchema> field,
                             std::shared_ptr<zeb::IZEBFieldSchema> schema, std::uint8_t kind,
                             bool norm, std::int32_t tableIndex)
      : Field(std::move(field)),
        Schema(std::move(schema)),
        Kind(kind),
        Norm(norm),
        TableIndex(tableIndex) {}
  virtual ~TMXTCalcSettingUpgradeItem() = default;

  std::shared_ptr<zeb::IZEBFieldSchema> Field;
  std::shared_ptr<zeb::IZEBFieldSchema> Schema;
  std::uint8_t Kind = 0;  // 1: a setting chosen from a list
  bool Norm = false;      // of the norm rules, else of the bill rules
  std::int32_t TableIndex = 0;

  // The value the project held (record 0 of the field's table).
  virtual std::string OldText();
  // The template's default, as the list shows it for list settings.
  virtual std::string DefaultText();
  // The value the template holds (record 0 of the schema's table).
  virtual std::string NewText();
  // Always for plain settings; for list settings, whether the item lists differ.
  virtual bool IsChanged();

 protected:
  std::string FOldItems;
  std::string FNewItems;
};

// A changed template priority: only a message.
class TMXTCalcSettingFormboardUpgradeItem : public TMXTCalcSettingUpgradeItem {
 public:
  TMXTCalcSettingFormboardUpgradeItem(std::shared_ptr<zeb::IZEBFieldSchema> field,
                                      std::shared_ptr<zeb::IZEBFieldSchema> schema,
                                      std::uint8_t kind, bool norm, std::int32_t tableIndex,
                                      std::string message)
      : TMXTCalcSettingUpgradeItem(std::move(field), std::move(schema), kind, norm, tableIndex),
        Message(std::move(message)) {}
  std::string Message;
  std::string OldText() override { return "-"; }
  std::string DefaultText() override { return "-"; }
  std::string NewText() override { return Message; }
  bool IsChanged() override { return true; }
};

using TMXTCalcSettingItems = std::vector<std::unique_ptr<TMXTCalcSettingUpgradeItem>>;

// Appends item unless it changed nothing or the list has one for the same setting (same
// table index, rule kind and template field); a refused item is released.
void AddSettingItem(TMXTCalcSettingItems& list, std::unique_ptr<TMXTCalcSettingUpgradeItem> item);
// Bid mode 1 keeps the bill settings only, 2 the norm settings only, others all.
void FilterByBidMode(TMXTCalcSettingItems& list, int bidMode);
// Bill settings before norm settings, then by table index.
void SortSettingItems(TMXTCalcSettingItems& list);

// The template priorities of formboards (MXTOtherCalcSetting.FormboardPriority, a table of
// rows per priority) against the project's, unless the template hides the setting: one item
// names the priorities found at another position ("...的模板优先级发生变化"), one those the
// project lacks ("增加了...的模板优先级选项"); both go through AddSettingItem, so the second is
// kept only when the first was not added. Databases without the setting give nothing.
void CompareFormboardPriority(TMXTCalcSettingItems& list, const zeb::IZEBDatabase& project,
                              const zeb::IZEBDatabase& templ);

// A calculation rule the upgrade changed: four rows as the upgrader hands them over; the
// first (else the second) is a rule row whose InternalQtyID names an internal quantity of
// Business.InternalQtyDict, whose SubjectElementTypeID is the element type the entry is
// sorted by.
class TMXTCalcRuleUpgradeItem {
 public:
  TMXTCalcRuleUpgradeItem(std::shared_ptr<zeb::IZEBRecord> first, bool group, std::uint8_t order,
                          std::shared_ptr<zeb::IZEBRecord> fourth,
                          std::shared_ptr<zeb::IZEBRecord> third,
                          std::shared_ptr<zeb::IZEBRecord> second)
      : Records{std::move(first), std::move(second), std::move(third), std::move(fourth)},
        Order(order),
        Group(group) {}

  std::array<std::shared_ptr<zeb::IZEBRecord>, 4> Records;
  std::uint8_t Order = 0;
  bool Group = false;

  // The element type of the rule's internal quantity; false when it has none (no rule row,
  // no internal quantity, or a null subject type).
  bool SubjectElementType(std::int32_t& typeId) const;
};

using TMXTCalcRuleItems = std::vector<std::unique_ptr<TMXTCalcRuleUpgradeItem>>;

// Items of the first group first; within a group by subject element type, then by Order;
// an item without a subject type is placed by Order alone. Stable.
void SortCalcRuleItems(TMXTCalcRuleItems& list);

class TMXTUpgradeProjectLog {
 public:
  static constexpr int kSectionCount = 4;

  TMXTUpgradeProjectLog();
  ~TMXTUpgradeProjectLog();

  std::string LogFile;
  std::string ResultFile;
  std::string ProjectFile;
  std::string BackupFile;

  TMXTNotCorrectFactualEntList& FactualEnts();

  // Section lines (section 0..3); both mark the section as having lines.
  void AddLine(int section, const std::string& text);
  // Marks a section's lines as belonging on the page.
  void SetUsed(int section, bool used = true);
  bool IsUsed(int section) const;
  // Straight onto the page.
  void AddPageLine(const std::string& text);

  void WriteHeader();
  void WriteSection(int section);
  void WriteFooter();
  // The whole page: header, the moves, sections 4, 3, 2, 1, footer.
  void Write();
  const std::vector<std::string>& PageLines() const { return FWriter; }
  // The page text (lines joined by CR LF), in UTF-8.
  std::string PageText() const;

  // Saves the page (in the character set it declares) to LogFile and records LogFile and
  // ResultFile in the upgrade result, when both folders exist and a section is used. False
  // when nothing was saved.
  bool Publish();

 private:
  struct TSection {
    bool HasLines = false;
    bool Used = false;
    std::vector<std::string> Lines;
  };
  std::vector<std::string> FWriter;
  std::array<TSection, kSectionCount> FSections;
  std::unique_ptr<TMXTNotCorrectFactualEntList> FFactual;
};

}  // namespace mxt
