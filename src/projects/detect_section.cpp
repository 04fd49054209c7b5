/*
 * Diagnoses a takeoff project that fails to open or loads with bad data, and carries out the
 * repairs. The container check goes step by step through signature, unpacking, model load, schema
 * relaxing and references; the first failing step sets a state and a code, which choose the
 * message or question the user sees. Two further checks work on a model already in memory, one for
 * repeated ElementIDs and one for drawn elements that failed to load. Both keep their findings in
 * a vector that Repair acts on and GetReport prints, so Detect has to run before Repair.
 * InstallDetectHooks ties the container and duplicate checks to the project's open, where
 * duplicates are reported but not repaired.
 */
#include "projects/detect_section.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "base/date_time.h"
#include "base/dialogs.h"
#include "base/exception.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "base/math_utils.h"
#include "base/str_utils.h"
#include "base/variant.h"
#include "base/zip_file.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "geom/polygon.h"
#include "model/core/edo_dao.h"
#include "model/core/element_draw_obj.h"
#include "model/core/shape_intf.h"
#include "model/elements/composite_elements.h"
#include "model/elements/custom_model_element.h"
#include "platform/engine_loader.h"
#include "projects/takeoff_project.h"

namespace mxt {

namespace fs = std::filesystem;

namespace {

constexpr char kRecoveryAdvice[] =
    "请上网搜索下载Easyrecovery工具，\r\n选择\"文件修复\\ZIP修复\"进行修复，如不能修复请找备份文件"
    "。";

std::string MakePrivateScratchFolder() {
  std::error_code ec;
  // mkdtemp replaces the X's in place, so the pattern must be a writable string; afterwards it
  // holds the real folder name.
  std::string pattern = (fs::temp_directory_path(ec) / "mxtdetect.XXXXXX").string();
  // mkdtemp makes the folder with mode 0700.
  if (!mkdtemp(pattern.data()))
    throw base::Exception(base::Format("无法创建临时文件夹[%s]", {pattern}));
  // The trailing slash matters: the constructor appends the model's file name directly to this
  // string.
  return pattern + "/";
}

// The bracketed values of an engine message, in order.
std::vector<std::string> BracketedValues(const std::string& text) {
  std::vector<std::string> values;
  // Cuts at each ']' and then takes what follows the '[' in each part. "a[T]b[F]c[12]d" splits
  // into "a[T", "b[F", "c[12" and "d", which gives T, F and 12; the last part is left out because
  // no ']' closes it.
  const auto parts = base::SplitString(text, ']');
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const auto pieces = base::SplitString(parts[i], '[');
    if (pieces.size() > 1) values.push_back(pieces[1]);
  }
  return values;
}

// A file that begins like an archive counts as one: one cut short (its directory lost) is a
// damaged archive, not some other kind of file.
bool StartsAsZip(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  char head[4] = {};
  // A file that cannot be opened or has fewer than four bytes fails this read and counts as no
  // archive.
  if (!in.read(head, 4)) return false;
  // PK 3 4 starts an archive's first entry; PK 5 6 is the end record, which comes first when the
  // archive has no entries.
  return head[0] == 'P' && head[1] == 'K' &&
         ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6));
}

// The engine reports a broken reference only through its message text, so both fragments must be
// found. If the engine's wording changes, this test has to change with it.
bool IsBrokenReference(const std::string& message) {
  return message.find("表外键字段") != std::string::npos &&
         message.find("在其主表中不存在") != std::string::npos;
}

// A missing field and a null one both read as "", so a lookup on an incomplete row does not stop a
// check.
std::string Text(const zeb::IZEBRecord& row, std::string_view field) {
  return row.HasField(field) && !row.IsNull(field) ? row.GetAsString(field) : std::string();
}

// A missing or null number reads as -1, which the checks below treat as "no id". A stored -1
// cannot be told from an absent value.
std::int32_t Int(const zeb::IZEBRecord& row, std::string_view field) {
  return row.HasField(field) && !row.IsNull(field) ? row.GetAsInteger(field) : -1;
}

}  // namespace

std::string DetectProblemText(int code) {
  switch (code) {
    case 1:
      return kDetectCode1Problem;
    case 2:
      return kDetectCode2Problem;
    case 3:
      return kDetectCode3Problem;
    case 4:
      return kDetectCode4Problem;
    case 5:
      return kDetectCode5Problem;
    default:
      return {};
  }
}

std::string DetectAdviceText(int code) {
  switch (code) {
    // This text starts with its own line break, which is why Resolve appends it to the problem
    // without the ", " used for the other codes.
    case 1:
      return "\r\n    1. 这个不是MXT2008工程，请确认是否将其它类型的文件后缀修改为了.MXT9\r\n    "
             "2. "
             "数据文件丢失，请找备份文件";
    case 2:
    case 3:
      return kRecoveryAdvice;
    case 4:
      return "请反馈给Tavelorix分公司，查明具体原因";
    case 5:
      return "修复请点\"是\"，不修复请点\"否\"";
    default:
      return {};
  }
}

std::string GetHelpFolder() {
  // lexically_normal folds the ".." by text alone, without touching the disk: a program in
  // /opt/app/bin/ gives /opt/app/Help/.
  return (fs::path(base::IncludeTrailingPathDelimiter(base::GetExePath())) / "../Help/")
      .lexically_normal()
      .string();
}

namespace {
TDetectMessageShower& DetectMessageShower() {
  // Being local to the function, the shower is built on first use, so it can be installed from any
  // start-up code whatever the order of static initialisation.
  static TDetectMessageShower shower;
  return shower;
}
}  // namespace

void SetDetectMessageShower(TDetectMessageShower shower) {
  DetectMessageShower() = std::move(shower);
}

int ShowDetectMessage(const std::string& text) {
  if (const auto& shower = DetectMessageShower()) return shower(text);
  base::MessageBox(text, "提示", base::kMbOk);
  return base::kMrOk;
}

bool OpenDetectHelp(const std::function<void(const std::string& file)>& opener,
                    const std::string& folder) {
  const std::string file = base::IncludeTrailingPathDelimiter(folder) + kDetectHelpPage;
  std::error_code ec;
  // The error code form does not throw: a folder that cannot be read is told to the user as a
  // missing page. An opener is needed once the page exists, since calling an empty std::function
  // throws.
  if (!fs::is_regular_file(file, ec)) {
    base::ShowPrompt(kMsgHelpFileNotFound, {file});
    return false;
  }
  opener(file);
  return true;
}

// ---- Before the open ----

TDetectBeforeOpen::TDetectBeforeOpen(std::string projectFileName)
    : FProjectFileName(std::move(projectFileName)),
      FScratchFolder(MakePrivateScratchFolder()),
      FScratchModelFile(FScratchFolder + "ProjData.ZEB") {}

TDetectBeforeOpen::~TDetectBeforeOpen() {
  // The model came from a file in the scratch folder, so the section lets go of it before the
  // folder is removed. The error code overload keeps a failed removal from throwing out of the
  // destructor.
  FModel.reset();
  std::error_code ec;
  fs::remove_all(FScratchFolder, ec);
}

bool TDetectBeforeOpen::Detect() {
  FState = 0;
  FCode = -1;
  // Returns nothing, so "return fail(...)" records the outcome and leaves the enclosing lambda in
  // one statement.
  auto fail = [this](std::uint8_t state, std::int32_t code) {
    FState = state;
    FCode = code;
  };
  // The steps run in a lambda called on the spot, so a failing step skips the later ones but still
  // reaches Resolve below. With nothing found the code stays -1 and Resolve returns at once.
  [&] {
    if (!StartsAsZip(FProjectFileName)) return fail(4, 1);
    try {
      base::TZipFile zip;
      zip.Open(FProjectFileName);
      zip.ExtractAll(FScratchFolder);
    } catch (const std::exception&) {
      return fail(6, 2);
    }
    std::error_code ec;
    // The archive unpacked but holds no regular file ProjData.ZEB. The code is 1, as for a file
    // that is no archive, while state 7 tells the two cases apart.
    if (!fs::is_regular_file(FScratchModelFile, ec)) return fail(7, 1);
    auto engine = zeb::ZEBEngineUtils::GetEngine("");
    try {
      FModel = engine->CreateModel(false);
      engine->GetLoader()->Load(FScratchModelFile, *FModel);
    } catch (const std::exception&) {
      // A load that raised is still accepted when the model got as far as having its Business
      // database; the later steps then judge what was loaded. Without a model or that database
      // there is nothing to check.
      if (!FModel || !FModel->DatabaseByName("Business")) return fail(7, 3);
    }
    try {
      // The open relaxes the same constraints before its own check.
      MXT2008Project::RelaxSchema(*FModel);
    } catch (const std::exception&) {
      return fail(8, 4);
    }
    // The result can be ignored here: a broken reference has already been recorded in the state,
    // the code and the kept text.
    CheckReferences();
  }();
  Resolve();
  return true;
}

bool TDetectBeforeOpen::CheckReferences() {
  try {
    // Moving to Ready makes the engine validate the model, and a fault arrives as an exception.
    FModel->SetState(zeb::TZEBState::Ready);
    return true;
  } catch (const std::exception& e) {
    if (!IsBrokenReference(e.what())) return true;  // other faults are not this check's
    // Goes back to the loading state so that AskAndRemoveReference can edit rows that break the
    // rules. A failure here is swallowed because the broken reference itself still has to be
    // reported; e below remains the first exception.
    try {
      FModel->SetState(zeb::TZEBState::Load);
    } catch (const std::exception&) {
    }
    FBrokenReference = e.what();
    FState = 9;
    FCode = 5;
    return false;
  }
}

bool TDetectBeforeOpen::AskAndRemoveReference() {
  const std::string question = FBrokenReference + ", " + DetectAdviceText(5);
  if (base::ConfirmDlg(question, 0, base::kDlgYesNo) != base::kMrYes) return false;
  // The values are used by position: table name, field name, then the value without a master row.
  // With any other count the message is not understood and no row is touched.
  const auto values = BracketedValues(FBrokenReference);
  // Our engine's message names the master table as a fourth value.
  if (values.size() != 3 && values.size() != 4) return false;
  auto table = FModel->FindTable("Business", values[0]);
  // Answering false ends the loop in Resolve, which leaves the reference reported but not
  // repaired.
  if (!table || !table->Schema()->Fields().Find(values[1])) return false;
  std::int32_t id = 0;
  try {
    id = base::StrToInt(values[2]);
  } catch (const std::exception&) {
    return true;  // no row can hold a value that is not a number
  }
  // Runs from the end because a delete may move the rows behind it; the indexes still to be
  // visited stay valid.
  for (int i = table->Count() - 1; i >= 0; --i) {
    auto row = table->Item(i);
    // Null is tested first so that neither getter runs on an empty field. The text and the number
    // must both match before a row is deleted.
    if (row->IsNull(values[1]) || row->GetAsString(values[1]) != values[2] ||
        row->GetAsInteger(values[1]) != id)
      continue;
    try {
      table->Delete(*row);
    } catch (const std::exception&) {
      // When the row cannot be deleted, clearing the field also ends the broken reference and
      // keeps the row. This is done only in the loading state.
      if (table->State() == zeb::TZEBState::Load) row->SetNull(values[1]);
    }
  }
  return true;
}

// Validation stops at one broken reference at a time, so the question is repeated for each. With
// two of them, the user agrees, the rows go, the next check finds the second and asks again; the
// model is saved only once a check passes. Refusing the second question saves nothing, although
// the first rows are already gone from the model in memory.
void TDetectBeforeOpen::Resolve() {
  if (FCode == -1) return;
  if (FState == 9 && !FBrokenReference.empty()) {
    while (!FBrokenReference.empty() && AskAndRemoveReference()) {
      // Cleared before the new check, which writes the text only when it finds another broken
      // reference.
      FBrokenReference.clear();
      if (CheckReferences()) {
        FRepaired = true;
        // The state stays 9 after a repair, so a caller must ask GetRepaired to tell a repaired
        // project from a refused one.
        FState = 9;
        zeb::ZEBEngineUtils::GetEngine("")->GetSaver()->Save(FScratchModelFile, *FModel);
        return;
      }
    }
    return;
  }
  const std::string problem = DetectProblemText(FCode);
  switch (FCode) {
    case 1:
      base::MessageBox(problem + DetectAdviceText(1), "提示", base::kMbOk);
      break;
    case 2:
    case 3:
      // Damaged archives and models go through the installable box, the one that can offer the
      // help page; the other codes use a plain message box.
      ShowDetectMessage(problem + ", " + DetectAdviceText(FCode));
      break;
    default:
      base::MessageBox(problem + ", " + DetectAdviceText(FCode), "提示", base::kMbOk);
      break;
  }
}

// ---- After the open ----

TDetectAfterOpen::TDetectAfterOpen(std::shared_ptr<zeb::IZEBModel> model, std::string scope,
                                   std::string callerText, std::string secondLine)
    : FModel(std::move(model)),
      FScope(std::move(scope)),
      FCallerText(std::move(callerText)),
      FSecondLine(std::move(secondLine)) {
  // Rows that break the model's rules are read as they stand while the check runs; Repair
  // validates again.
  if (FModel && FModel->State() != zeb::TZEBState::Load) FModel->SetState(zeb::TZEBState::Load);
}

bool TDetectAfterOpen::Detect() {
  FFindings.clear();
  auto elements = FModel->FindTable("Business", "Element");
  if (!elements) return true;
  std::vector<std::shared_ptr<zeb::IZEBRecord>> rows;
  int regions = 0;
  // Copies the row handles so they can be sorted without changing the table, and counts the rows
  // of type 78 for ManyRegions, which is set from two on.
  for (int i = 0; i < elements->Count(); ++i) {
    rows.push_back(elements->Item(i));
    if (Int(*rows.back(), "ElementTypeID") == 78) ++regions;
  }
  // Sorting by id puts equal ids side by side, so comparing neighbours is enough. The stable sort
  // keeps rows with the same id in table order.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return Int(*a, "ElementID") < Int(*b, "ElementID");
  });
  // The size is cast before the subtraction, so an empty or one-row table gives a negative start
  // and no pass. A group of n equal ids yields n - 1 findings: 5, 7, 5, 5 sorts to 5, 5, 5, 7 and
  // gives two.
  for (int i = static_cast<int>(rows.size()) - 2; i >= 0; --i) {
    const auto& row = *rows[static_cast<std::size_t>(i)];
    if (Int(row, "ElementID") != Int(*rows[static_cast<std::size_t>(i) + 1], "ElementID")) continue;
    FState = 3;
    TSameEntDetectInfo info;
    info.Kind = FState;
    // This is the position in the sorted list, not in the table. Repair therefore searches by
    // ElementID and does not use it.
    info.RecordIndex = i;
    // The names serve the report. When a lookup raises, the finding keeps what was read so far and
    // the error is added to its message.
    try {
      info.ElementID = Int(row, "ElementID");
      info.FloorID = Int(row, "FloorID");
      info.ElementTypeID = Int(row, "ElementTypeID");
      info.ElementName = Text(row, "Description");
      info.ManyRegions = regions > 1;
      if (auto floors = FModel->FindTable("Business", "Floor"))
        if (auto floor = floors->Locate("FloorID", base::Variant(info.FloorID))) {
          info.FloorName = Text(*floor, "Description");
          info.RegionID = Int(*floor, "RegionID");
        }
      // The region comes from the floor row and is itself a row of Element, so the floor has to be
      // looked up first.
      if (auto region = elements->Locate("ElementID", base::Variant(info.RegionID)))
        info.RegionName = Text(*region, "Description");
      if (auto types = FModel->FindTable("Business", "ElementTypeDict"))
        if (auto type = types->Locate("ElementTypeID", base::Variant(info.ElementTypeID))) {
          info.TypeCode = Text(*type, "Code");
          info.TypeName = Text(*type, "Description");
        }
    } catch (const std::exception& e) {
      info.Message += std::string("(") + e.what() + ")";
    }
    // Rows without an ElementID all read as -1 and so look like duplicates of each other; they are
    // not findings.
    if (info.ElementID != -1) FFindings.push_back(std::move(info));
  }
  return true;
}

bool TDetectAfterOpen::Repair() {
  if (FState != 3) return false;
  auto elements = FModel->FindTable("Business", "Element");
  bool repaired = false;
  for (auto& info : FFindings) {
    std::shared_ptr<zeb::IZEBRecord> row;
    // Searched again for each finding because deletes change the indexes. Taking the last match
    // each time means that two findings for id 5 among three such rows delete the last two and
    // leave the first.
    for (int i = elements->Count() - 1; i >= 0 && !row; --i)
      if (Int(*elements->Item(i), "ElementID") == info.ElementID) row = elements->Item(i);
    if (!row || row->IsDeleted()) break;
    // The type's code names its side tables: code "X" leads to X_GEO and X_MXT. At most one row
    // with the id goes from each table per finding, as one Element row does.
    if (!info.TypeCode.empty())
      for (const char* suffix : {"_GEO", "_MXT"})
        if (auto table = FModel->FindTable("Business", info.TypeCode + suffix))
          for (int i = table->Count() - 1; i >= 0; --i)
            if (Int(*table->Item(i), "ElementID") == info.ElementID) {
              table->Delete(*table->Item(i));
              break;
            }
    elements->Delete(*row);
    info.Repaired = true;
    repaired = true;
  }
  try {
    // Leaving the loading state validates the whole model, and passing counts as success even when
    // no row was deleted. A failure answers false but does not bring deleted rows back or reset
    // the Repaired marks.
    if (FModel->State() != zeb::TZEBState::Ready) {
      FModel->SetState(zeb::TZEBState::Ready);
      return true;
    }
    return repaired;
  } catch (const std::exception&) {
    return false;
  }
}

std::string TDetectAfterOpen::GetReport() const {
  // An empty report means no findings, so a caller can test the text alone.
  if (FFindings.empty()) return {};
  const std::string eol = "\r\n";
  std::string text = "报告名称:" + FCallerText + eol + FSecondLine + eol +
                     "日期:" + base::ChsDateTimeToStr(base::Now()) + eol + "检测范围:" + FScope +
                     eol + "修复结果:" + eol +
                     "序号，构件类型，构件名称，区域楼层，修复方式，修复状态" + eol;
  int n = 0;
  // Numbering starts at 0. The order of the values must follow the column line above.
  for (const auto& info : FFindings)
    text += base::IntToStr(n++) + ":" + info.TypeName + " " + info.ElementName + " " +
            info.RegionName + "-" + info.FloorName + " 删除重复构件ID " +
            (info.Repaired ? "已修复" : "未修复") + eol;
  return text;
}

// ---- Drawn elements that cannot be built ----

TDetectOnLoadEdo::TDetectOnLoadEdo(std::shared_ptr<zeb::IZEBModel> model, std::string title,
                                   std::string scope, std::string secondLine)
    : FModel(std::move(model)),
      FTitle(std::move(title)),
      FScope(std::move(scope)),
      FSecondLine(std::move(secondLine)) {}

std::shared_ptr<zeb::IZEBRecord> TDetectOnLoadEdo::EDORow(std::int32_t edoID) const {
  auto table = FModel->FindTable("Business", "ElementDrawObj");
  // Null stands for a missing table or an id of -1 as well, so callers test the row before using
  // it.
  return table && edoID != -1 ? table->ByID(edoID) : nullptr;
}

// The names around a finding's element: its floor (name, region) and the region's name.
void TDetectOnLoadEdo::FillFromRows(TEDODetectInfo& info, const zeb::IZEBRecord* edoRow) {
  // Without a row EDOPID stays -1, which Detect takes as having no parent. FloorID must be filled
  // before this call, as the region is reached through the floor.
  if (edoRow) info.EDOPID = Int(*edoRow, "EDOPID");
  if (auto floors = FModel->FindTable("Business", "Floor"))
    if (auto floor = info.FloorID != -1 ? floors->ByID(info.FloorID) : nullptr) {
      info.FloorName = Text(*floor, "Description");
      info.RegionID = Int(*floor, "RegionID");
    }
  if (auto elements = FModel->FindTable("Business", "Element"))
    if (auto region = info.RegionID != -1 ? elements->ByID(info.RegionID) : nullptr)
      info.RegionName = Text(*region, "Description");
}

void TDetectOnLoadEdo::CheckEDO(TMXTElementDrawObj& edo, const std::string& message) {
  TEDODetectInfo info;
  info.Message = message;
  // The pointer is used again by Detect and Repair, so the drawn element has to stay alive until
  // they are done.
  info.EDO = &edo;
  try {
    // Read first: the element is known to be faulty and a later getter may raise, but with its id
    // in place the finding is kept with whatever was gathered.
    info.EDOID = edo.GetEDOID();
    info.FloorID = edo.GetFloorID();
    if (auto element = edo.GetElementRecord()) {
      info.ElementID = element->ID();
      info.EDOName = Text(*element, "Description");
      if (auto type = element->HasField("ElementTypeID") ? element->Ref("~ElementTypeID") : nullptr)
        info.TypeName = Text(*type, "Description");
    }
    auto row = edo.GetEDORecord();
    FillFromRows(info, row.get());
    if (TMXTShape* shape = edo.GetShape())
      if (const geom::THVNMultiPolygon2d* outline = shape->GetOutline();
          outline && outline->GetCount() > 0) {
        // Only the outline's first polygon gives the position, as rounded corners: a box from
        // (0.4, 0) to (299.6, 600) becomes "(0,0)(300,600)".
        const geom::THVNBox2d box = outline->GetItems(0).Box();
        info.Position = base::Format("(%d,%d)(%d,%d)", {base::Round(box.X1), base::Round(box.Y1),
                                                        base::Round(box.X2), base::Round(box.Y2)});
      }
  } catch (const std::exception& e) {
    info.Message += std::string("(") + e.what() + ")";
  }
  if (info.EDOID != -1) FFindings.push_back(std::move(info));
}

void TDetectOnLoadEdo::CheckRecord(std::int32_t edoID, const std::string& message) {
  TEDODetectInfo info;
  info.EDOID = edoID;
  info.Message = message;
  try {
    if (auto row = EDORow(edoID)) {
      info.ElementID = Int(*row, "ElementID");
      info.FloorID = Int(*row, "FloorID");
      if (auto element = row->Ref("~ElementID")) {
        info.EDOName = Text(*element, "Description");
        if (auto type =
                element->HasField("ElementTypeID") ? element->Ref("~ElementTypeID") : nullptr)
          info.TypeName = Text(*type, "Description");
      }
      FillFromRows(info, row.get());
    }
  } catch (const std::exception& e) {
    info.Message += std::string("(") + e.what() + ")";
  }
  // EDO stays null here, which later makes Detect choose a row delete over an element delete
  // unless the row is a composite.
  FFindings.push_back(std::move(info));
}

void TDetectOnLoadEdo::CheckLoadReport(const TMXTLoadReport& report) {
  for (const auto& failure : report.Failures) {
    auto row = EDORow(failure.RecordID);
    if (TMXTElementDrawObj* edo = row ? MXTElementDrawObj::EDOOfRecord(*row) : nullptr)
      CheckEDO(*edo, failure.Message);
    else
      CheckRecord(failure.RecordID, failure.Message);
  }
}

bool TDetectOnLoadEdo::HasFinding(std::int32_t edoID) const {
  return std::any_of(FFindings.begin(), FFindings.end(),
                     [edoID](const TEDODetectInfo& info) { return info.EDOID == edoID; });
}

bool TDetectOnLoadEdo::IsCompositeID(std::int32_t edoID) const {
  auto table = FModel->FindTable("Business", "ElementDrawObj");
  // The -1 test is essential: rows without a composite read as -1, so an id of -1 would match
  // them.
  for (int i = 0; table && edoID != -1 && i < table->Count(); ++i)
    if (Int(*table->Item(i), "CompositeEDOPID") == edoID) return true;
  return false;
}

// Merges children into parents first, so that categories are given to the findings that remain.
// Composites are marked next, and the last step fills only categories still at 0, so it cannot
// overwrite them or the ones marked 1.
bool TDetectOnLoadEdo::Detect() {
  if (FFindings.empty()) return true;
  try {
    // 1. A child's fault is its parent's: the parent is repaired with its children.
    for (int i = static_cast<int>(FFindings.size()) - 1; i >= 0; --i) {
      TEDODetectInfo& info = FFindings[static_cast<std::size_t>(i)];
      try {
        std::shared_ptr<zeb::IZEBRecord> element;
        if (info.EDO) {
          element = info.EDO->GetElementRecord();
        } else if (auto row = EDORow(info.EDOID)) {
          element = row->Ref("~ElementID");
        }
        // An element whose two parent ids are both -1 stands on its own and keeps its finding; so
        // does one without an element row.
        if (!element ||
            (Int(*element, "ElementPID") == -1 && Int(*element, "ElementParamPID") == -1))
          continue;
        if (info.EDOPID == -1) continue;  // no parent drawn element to tell
        // The id, the parent and the message are copied out because adding the parent's finding
        // may reallocate the vector and leave info dangling.
        const std::int32_t parentID = info.EDOPID;
        TMXTElementDrawObj* parent = info.EDO ? info.EDO->GetParentEDO() : nullptr;
        const std::string message = info.Message;
        // Several children share one parent finding: if 11 and 12 both belong to 10, the first one
        // handled adds 10 with its message and the other is just removed.
        if (!HasFinding(parentID)) {
          if (parent)
            CheckEDO(*parent, message);
          else
            CheckRecord(parentID, message);
        }
        // The parent was appended at the end, so index i still names the child. Walking downwards
        // keeps the indexes not yet visited valid after the erase.
        FFindings.erase(FFindings.begin() + i);
      } catch (const std::exception&) {
        info.Category = 1;
      }
    }
    // 2. Composites wait until their members are repaired.
    for (auto& info : FFindings)
      if (info.EDO ? dynamic_cast<TMXTCompositeElementEDO*>(info.EDO) != nullptr
                   : IsCompositeID(info.EDOID))
        info.Category = 2;
    // 3. The rest: a built element is deleted as an element, an unbuilt one as a row.
    for (auto& info : FFindings)
      if (info.Category == 0) info.Category = info.EDO ? 3 : 4;
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool TDetectOnLoadEdo::Repair() {
  auto table = FModel->FindTable("Business", "ElementDrawObj");
  if (!table) return false;
  // Composites are deleted only when no finding has another repair: categories 2 and 2 allow it, 3
  // and 2 do not. Findings already repaired count too, so calling Repair again on a mixed list
  // does not release its composites.
  const bool onlyComposites = std::all_of(
      FFindings.begin(), FFindings.end(),
      [](const TEDODetectInfo& info) { return info.Category == 0 || info.Category == 2; });
  bool handled = false;
  // Groups the deletes into one model change, closed by EndUpdate, or by CancelUpdate before an
  // exception is passed on.
  FModel->BeginUpdate();
  try {
    for (auto& info : FFindings) {
      if (info.Repaired || info.Kind != 1) continue;
      // Fetched at this moment because an earlier repair in the loop may have removed the row;
      // such a finding is passed over.
      auto row = EDORow(info.EDOID);
      if (!row) continue;
      // Prefers the element's own Delete. If that raises, or the object is of another type, the
      // row is deleted directly, and it is looked up again because the failed attempt may already
      // have removed it.
      auto deleteElement = [&] {
        try {
          auto* element = dynamic_cast<TMXTCustomModelEdo*>(info.EDO);
          if (!element) throw base::Exception("not a model element");
          element->Delete(0);
        } catch (const std::exception&) {
          if (auto again = EDORow(info.EDOID)) table->Delete(*again);
        }
      };
      if (info.Category == 3) {
        deleteElement();
      } else if (info.Category == 4) {
        table->Delete(*row);
      } else if (info.Category == 2 && onlyComposites && info.EDO) {
        deleteElement();
      } else {
        // Categories 0 and 1 and waiting composites end here unrepaired. Before Detect has run
        // every category is 0, so nothing would be deleted.
        continue;
      }
      info.Repaired = true;
      handled = true;
    }
  } catch (...) {
    FModel->CancelUpdate();
    throw;
  }
  FModel->EndUpdate();
  return handled;
}

std::string TDetectOnLoadEdo::GetReport() const {
  if (FFindings.empty()) return {};
  const std::string eol = "\r\n";
  std::string text = "报告名称:" + FTitle + eol + FSecondLine + eol +
                     "日期:" + base::ChsDateTimeToStr(base::Now()) + eol + "检测范围:" + FScope +
                     eol + "修复结果:" + eol +
                     "序号，图元ID, 图元类型，图元名称，区域楼层，修复方式，修复状态，图元位置" +
                     eol;
  // Indexed by Category, with 0 and 1 sharing a text. The lookup below caps the index at 4, the
  // last entry.
  static const char* const kRepairs[] = {"无法修复", "无法修复", "建议先修复其他错误图元",
                                         "删除图元", "删除数据"};
  int n = 0;
  for (const auto& info : FFindings)
    text += base::IntToStr(n++) + ":" + base::IntToStr(info.EDOID) + " " + info.TypeName + " " +
            info.EDOName + " " + info.RegionName + "-" + info.FloorName + " " +
            kRepairs[std::min<int>(info.Category, 4)] + " " +
            (info.Repaired ? "已修复" : "未修复") + " " + info.Position + eol;
  return text;
}

// ---- Hooks ----

namespace {
// Per thread: the two sides of a comparison open on threads of their own.
std::string& LastDuplicateReport() {
  thread_local std::string report;
  return report;
}
}  // namespace

const std::string& GetLastDuplicateReport() {
  // The reference is to the calling thread's own string: the next duplicate check on that thread
  // replaces its content, and it ends with the thread. Copy it to keep it or to hand it to another
  // thread.
  return LastDuplicateReport();
}

void InstallDetectHooks() {
  // Starts from the hooks already installed and replaces two of them, so the rest survive
  // SetHooks.
  TMXTProjectHooks hooks = MXT2008Project::Hooks();
  hooks.DetectBeforeOpen = [](const std::string& fileName, bool& repaired,
                              std::string& repairedModelFile, std::shared_ptr<void>& workingCopy) {
    auto detect = std::make_shared<TDetectBeforeOpen>(fileName);
    detect->Detect();
    repaired = detect->GetRepaired();
    // The path lies in the scratch folder, so the caller must keep workingCopy until the repaired
    // model has been read.
    if (repaired) repairedModelFile = detect->GetScratchModelFile();
    // The scratch folder goes when the caller drops the section.
    workingCopy = detect;
    return static_cast<int>(detect->GetState());
  };
  hooks.DetectDuplicateIDs = [](zeb::IZEBModel& model, const std::string& caption,
                                const std::string& fileName, const std::string& modeName) {
    // The check must not own the project's model: borrow it for the call.
    std::shared_ptr<zeb::IZEBModel> borrowed(&model, [](zeb::IZEBModel*) {});
    try {
      // The file name becomes the report's scope, the caption its title and the mode its second
      // line. Constructing the check moves the model to the loading state, and since Repair is not
      // called here, this hook leaves it there.
      TDetectAfterOpen detect(borrowed, fileName, caption, modeName);
      detect.Detect();
      LastDuplicateReport() = detect.GetReport();
    } catch (const std::exception&) {
      // The open's own failure is what the user is told.
      LastDuplicateReport().clear();
    }
  };
  MXT2008Project::SetHooks(std::move(hooks));
}

}  // namespace mxt
