/*
 * Decides which report quantities apply to an element type, are left out or are checked, formats
 * texts and file names, and finds rows in the takeoff models. GroupOf turns a report id into a
 * group, which drives both QtyAppliesToEntType and IsExcludedReportQty; ReportQtyState asks the
 * latter before it reads any settings. The text helpers build on one another: PercentOfTexts ends
 * in PercentText and FormatQty, GetWorkItemText in SequenceText. No results are kept between
 * calls, but MergeRemark changes the model it is given.
 */
#include "compare/report_rules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

#include "base/encoding.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "base/math_utils.h"
#include "base/str_utils.h"
#include "compare/amplitude.h"
#include "compare/floor_pairs.h"
#include "compare/gbk_text.h"
#include "compare/vpq_project.h"
#include "compare/work_records.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "platform/zeb_classes.h"
#include "projects/takeoff_project.h"

namespace vpq::VPQCommon {

namespace {

// The position of a group in the table matters, because GroupOf returns it plus one and
// IsExcludedReportQty switches on that number.
struct TReportGroup {
  std::int32_t FirstId;  // four ids from here
  std::initializer_list<std::int32_t> Types;
};

// Report ids in fours, each with its element types; the first group that holds an id wins.
const std::array<TReportGroup, 6>& RuleReportGroups() {
  // Some types stand in two groups, such as 15 in the first two and 10 and 11 in the first and
  // fourth, so a type alone does not tell its group.
  static const std::array<TReportGroup, 6> groups = {{
      {8, {0,  1,  3,  10, 11, 12, 15, 17, 18, 19, 20, 21, 25, 26, 27, 28,
           47, 48, 51, 52, 53, 54, 55, 56, 62, 63, 64, 65, 69, 70, 80}},
      {12, {15, 33, 34, 35, 36, 37, 38, 39}},
      {16, {40, 41, 42, 43, 44, 45, 46}},
      {20, {4, 5, 6, 7, 8, 9, 10, 11, 13}},
      {24, {29, 30, 31, 85}},
      {28, {58, 60, 61, 67, 68}},
  }};
  return groups;
}

// 1-based group of a report id, 0 for none.
int GroupOf(std::int32_t reportId) {
  // Report id 13 lies in 12 to 15, the second entry, and gives 2; ids below 8 or above 31 give 0.
  const auto& groups = RuleReportGroups();
  for (std::size_t i = 0; i < groups.size(); ++i)
    if (reportId >= groups[i].FirstId && reportId < groups[i].FirstId + 4)
      return static_cast<int>(i) + 1;
  return 0;
}

bool AnyOf(std::string_view text, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (base::SameText(text, name)) return true;
  return false;
}

std::shared_ptr<zeb::IZEBRecord> SoleRow(const zeb::IZEBTable& table, std::string_view field,
                                         std::string_view value) {
  // Null fields are tested first, so they do not match even an empty value. No match and several
  // matches both give null, which callers treat as "not found".
  auto rows = table.Select(
      [&](zeb::IZEBRecord& row) { return !row.IsNull(field) && row.GetAsString(field) == value; });
  return rows->Count() == 1 ? rows->Item(0) : nullptr;
}

}  // namespace

bool QtyAppliesToEntType(std::int32_t entTypeId, std::int32_t reportId) {
  const int group = GroupOf(reportId);
  // The group is tested before it is used as group - 1, since 0 would index in front of the table.
  // Types outside 0 to 255 belong to no group.
  if (group == 0 || entTypeId < 0 || entTypeId > 255) return false;
  for (std::int32_t type : RuleReportGroups()[static_cast<std::size_t>(group - 1)].Types)
    if (type == entTypeId) return true;
  return false;
}

bool IsExcludedReportQty(std::string_view entTypeName, std::string_view qtyName,
                         std::int32_t reportId) {
  const bool windowLike = AnyOf(entTypeName, {"飘窗", "老虎窗"});
  const bool beam = base::SameText(entTypeName, "梁");
  const bool beamFinish = AnyOf(qtyName, {"单梁块料面积", "单梁抹灰面积"});
  // Only groups 1, 2 and 4 have exclusions. For the two window types the lists name what stays,
  // not what goes. Beams are split between two groups: group 1 leaves out the two finish
  // quantities and group 2 leaves out everything else, so with report id 9 a beam finish area is
  // excluded and with id 13 it is kept.
  switch (GroupOf(reportId)) {
    case 1:
      if (windowLike)
        return !AnyOf(qtyName,
                      {"砼体积", "模板面积", "墙体积", "板体积", "墙模板面积", "板模板面积"});
      return beam && beamFinish;
    case 2:
      return beam && !beamFinish;
    case 4:
      return windowLike && !AnyOf(qtyName, {"数量", "洞口面积"});
    default:
      return false;
  }
}

std::uint8_t ReportQtyState(std::string_view entTypeName, std::string_view qtyName,
                            std::string_view codeText, std::int32_t displayMode,
                            std::int32_t reportId, const zeb::IZEBModel& model,
                            const zeb::IZEBModel* defaults) {
  std::string typeName(entTypeName), code(codeText);
  // For a room the part before the first colon takes the place of the type in all later steps,
  // including the exclusion test. Without a colon the whole text becomes the type and the code is
  // empty.
  if (entTypeName == "房间") {
    const std::size_t colon = codeText.find(':');
    typeName = std::string(codeText.substr(0, colon));
    code =
        colon == std::string_view::npos ? std::string() : std::string(codeText.substr(colon + 1));
  }
  // The exclusion comes before the settings, so a checked flag in the model cannot bring an
  // excluded quantity back.
  if (IsExcludedReportQty(typeName, qtyName, reportId)) return 0;

  static constexpr const char* kFlagFields[] = {"Visible", "Checked", "VisibleFlag"};
  static constexpr const char* kDetailTables[] = {"SumQty", "Qty", "ReportQty"};
  // The mode indexes both arrays, so other values skip the model settings and go straight to the
  // defaults.
  if (displayMode >= 0 && displayMode <= 2) {
    if (auto dict = model.FindTable("VPQ", "ElementTypeDict")) {
      if (auto row = SoleRow(*dict, "Description", typeName)) {
        const char* flag = kFlagFields[displayMode];
        // Only a flag that is present and false hides the type; a missing field or a null value
        // counts as shown.
        if (row->HasField(flag) && !row->IsNull(flag) && !row->GetAsBoolean(flag)) return 0;
        if (model.FindTable("VPQ", kDetailTables[displayMode])) {
          auto details = row->Detail(std::string("VPQ.") + kDetailTables[displayMode]);
          // The first detail row with this description decides, even when it says unchecked.
          // Without such a row the search goes on to the defaults.
          for (int i = 0; i < details->Count(); ++i) {
            auto detail = details->Item(i);
            if (detail->GetAsString("Description") == qtyName)
              return detail->GetAsBoolean("Checked") ? 1 : 0;
          }
        }
      }
    }
  }
  if (!defaults) return 0;
  auto table = defaults->FindTable("DB", "DefaultReportQtyDict");
  if (!table) return 0;
  for (int i = 0; i < table->Count(); ++i) {
    auto row = table->Item(i);
    // The defaults are matched by type and code, whereas the model's detail rows above are matched
    // by quantity name.
    if (row->GetAsString("EntTypeDescription") == typeName && row->GetAsString("Code") == code)
      return row->GetAsBoolean("IsDefault") ? 1 : 0;
  }
  return 0;
}

std::string RoomText() {
  return "房";
}

std::string FinishPartText(char mark) {
  switch (mark) {
    case '!':
      return "地";
    case '"':
      return "棚";
    case '#':
      return "吊";
    case '$':
      return "墙";
    case '%':
      return "裙";
    case '&':
      return "踢";
    case '\'':
      return "柱";
    case '.':
      return "心";
    default:
      return {};
  }
}

std::string FormatQty(double value) {
  return base::FRoundToStr(value, 4);
}

std::string PercentText(double value, double base) {
  return FormatQty(QtyDiffAmplitude(value, base)) + "%";
}

std::string PercentOfTexts(std::string_view valueText, std::string_view baseText) {
  double value = 0, base = 0;
  // A text that fails to parse is set back to 0 explicitly, so the result does not depend on what
  // the parser left in the variable.
  if (!base::TryStrToFloat(base::Trim(valueText), value)) value = 0;
  if (!base::TryStrToFloat(base::Trim(baseText), base)) base = 0;
  return PercentText(value, base);
}

std::string ShortenText(std::string_view text) {
  constexpr std::size_t kLimit = 30;
  const std::string gbk = base::Utf8ToGbk(text);
  // The limit counts GBK bytes, not UTF-8 bytes or characters; a text of exactly 30 bytes comes
  // back unchanged.
  if (gbk.size() <= kLimit) return std::string(text);
  std::size_t end = 0;
  // Advances by whole characters. One ASCII letter followed by 15 two-byte characters has 31
  // bytes: the end moves 1, 3, ... 29, the next step would reach 31, so 29 bytes are kept. The
  // dots come on top of the limit.
  while (end < gbk.size()) {
    const std::size_t next = end + detail::GbkCharLength(gbk, end);
    if (next > kLimit) break;
    end = next;
  }
  return base::GbkToUtf8(std::string_view(gbk).substr(0, end)) + "...";
}

std::string JoinWithSlash(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  return std::string(a) + "/" + std::string(b);
}

std::string GetWorkItemText(const TVPQBillCompareWorkQtyRecord& row, bool showBoth) {
  // A merged row shows its bare code, without sequence texts.
  if (row.Merged) return row.Code;
  std::string text = row.Code;
  // For item type 2 the trade prefix is dropped and the row's DBID goes in front in brackets: DBID
  // 7 and the remainder "0101" give "[7]0101".
  if (row.BQItemType == 2) {
    std::string prefix, rest;
    TWorkCommon::SplitTradePrefix(row.Code, prefix, rest);
    text = base::Format("[%d]%s", {row.DBID, rest});
  }
  if (row.IsMeasureItem) return text;
  return text + SequenceText(row.SeqTextA, row.SeqTextB, showBoth);
}

std::string SequenceText(std::string_view a, std::string_view b, bool showBoth) {
  // "1" and "2" give "1/2" when both are to be shown and "1" otherwise; an empty first text gives
  // "2" in either case.
  if (a.empty()) return std::string(b);
  if (b.empty() || !showBoth || base::SameText(a, b)) return std::string(a);
  return std::string(a) + "/" + std::string(b);
}

bool HasSeveralIDs(std::string_view idList) {
  int count = 0;
  // "-1" parts are skipped and the loop stops at the second remaining one, so "5,-1" is false and
  // "5,-1,7" is true.
  for (const std::string& id : base::SplitString(idList, ','))
    if (id != "-1" && ++count > 1) return true;
  return false;
}

void MergeRemark(zeb::IZEBModel& model, const std::string& tableName, const std::string& key,
                 const std::string& elementTypeName, const std::string& remark) {
  if (remark.empty()) return;
  auto table = model.FindTable("VPQ", tableName);
  if (!table) return;
  // SoleRow also gives null when the key occurs more than once, and then a further row is
  // appended.
  auto row = SoleRow(*table, "RemarkKey", key);
  if (!row) {
    auto added = table->NewRecord();
    added->SetAsString("RemarkKey", key);
    added->SetAsString("RemarkValue", remark);
    if (!elementTypeName.empty() && table->HasField("ElementTypeName"))
      added->SetAsString("ElementTypeName", elementTypeName);
    table->Append(added);
    return;
  }
  const std::string value = row->IsNull("RemarkValue") ? "" : row->GetAsString("RemarkValue");
  // Containment keeps repeated merges from piling up: a remark already inside the stored text
  // changes nothing, and a stored text that lies inside the new remark is replaced by it.
  // Otherwise the new remark goes on top, so "B" merged into "A" gives "B", a line break and "A".
  if (value.find(remark) != std::string::npos && !value.empty()) return;
  if (value.empty() || remark.find(value) != std::string::npos)
    row->SetAsString("RemarkValue", remark);
  else
    row->SetAsString("RemarkValue", remark + "\r\n" + value);
}

void AppendIntArray(std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
}

std::shared_ptr<zeb::IZEBRecord> FindWorkItemRow(const zeb::IZEBModel& model, bool isBill,
                                                 std::uint8_t layout, std::int32_t id) {
  // The table for the layout is tried first and the NM table second, so an id found in both
  // resolves to the layout's row.
  const char* tables[2] = {isBill
                               ? (layout == 0 ? "ElementBQWorkQtyItem" : "ElementBQWorkItem")
                               : (layout == 0 ? "ElementNormWorkQtyItem" : "ElementNormWorkItem"),
                           isBill ? "NMElementBQWorkQtyItem" : "NMElementNormWorkQtyItem"};
  for (const char* name : tables) {
    auto table = model.FindTable("Business", name);
    if (!table) continue;
    if (auto row = table->ByID(id)) return row;
  }
  return nullptr;
}

std::shared_ptr<zeb::IZEBRecord> FindNormWorkItem(const TVPQEDOCompareWorkQtyRecord& row,
                                                  TVPQProject& project) {
  auto* side = row.FromSideA ? project.GetProjectA() : project.GetProjectB();
  if (!side) return nullptr;
  return FindWorkItemRow(*side->GetModel(), false, side->GetWorkMode(), row.WorkQtyItemID);
}

std::string NormCodeText(const TVPQEDOCompareWorkQtyRecord& row, TVPQProject& project) {
  auto item = FindNormWorkItem(row, project);
  if (!item) return row.Code;
  // The norm reader knows where each table keeps its code.
  auto* side = row.FromSideA ? project.GetProjectA() : project.GetProjectB();
  // The side needs no null test here: FindNormWorkItem returns null when it is missing, and that
  // case has already left with the row's own code.
  auto record = TNormList(side->GetModel(), side->GetWorkMode()).CreateRecord(*item);
  return record ? record->Code : std::string(row.Code);
}

std::string GetElementCaption(TVPQProject& project, const std::string& floorKey,
                              const std::string& elementIdText, bool isAudit,
                              const std::string& baseText) {
  auto* floors = project.GetFloorContainer();
  auto pair = floors ? floors->FindByCaption(floorKey) : nullptr;
  // The count runs over both sides together. One floor on each side makes 2 and the text stays as
  // it is; two on one side and one on the other make 3 and the floor is added.
  if (!pair || pair->FloorIdsA().size() + pair->FloorIdsB().size() <= 2) return baseText;
  int id = 0;
  auto* side = isAudit ? project.GetProjectA() : project.GetProjectB();
  if (!side || !base::TryStrToInt(elementIdText, id)) return baseText;
  auto elements = side->GetModel()->FindTable("Business", "Element");
  auto element = elements ? elements->ByID(id) : nullptr;
  if (!element) return baseText;
  const std::int32_t type = element->GetAsInteger("ElementTypeID");
  // These types match results::IsNamedElementType, whose rows are keyed by element name instead of
  // id.
  if ((type >= 4 && type <= 9) || type == 24) return baseText;
  auto floorTable = side->GetModel()->FindTable("Business", "Floor");
  auto floor = floorTable ? floorTable->ByID(element->GetAsInteger("FloorID")) : nullptr;
  // An element whose floor row is not found still gets the brackets, with nothing between them.
  return baseText + "[" + (floor ? floor->GetAsString("Description") : std::string()) + "]";
}

void SelectElementsByIDs(zeb::IZEBRecordList& list, const zeb::IZEBTable& table,
                         std::string_view idList) {
  if (idList == "-1") return;
  std::vector<std::int32_t> ids;
  for (const std::string& part : base::SplitString(idList, ',')) {
    int id = 0;
    // Parts that are not whole numbers are dropped without stopping the rest of the list.
    if (base::TryStrToInt(base::Trim(part), id)) ids.push_back(id);
  }
  auto rows = table.Select([&](zeb::IZEBRecord& row) {
    return !row.IsNull("ElementID") &&
           std::find(ids.begin(), ids.end(), row.GetAsInteger("ElementID")) != ids.end();
  });
  // The list may already hold rows from earlier calls, so each row is added only when it is not in
  // it yet.
  for (const auto& row : rows->ToArray())
    if (list.IndexOf(*row) < 0) list.Add(row);
}

std::uint32_t GetSnapFlags(const TVPQSnapSettings& settings) {
  // The values are separate bits, so MidPt with EndPt gives 1 + 32 = 33. Bit 64 is not set by any
  // setting.
  return (settings.MidPt ? 1u : 0u) | (settings.CenterPt ? 2u : 0u) |
         (settings.VerticalPt ? 4u : 0u) | (settings.FaceVertexPt ? 8u : 0u) |
         (settings.LineVertexPt ? 16u : 0u) | (settings.EndPt ? 32u : 0u) |
         (settings.LineIntPts ? 128u : 0u);
}

TStrProcess::TStrProcess(std::string_view text, char delimiter) {
  zeb::TZEBDelimiterStrings list(delimiter, false, false, zeb::TZEBDelimitMode::Strict);
  list.SetText(text);
  FItems = list.Items();
}

std::string GetTakeoffFileName(const TVPQProject& project, bool isAudit) {
  // With its folder: locating opens the project through the desktop by this name.
  return isAudit ? project.PathA() : project.PathB();
}

std::string UniqueFileName(const std::string& path) {
  const std::string folder = base::ExtractFilePath(path);
  const std::string name = base::ExtractFileNameOnly(path);
  const std::string ext = base::ExtractFileExt(path);
  // Counting starts at 1, so the given path itself is not a candidate. A folder of the same name
  // also counts as taken: with "a-1.x" present the result for "a.x" is "a-2.x".
  for (int n = 1;; ++n) {
    std::string candidate = folder + name + "-" + std::to_string(n) + ext;
    if (!base::FileExists(candidate) && !base::DirectoryExists(candidate)) return candidate;
  }
}

std::string GetFileNameOnly(const std::string& compareFileName) {
  return base::ExtractFileNameOnly(compareFileName);
}

std::string GetExportFileName(bool isBill, bool isTotal, std::uint8_t workMode,
                              const std::string& compareFileName) {
  // The kind is appended only in work mode 2. For a file named "job", a bill total gives
  // "job_总量差异表_清单工程量" in that mode and "job_总量差异表" in the others.
  const std::string kind = workMode == 2 ? (isBill ? "清单工程量" : "定额工程量") : "";
  const std::string table = isTotal ? "总量差异表" : "分量差异表";
  const std::string name = GetFileNameOnly(compareFileName);
  return kind.empty() ? base::Format("%s_%s", {name, table})
                      : base::Format("%s_%s_%s", {name, table, kind});
}

}  // namespace vpq::VPQCommon
