/*
 * Moves chosen classes and polygons between library models by running a transfer rule whose
 * callbacks decide, record by record, what takes part. The choice travels as a tag: the chosen
 * source records carry tag 1 during a run, and the callbacks read it from the record being copied.
 * An import first obtains a source model, converting a ".PGN" through an emptied library in a
 * temporary folder, and then runs the rule into the library. An export runs the rule the other
 * way, into an emptied library that it returns.
 */
#include "polygon/poly_transfer.h"

#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

#include "base/file_utils.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/data_transfer.h"
#include "platform/data_transfer_rule.h"
#include "polygon/pgn_file.h"
#include "polygon/poly_library.h"

namespace vde {

namespace {

// The table decides: a record outside kCustomPolyTypeTable is handled as a polygon by the
// callbacks below.
bool IsPolyClassRecord(const zeb::IZEBRecord& record) {
  return base::SameText(record.Schema().Name(), kCustomPolyTypeTable);
}

// Marks the chosen records for one run and unmarks them afterwards, also when it fails.
class TPolyTransferMarks {
 public:
  explicit TPolyTransferMarks(const std::vector<std::shared_ptr<zeb::IZEBRecord>>& records)
      : FRecords(records) {
    // Null entries are skipped here and in the destructor, so a list with gaps can be passed.
    for (const auto& r : FRecords)
      if (r) r->SetTag(1);
  }
  ~TPolyTransferMarks() {
    for (const auto& r : FRecords)
      if (r) r->SetTag(0);
  }
  // A copy would clear the tags when the first of the two objects died, in the middle of the
  // other's run.
  TPolyTransferMarks(const TPolyTransferMarks&) = delete;
  TPolyTransferMarks& operator=(const TPolyTransferMarks&) = delete;

 private:
  // Only a reference is held, so the vector must outlive this object and keep its contents
  // meanwhile.
  const std::vector<std::shared_ptr<zeb::IZEBRecord>>& FRecords;
};

bool IsMarkedPolyRecord(const std::shared_ptr<zeb::IZEBRecord>& record) {
  return record && record->Tag() == 1;
}

// Any problem of a record abandons the whole run, which leaves the target as it was: half a
// library is worse than none.
void RunPolyRule(const std::shared_ptr<zeb::IZEBModel>& source,
                 const std::shared_ptr<zeb::IZEBModel>& target, zeb::TZEBDataTransfer& transfer) {
  transfer.OnError = [](int, int, int& answer, const zeb::TZEBDataTransferContext&) {
    answer = zeb::kAnswerAbort;
  };
  transfer.Execute(source, target, false, false, true);
}

}  // namespace

TPolyTempFolder::TPolyTempFolder() {
  // mkdtemp replaces the six X characters in place, so the string must be writable and holds the
  // real folder name afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "polylib-XXXXXX").string();
  // mkdtemp makes the folder readable by its owner only.
  if (!::mkdtemp(pattern.data())) throw EPolyFileError("无法创建临时文件夹");
  FPath = pattern;
}

TPolyTempFolder::~TPolyTempFolder() {
  // The error_code overload reports a failed removal instead of throwing, which a destructor must
  // not do.
  std::error_code ignored;
  std::filesystem::remove_all(FPath, ignored);
}

bool IsPolyLibraryFileName(const std::string& path) {
  const std::string ext = base::ExtractFileExt(path);
  return base::SameText(ext, ".PGNS") || base::SameText(ext, ".PGN");
}

std::shared_ptr<zeb::IZEBModel> EmptyPolyLibrary(const std::string& libraryFile) {
  auto model = TMXTPolyLibrary::LoadModel(libraryFile);
  // Only the rows of these two tables go; the rest of the loaded model stays, so the result keeps
  // the form of a library.
  model->FindTable("DB", kCustomPolyTable)->DeleteAll();
  model->FindTable("DB", kCustomPolyTypeTable)->DeleteAll();
  return model;
}

std::string ConvertPGNToLibrary(const std::string& pgnPath, const std::string& libraryFile,
                                const std::string& folder) {
  TMXTPolyData data;
  std::string message;
  // The polygon file is read first, so its own message reaches the user before the library is
  // touched.
  if (!ReadPGNFile(pgnPath, data, message)) throw EPolyFileError(message);
  std::shared_ptr<zeb::IZEBModel> model;
  try {
    model = EmptyPolyLibrary(libraryFile);
  } catch (const std::exception&) {
    throw EPolyFileError(kMsgPolySourceBad);
  }
  TMXTPolyLibrary library(model);
  // The class comes first because the polygon row needs its ID.
  const std::int32_t classID = library.AddClass(base::ExtractFileNameOnly(pgnPath));
  library.AddPoly(classID, data);
  const std::string target =
      base::IncludeTrailingPathDelimiter(folder) + base::ExtractFileNameOnly(pgnPath) + ".PGNS";
  TMXTPolyLibrary::SaveModel(*model, target);
  return target;
}

TPolyImportSource LoadPolyImportSource(const std::string& path, const std::string& libraryFile) {
  TPolyImportSource source;
  std::string file = path;
  if (base::SameText(base::ExtractFileExt(path), ".PGN")) {
    // The folder is stored in source before the conversion, so a conversion that throws also
    // removes it. The conversion stands outside the try below, which keeps its message unchanged.
    source.Temp = std::make_shared<TPolyTempFolder>();
    file = ConvertPGNToLibrary(path, libraryFile, source.Temp->Path());
  }
  try {
    source.Model = TMXTPolyLibrary::LoadModel(file);
  } catch (const std::exception&) {
    throw EPolyFileError(kMsgPolySourceBad);
  }
  return source;
}

void ImportPolyRecords(const std::shared_ptr<zeb::IZEBModel>& source,
                       const std::shared_ptr<zeb::IZEBModel>& library, const std::string& ruleFile,
                       bool addMode, const std::vector<std::shared_ptr<zeb::IZEBRecord>>& chosen) {
  zeb::TZEBDataTransferRule rule;
  rule.LoadFromFile(ruleFile);
  rule.Bind(source, library);
  zeb::TZEBDataTransfer transfer(&rule);
  TPolyTransferMarks marks(chosen);
  // Classes a chosen polygon needs although they were not chosen themselves.
  std::set<std::int64_t> neededClasses;
  // The set lets OnBeforeAddRecord accept an unmarked class when a marked polygon refers to it by
  // CustomPolyTypeID.
  for (const auto& r : chosen)
    if (r && !IsPolyClassRecord(*r))
      neededClasses.insert(r->Field("CustomPolyTypeID")->GetAsInteger());
  TMXTPolyLibrary target(library);
  // Clearing found turns a match into a new record. In override mode a marked record keeps its
  // match and replaces it; in add mode it loses the match and is appended.
  transfer.OnLocate = [&](const std::shared_ptr<zeb::IZEBRecord>& from,
                          const std::shared_ptr<zeb::IZEBTable>&,
                          std::shared_ptr<zeb::IZEBRecord>& found, bool&, bool& overrideRecord) {
    const bool marked = IsMarkedPolyRecord(from);
    if (IsPolyClassRecord(*from)) {
      // An unchosen class only leads its chosen polygons to the library's class of its name.
      if (!marked)
        overrideRecord = false;
      else if (addMode)
        found = nullptr;
    } else if (!marked || addMode) {
      // An unmarked polygon also loses its match, so it cannot overwrite a library polygon;
      // OnBeforeAddRecord then refuses it as a new record.
      found = nullptr;
    }
  };
  transfer.OnBeforeAddRecord = [&](const std::shared_ptr<zeb::IZEBRecord>& record,
                                   const zeb::TZEBDataTransferContext& context, int&,
                                   bool& accept) {
    const auto& from = context.SourceRecord;
    if (!from) return;
    if (!IsMarkedPolyRecord(from)) {
      const bool needed = IsPolyClassRecord(*from) &&
                          neededClasses.count(from->Field("CustomPolyTypeID")->GetAsInteger());
      if (!needed) {
        accept = false;
        return;
      }
    }
    // Class and polygon names share one pool here: a name counts as taken when either kind already
    // uses it.
    if (addMode) {
      auto field = record->Field("Description");
      field->SetAsString(UniquePolyImportName(field->GetAsString(), [&](const std::string& n) {
        return target.HasPolyName(n) || target.HasClassName(n);
      }));
    }
  };
  // The callbacks capture locals by reference, so the run must end before this function returns.
  RunPolyRule(source, library, transfer);
}

std::shared_ptr<zeb::IZEBModel> ExportPolyRecords(
    const std::shared_ptr<zeb::IZEBModel>& library, const std::string& libraryFile,
    const std::string& ruleFile, const std::vector<std::shared_ptr<zeb::IZEBRecord>>& chosen) {
  auto target = EmptyPolyLibrary(libraryFile);
  zeb::TZEBDataTransferRule rule;
  rule.LoadFromFile(ruleFile);
  rule.Bind(library, target);
  zeb::TZEBDataTransfer transfer(&rule);
  TPolyTransferMarks marks(chosen);
  // No OnLocate is needed, as both tables of the target start empty. The tag alone decides whether
  // a source record is added.
  transfer.OnBeforeAddRecord = [](const std::shared_ptr<zeb::IZEBRecord>&,
                                  const zeb::TZEBDataTransferContext& context, int&, bool& accept) {
    if (context.SourceRecord && !IsMarkedPolyRecord(context.SourceRecord)) accept = false;
  };
  RunPolyRule(library, target, transfer);
  return target;
}

}  // namespace vde
