/*
 * Keeps the selection areas, chosen floors and mode flags of both sides in the first row of one
 * table, and converts areas between stored text and points. Reads go through AreaRow and tolerate
 * a missing row; writes go through AreaRowForWrite, which creates it, and finish with AreaCommit.
 * Text is built up by AppendPointText within an area and AppendAreaText between areas, and taken
 * apart by SplitAreas and then ParsePoints. IsSelectChange and IsNewProject are shared by both
 * sides and are also read and lowered by the run's preparation.
 */
#include "compare/select_area_store.h"

#include <memory>

#include "base/format.h"
#include "base/str_utils.h"
#include "compare/report_rules.h"
#include "compare/vpq_project.h"
#include "compare/vpq_project_intf.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"

namespace vpq::VPQRecordSelectArea {

namespace {

// Null when the implementation, the model or the table is absent, so callers need a single test.
std::shared_ptr<zeb::IZEBTable> AreaTable(IVPQProject& project) {
  TVPQProject* impl = project.GetImplementation();
  if (!impl) return nullptr;
  auto model = impl->GetModel();
  return model ? model->FindTable("VPQ", "SelectSimilarArea") : nullptr;
}

// Never appends a row, so reading leaves the comparison unmodified.
std::shared_ptr<zeb::IZEBRecord> AreaRow(IVPQProject& project) {
  auto table = AreaTable(project);
  return table && table->Count() > 0 ? table->Item(0) : nullptr;
}

// The first row, appended with its defaults when the table is empty.
std::shared_ptr<zeb::IZEBRecord> AreaRowForWrite(IVPQProject& project) {
  auto table = AreaTable(project);
  // Raised instead of returning null, so that a setting is not lost without the user hearing of
  // it.
  if (!table)
    throw base::Exception("The comparison has no table SelectSimilarArea for its selection areas");
  if (table->Count() > 0) return table->Item(0);
  return table->Append(table->NewRecord());
}

// The area settings are no edit of the user's: they never enter the undo log, but the
// comparison must still be saved.
void AreaCommit(IVPQProject& project) {
  // Has to come after the last field is set, so that the pending command it takes covers the whole
  // write.
  TVPQProject* impl = project.GetImplementation();
  if (!impl) return;
  if (auto model = impl->GetModel()) model->TakePendingCommand();
  impl->MarkModified(true);
}

const char* AreaPolyField(bool side) {
  return side ? "PolyPointsA" : "PolyPointsB";
}
const char* AreaRectField(bool side) {
  return side ? "RectPointsA" : "RectPointsB";
}
const char* AreaIsPolyField(bool side) {
  return side ? "IsPolyA" : "IsPolyB";
}
const char* AreaFloorField(bool side) {
  return side ? "SelFloorIDA" : "SelFloorIDB";
}

// A null field and an emptied one look the same to callers.
std::string AreaFieldText(const zeb::IZEBRecord& row, const char* field) {
  return row.IsNull(field) ? std::string() : row.GetAsString(field);
}

// Strips spaces only, not tabs; the result points into the caller's text and must not outlive it.
std::string_view AreaTrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

double AreaCoordinate(std::string_view text) {
  return base::StrToFloat(AreaTrimBlanks(text));
}

}  // namespace

// The two kinds have separate fields and the flag picks one. Saving a polygon after a rectangle
// keeps the rectangle's text, but LoadArea then returns polygons only.
void SaveArea(IVPQProject& project, bool side, bool isPoly, const std::string& text) {
  auto row = AreaRowForWrite(project);
  row->SetAsBoolean(AreaIsPolyField(side), isPoly);
  const char* field = isPoly ? AreaPolyField(side) : AreaRectField(side);
  std::string value = AreaFieldText(*row, field);
  AppendAreaText(value, text);
  row->SetAsString(field, value);
  AreaCommit(project);
}

void ClearArea(IVPQProject& project, bool side) {
  auto row = AreaRow(project);
  if (!row) return;
  row->SetAsBoolean("IsSelectChange", false);
  row->SetAsString(AreaRectField(side), "");
  row->SetAsString(AreaPolyField(side), "");
  // A cleared side therefore loads as the rectangle kind, with no areas.
  row->SetAsBoolean(AreaIsPolyField(side), false);
  AreaCommit(project);
}

std::vector<std::string> LoadArea(IVPQProject& project, bool side, bool& isPoly) {
  std::vector<std::string> areas;
  auto row = AreaRow(project);
  if (!row) return areas;
  isPoly = row->GetAsBoolean(AreaIsPolyField(side));
  // Only the field of the stored kind is read; text in the other one is ignored.
  SplitAreas(AreaFieldText(*row, isPoly ? AreaPolyField(side) : AreaRectField(side)), areas);
  return areas;
}

TPointArray ParsePoints(std::string_view text) {
  TPointArray points;
  if (text.empty()) return points;
  const VPQCommon::TStrProcess items(text, ';');
  for (const std::string& item : items.Items()) {
    // Lets a closing or doubled ";" pass without yielding a point.
    if (AreaTrimBlanks(item).empty()) continue;
    const std::vector<std::string> parts = VPQCommon::TStrProcess(item, ',').Items();
    geom::THVNVector2d p;
    // The number of parts tells the two notations apart: "1250.00,-340.50" gives two,
    // "1250,00,-340,50" gives four, rejoined as 1250.00 and -340.50. Joining the texts rather than
    // adding numbers keeps the sign of "-0,50", whose whole part alone would be zero. Three parts
    // could be split in two ways, so they are refused.
    if (parts.size() == 2) {
      p = {AreaCoordinate(parts[0]), AreaCoordinate(parts[1])};
    } else if (parts.size() == 4) {
      // Written where the decimal separator is a comma.
      p = {AreaCoordinate(parts[0] + "." + parts[1]), AreaCoordinate(parts[2] + "." + parts[3])};
    } else {
      throw base::EConvertError(base::Format("'%s' is not a valid point", {item}));
    }
    points.push_back(p);
  }
  return points;
}

void SplitAreas(const std::string& text, std::vector<std::string>& areas) {
  if (text.empty()) return;
  // Area texts hold neither blanks nor quotes, so cutting at the delimiter alone suffices.
  const VPQCommon::TStrProcess items(text, '@');
  // Appends to what the caller's list already holds; empty pieces, as in "a@@b", are dropped.
  for (const std::string& item : items.Items())
    if (!item.empty()) areas.push_back(item);
}

void AppendAreaText(std::string& field, const std::string& text) {
  // Adding "b" to "a" gives "a@b". An empty text added to "a" gives "a@", which SplitAreas reads
  // back as the one area.
  field = field.empty() ? text : base::Format("%s@%s", {field, text});
}

void AppendPointText(const geom::THVNVector2d& point, std::string& text) {
  // base::Format writes a decimal point whatever the locale.
  text = text.empty() ? base::Format("%f,%f", {point.X, point.Y})
                      : base::Format("%s;%f,%f", {text, point.X, point.Y});
}

// The comparison with the stored floor must come before the new one is written. Storing the same
// floor again leaves IsSelectChange as it was, so a change noted earlier is not lost.
void SetSelFloorID(bool side, IVPQProject& project, int floorID) {
  auto row = AreaRowForWrite(project);
  const char* field = AreaFloorField(side);
  if (row->IsNull(field) || row->GetAsInteger(field) != floorID)
    row->SetAsBoolean("IsSelectChange", true);
  row->SetAsInteger(field, floorID);
  AreaCommit(project);
}

// A missing table, a missing row and a null field all give -1.
int GetSelFloorID(bool side, IVPQProject& project) {
  auto row = AreaRow(project);
  if (!row || row->IsNull(AreaFloorField(side))) return -1;
  return row->GetAsInteger(AreaFloorField(side));
}

void SetCurSelectedArea(IVPQProject& project, bool checked, bool changed) {
  auto table = AreaTable(project);
  if (table && table->Count() > 0) {
    auto row = table->Item(0);
    // Worked out before the stored mode is overwritten below. With the mode stored as on, checked
    // true and changed false give false; checked false gives true.
    row->SetAsBoolean("IsSelectChange",
                      checked != row->GetAsBoolean("IsCurSelectedArea") || changed);
    row->SetAsBoolean("IsCurSelectedArea", checked);
  } else {
    // A fresh row has no earlier mode, so the mode counts as having been off: switching it on is a
    // change, leaving it off is not.
    auto row = AreaRowForWrite(project);
    row->SetAsBoolean("IsSelectChange", checked || changed);
    row->SetAsBoolean("IsCurSelectedArea", checked);
  }
  AreaCommit(project);
}

bool GetSelectChanged(IVPQProject& project) {
  // Makes the same test as the run's preparation, which lowers both flags; after that, a new
  // change is reported until the next run.
  auto row = AreaRow(project);
  return row && row->GetAsBoolean("IsSelectChange") && !row->GetAsBoolean("IsNewProject");
}

}  // namespace vpq::VPQRecordSelectArea
