#pragma once

// Small rules shared by the result grids, the reports and the comparison: which report
// quantities belong to which element types and are shown, how quantities, percentages,
// work-item codes and export file names are written, and how remarks accumulate.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compare/compare_records.h"

namespace zeb {
class IZEBModel;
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

// ---- files ----

// folder + name + "-" + n + extension for the first n = 1, 2, ... that does not exist.
std::string UniqueFileName(const std::string& path);
// The comparison file's name without folder and extension.
std::string GetFileNameOnly(const std::string& compareFileName);
// "<file>_<table text>[_<kind text>]" of an exported difference table; workMode is the
// compare data pool's.
std::string GetExportFileName(bool isBill, bool isTotal, std::uint8_t workMode,
                              const std::string& compareFileName);

}  // namespace vpq::VPQCommon
