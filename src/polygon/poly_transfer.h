#pragma once

// Whole polygon libraries in and out: a ".PGNS" file is a model file with the library's two
// tables. Import and export run data-transfer rule files from the program's rule folder over
// the records the user ticked; the rules say which fields move, the program says which
// records. A ".PGN" to import is first made a one-polygon library in a private temporary
// folder, never beside the user's file.
//
// The rules run on the platform's transfer directly: this library stays below the takeoff
// projects.

#include <memory>
#include <string>
#include <vector>

namespace zeb {
class IZEBModel;
class IZEBRecord;
}  // namespace zeb

namespace vde {

inline constexpr char kPolyMgrRuleFolder[] = "Config/PolyMgr/";
inline constexpr char kImportPolysOverrideRule[] = "ImportPolys_Override.ZDT";
inline constexpr char kImportPolysAddRule[] = "ImportPolys_Add.ZDT";
inline constexpr char kExportPolysRule[] = "ExportPolys.ZDT";
inline constexpr char kPolyMgrExportLayout[] = "PolyMgrExport.GSF";
inline constexpr char kPolyLibraryFilter[] =
    "多边形库文件(*.PGNS,*.PGN)|*.PGNS;*.PGN|所有文件(*.*)|*.*";
inline constexpr char kMsgPolySourceBad[] = "错误的文件格式或文件数据已损坏";
inline constexpr char kMsgPolySourceMissing[] = "文件非法，请重新选择。";
inline constexpr char kMsgPolyImportFailed[] = "数据导入失败，错误原因可能是由%s引起的";
inline constexpr char kMsgPolyImportDone[] = "导入多边形库成功！";
inline constexpr char kMsgPolyExportDone[] = "导出多边形库成功！";
inline constexpr char kMsgPolyLayoutMissing[] = "配置文件%s不存在";

// A folder of its own under the temporary folder, removed with the object.
class TPolyTempFolder {
 public:
  TPolyTempFolder();
  ~TPolyTempFolder();
  TPolyTempFolder(const TPolyTempFolder&) = delete;
  TPolyTempFolder& operator=(const TPolyTempFolder&) = delete;
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

// The source of an import: the loaded library, with the temporary folder of a converted
// ".PGN" kept alive as long as the model.
struct TPolyImportSource {
  std::shared_ptr<zeb::IZEBModel> Model;
  std::shared_ptr<TPolyTempFolder> Temp;
};

// True when path ends in ".PGNS" or ".PGN" (any letter case).
bool IsPolyLibraryFileName(const std::string& path);

// A ".PGN" as a one-polygon library in folder: an emptied copy of libraryFile holding a class
// named after the file and the polygon. Raises vde::EPolyFileError with the polygon file's
// messages when it cannot be read. Returns the new file's path.
std::string ConvertPGNToLibrary(const std::string& pgnPath, const std::string& libraryFile,
                                const std::string& folder);

// Loads a ".PGNS" or a converted ".PGN". Raises vde::EPolyFileError
// "错误的文件格式或文件数据已损坏" (or the polygon file's message) when it cannot be used.
TPolyImportSource LoadPolyImportSource(const std::string& path, const std::string& libraryFile);

// Copies the chosen source records (classes and polygons) into library with ruleFile. In add
// mode every appended class and polygon gets a name no class or polygon of the library has
// (UniquePolyImportName); in override mode a class of the same name is reused and a polygon of
// the same name in it replaced. A chosen polygon whose class was not chosen goes into the
// library's class of that name, made when there is none. A failed run leaves library as it
// was and raises.
void ImportPolyRecords(const std::shared_ptr<zeb::IZEBModel>& source,
                       const std::shared_ptr<zeb::IZEBModel>& library, const std::string& ruleFile,
                       bool addMode, const std::vector<std::shared_ptr<zeb::IZEBRecord>>& chosen);

// An emptied copy of libraryFile holding the chosen records of library, made by ruleFile.
std::shared_ptr<zeb::IZEBModel> ExportPolyRecords(
    const std::shared_ptr<zeb::IZEBModel>& library, const std::string& libraryFile,
    const std::string& ruleFile, const std::vector<std::shared_ptr<zeb::IZEBRecord>>& chosen);

// An emptied copy of the library file, loaded (the form of every ".PGNS").
std::shared_ptr<zeb::IZEBModel> EmptyPolyLibrary(const std::string& libraryFile);

}  // namespace vde
