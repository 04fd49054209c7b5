/*
 * Opens the dialog that fits a section and turns its answer into text. The parametric path parses
 * the section text, may take the polygon id from the element's record instead, picks a dialog by
 * element type and collects "name;value" lines. The polygon path parses the text into polygon
 * data, has it edited and writes it back. Both reach the dialogs through one replaceable shared
 * object, which cancels everything until a real one is installed.
 */
#include "ui/results/section_operators.h"

#include <algorithm>
#include <iterator>

#include "base/format.h"
#include "engine/record.h"
#include "model/core/common_utils.h"

namespace vpq {

namespace {

// Until the polygon library's dialogs are installed every dialog is cancelled.
class TCancelledDialogs : public IVPQPolygonDialogs {
 public:
  int Select(int, std::int32_t&, std::string&, std::vector<double>&) override { return 0; }
  int Edit(int, std::int32_t, std::string&, std::string&) override { return 0; }
  int SelectGeneral(int, std::int32_t&, std::string&) override { return 0; }
  int EditPolygon(mxt::TMXTPolyData&, bool& cancelled) override {
    // The flag is needed besides the 0 answer, because the polygon editor's caller takes 0 without
    // it as success.
    cancelled = true;
    return 0;
  }
};

std::shared_ptr<IVPQPolygonDialogs>& Installed() {
  // Created on first use, so a dialog can be asked for before anything was installed.
  static std::shared_ptr<IVPQPolygonDialogs> dialogs = std::make_shared<TCancelledDialogs>();
  return dialogs;
}

std::string Line(const char* name, double value) {
  return base::Format("%s;%f", {std::string(name), value});
}

}  // namespace

IVPQPolygonDialogs& PolygonDialogs() {
  return *Installed();
}

void SetPolygonDialogs(std::shared_ptr<IVPQPolygonDialogs> dialogs) {
  // Null puts the cancelling dialogs back, so the pointer is never empty when PolygonDialogs
  // dereferences it. A reference obtained earlier may end with the replaced object.
  Installed() = dialogs ? std::move(dialogs) : std::make_shared<TCancelledDialogs>();
}

namespace VPQSectionOperators {

std::int32_t ColumnBasePolygon(std::int32_t type) {
  return mxt::MXTCommonUtils::ColumnBaseTypeOfIndex(type);
}
std::int32_t ColumnCapPolygon(std::int32_t type) {
  return mxt::MXTCommonUtils::ColumnCapTypeOfIndex(type);
}
std::int32_t ColumnBaseIndex(std::int32_t polygonID) {
  return mxt::MXTCommonUtils::IndexOfColumnBaseType(polygonID);
}
std::int32_t ColumnCapIndex(std::int32_t polygonID) {
  return mxt::MXTCommonUtils::IndexOfColumnCapType(polygonID);
}

int Category(std::int32_t type) {
  return mxt::MXTCommonUtils::GetParamPolyKind(type);
}

}  // namespace VPQSectionOperators

bool TVPQSelParamPolyOperator::Execute(const std::string& sectionInfo, std::int32_t type,
                                       std::vector<std::string>& results,
                                       const zeb::IZEBRecord* geoRecord) {
  using namespace VPQSectionOperators;
  const mxt::TMXTSectionInfo parsed = mxt::MXTCommonUtils::ParseSectionInfo(sectionInfo);
  std::int32_t polygonID = parsed.Id;
  // Elements keep "polygon+id+parameters+insertion point": the parameters are the third part.
  // A text whose third part holds no "name=value" may keep them in the fourth; a text without
  // any opens on the polygon's defaults.
  const auto hasParams = [](const std::string& part) {
    return part.find('=') != std::string::npos;
  };
  std::string params =
      hasParams(parsed.Part3) ? parsed.Part3 : (hasParams(parsed.Part4) ? parsed.Part4 : "");
  std::vector<double> values;
  std::string output;
  IVPQPolygonDialogs& dialogs = PolygonDialogs();
  std::vector<std::string> lines;
  // When the record has the field, its type index is converted to a library polygon id and
  // replaces the id parsed from the text. Without a record or field the parsed id stays.
  const auto geoInt = [geoRecord](const char* name, std::int32_t& into,
                                  std::int32_t (*toID)(std::int32_t)) {
    if (geoRecord == nullptr) return;
    if (auto field = geoRecord->Field(name)) into = toID(field->GetAsInteger());
  };
  switch (type) {
    case 28:
      geoInt("ColumnBaseType", polygonID, &ColumnBasePolygon);
      // The dialog may change the polygon id, so it is converted back to a type index for the
      // result line.
      if (dialogs.Select(13, polygonID, params, values) == 1)
        lines.push_back(
            base::Format("%s;%d", {std::string("ColumnBaseType"), ColumnBaseIndex(polygonID)}));
      break;
    case 27:
      geoInt("ColumnCapType", polygonID, &ColumnCapPolygon);
      if (dialogs.Select(12, polygonID, params, values) == 1)
        lines.push_back(
            base::Format("%s;%d", {std::string("ColumnCapType"), ColumnCapIndex(polygonID)}));
      break;
    case 52:
    case 82:
    case 96:
    case 53:
    case 83:
    case 97:
      // A confirmed dialog may still give no values, so the list is checked before its first entry
      // is read.
      if (dialogs.Select(Category(type), polygonID, params, values) == 1 && !values.empty())
        lines.push_back(Line("Height", values[0]));
      break;
    case 54:
    case 98:
      // The dialog gives height, volume, earth, shell, hard rock, loose rock, loose earth.
      if (dialogs.Select(4, polygonID, params, values) == 1 && values.size() >= 7) {
        lines.push_back(Line("Height", values[0]));
        const std::pair<const char*, int> volumes[] = {
            {"Volume", 1},         {"ShellVolume", 3},     {"EarthVolume", 2},
            {"HardRockVolume", 4}, {"LooseRockVolume", 5}, {"LooseEarthVolume", 6}};
        // The factor turns mm³ into m³: 2,500,000,000 becomes 2.5. The height above is passed on
        // unscaled. The indexes are needed because the output order differs from the dialog's,
        // with shell (3) written before earth (2).
        for (const auto& [name, index] : volumes) lines.push_back(Line(name, values[index] * 1e-9));
      }
      break;
    case 51:
    case 81:
      // These types are shown without a result line, so the computed values are dropped.
      dialogs.Select(2, polygonID, params, values);
      break;
    case 56:
      dialogs.Select(10, polygonID, params, values);
      break;
    case 10:
    case 11:
    case 29: {
      // Type 10 uses category 9, type 11 category 8 and type 29 category 11.
      const int category = type == 10 ? 9 : (type == 11 ? 8 : 11);
      if (dialogs.Edit(category, polygonID, params, output) != 1) {
        params.clear();
        output.clear();
      }
      break;
    }
    default:
      dialogs.SelectGeneral(Category(type), polygonID, params);
      break;
  }
  // When a dialog is cancelled or gives no values, the caller's results keep what they held
  // before.
  if (!lines.empty()) results = std::move(lines);
  return true;
}

bool TVPQPolygonEditorOperator::Edit(std::string& sectionText) {
  mxt::TMXTPolyData data;
  mxt::MXTCommonUtils::ParsePlusList(sectionText, data);
  bool cancelled = false;
  // An answer other than 1 without the cancelled flag returns true and leaves the text unchanged,
  // so true alone does not mean the text was edited.
  if (PolygonDialogs().EditPolygon(data, cancelled) != 1) return !cancelled;
  // The flag outranks an answer of 1, and the text is rewritten only after both tests pass.
  if (cancelled) return false;
  sectionText = mxt::MXTCommonUtils::PolyDataToText(data);
  return true;
}

}  // namespace vpq
