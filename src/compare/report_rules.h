#pragma once

// Small rules shared by the result grids, the reports and the comparison: which report
// quantities belong to which element types and are shown, how quantities, percentages,
// work-item codes and export file names are written, and how remarks accumulate.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compare/compare_records.h"

namespace zeb {
class IZEBModel;
class IZEBRecord;
class IZEBRecordList;
class IZEBTable;
}  // namespace zeb

namespace vpq {
class TVPQProject;
}

namespace vpq::VPQCommon {

// ---- report quantities ----

// Whether the element type belongs to the first report group whose ids hold reportId.
bool QtyAppliesToEntType(std::int32_t entTypeId, std::int32_t reportId);
// Quantities a report leaves out for bay windows, dormers and beams (texts without case).
bool IsExcludedReportQty(std::string_view entTypeName, std::string_view qtyName,
                         std::int32_t reportId);
// 0 when the quantity is not shown, else its checked state: from the comparison model's
// display settings (VPQ.ElementTypeDict and its detail table of the display mode 0, 1 or 2),
// else from the defaults (DB.DefaultReportQtyDict of `defaults`, which may be null). For
// rooms codeText is "finish type:code".
std::uint8_t ReportQtyState(std::string_view entTypeName, std::string_view qtyName,
                            std::string_view codeText, std::int32_t displayMode,
                            std::int32_t reportId, const zeb::IZEBModel& model,
                            const zeb::IZEBModel* defaults);
std::string RoomText();
// The part of a room finish a mark character stands for; empty for any other character.
std::string FinishPartText(char mark);

// ---- numbers and texts ----

// Rounded to 4 decimals, written in the shortest general form.
std::string FormatQty(double value);
// (value - base) / base as a percentage; zero is anything within 1e-4 of 0.
std::string PercentText(double value, double base);
// The same over two texts (a text that is no number counts 0).
std::string PercentOfTexts(std::string_view valueText, std::string_view baseText);
// A text longer than 30 bytes (GBK) keeps its first 30 bytes, never half a character, and
// gets "...".
std::string ShortenText(std::string_view text);
// a "/" b, or b alone while a is empty.
std::string JoinWithSlash(std::string_view a, std::string_view b);
// The sequence text of a bill shown after its code: b when a is empty, a when b is empty,
// when both are not to be shown or when they are equal without case, else a "/" b.
std::string SequenceText(std::string_view a, std::string_view b, bool showBoth);
// The code shown for a bill row, with the sequence texts of the two sides.
std::string GetWorkItemText(const TVPQBillCompareWorkQtyRecord& row, bool showBoth);
// Whether a comma-separated id list names more than one id other than "-1".
bool HasSeveralIDs(std::string_view idList);
// Adds a remark to the row of key in table VPQ.<tableName> (appending one when the key does
// not name exactly one row); elementTypeName is written when given and the table has it.
void MergeRemark(zeb::IZEBModel& model, const std::string& tableName, const std::string& key,
                 const std::string& elementTypeName, const std::string& remark);
void AppendIntArray(std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b);

// ---- work items and elements of the takeoff projects ----

// The work-item row of an id in a takeoff model: the table of the project's work-item
// layout (0 the "...WorkQtyItem" tables, else "ElementBQWorkItem"/"ElementNormWorkItem"),
// else the NM table, by record id; nil when neither has it.
std::shared_ptr<zeb::IZEBRecord> FindWorkItemRow(const zeb::IZEBModel& model, bool isBill,
                                                 std::uint8_t layout, std::int32_t id);
// The norm work item of a drawn-element norm row in its side's takeoff model.
std::shared_ptr<zeb::IZEBRecord> FindNormWorkItem(const TVPQEDOCompareWorkQtyRecord& row,
                                                  TVPQProject& project);
// The code of the row's work item, else the row's own code.
std::string NormCodeText(const TVPQEDOCompareWorkQtyRecord& row, TVPQProject& project);
// baseText, with "[floor]" of the element's own floor when the floor pair of floorKey holds
// more than two floors (not for openings and their kin, types 4 to 9 and 24).
std::string GetElementCaption(TVPQProject& project, const std::string& floorKey,
                              const std::string& elementIdText, bool isAudit,
                              const std::string& baseText);
// Adds the rows of table whose ElementID is in the comma-separated idList and that list
// does not hold yet; nothing for "-1".
void SelectElementsByIDs(zeb::IZEBRecordList& list, const zeb::IZEBTable& table,
                         std::string_view idList);

// The snap points a settings record switches on, as bits.
struct TVPQSnapSettings {
  bool MidPt = false, CenterPt = false, VerticalPt = false, FaceVertexPt = false,
       LineVertexPt = false, EndPt = false, LineIntPts = false;
};
std::uint32_t GetSnapFlags(const TVPQSnapSettings& settings);

// A list of the parts of a text cut at one delimiter only.
class TStrProcess {
 public:
  TStrProcess(std::string_view text, char delimiter);
  const std::vector<std::string>& Items() const { return FItems; }

 private:
  std::vector<std::string> FItems;
};

// ---- files ----

// folder + name + "-" + n + extension for the first n = 1, 2, ... that does not exist.
std::string UniqueFileName(const std::string& path);
// The full file name (with its folder) of the audit (isAudit) or the submitted takeoff project.
std::string GetTakeoffFileName(const TVPQProject& project, bool isAudit);
// The comparison file's name without folder and extension.
std::string GetFileNameOnly(const std::string& compareFileName);
// "<file>_<table text>[_<kind text>]" of an exported difference table; workMode is the
// compare data pool's.
std::string GetExportFileName(bool isBill, bool isTotal, std::uint8_t workMode,
                              const std::string& compareFileName);

}  // namespace vpq::VPQCommon
