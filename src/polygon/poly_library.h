#pragma once

// The custom polygon library "CustomPoly.ZEB": classes (table CustomPolyType) holding polygons
// (table CustomPoly, with the polygon text, insertion point and grid texts) in database "DB".
// The library lives in the projects folder, copied there from the shipped file on first use
// and never overwritten afterwards. Names compare without regard to letter case.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "polygon/poly_dialog_checks.h"
#include "polygon/polygon_draw.h"

namespace zeb {
class IZEBModel;
class IZEBTable;
class IZEBRecord;
}  // namespace zeb

namespace vde {

inline constexpr char kCustomPolyFile[] = "CustomPoly.ZEB";
inline constexpr char kCustomPolyTypeTable[] = "CustomPolyType";
inline constexpr char kCustomPolyTable[] = "CustomPoly";

struct TPolyLibraryItem {
  std::int32_t ID = 0;
  std::string Name;
};

class TMXTPolyLibrary {
 public:
  explicit TMXTPolyLibrary(std::shared_ptr<zeb::IZEBModel> model);

  // The library file in folder, copied from the shipped file when it is missing there; a
  // file the user has is left as it is. Returns the library's path.
  static std::string EnsureLibraryFile(const std::string& folder, const std::string& shipped);
  // Loads a library file into a new model (raises when it cannot be read or lacks a table).
  static std::shared_ptr<zeb::IZEBModel> LoadModel(const std::string& path);
  // Saves the model atomically to path.
  static void SaveModel(zeb::IZEBModel& model, const std::string& path);

  zeb::IZEBModel& Model() const { return *FModel; }
  const std::shared_ptr<zeb::IZEBModel>& ModelPtr() const { return FModel; }

  std::vector<TPolyLibraryItem> Classes() const;
  // The polygons of a class in table order.
  std::vector<TPolyLibraryItem> PolygonsOf(std::int32_t classID) const;
  bool ReadPoly(std::int32_t polyID, TMXTPolyData& data) const;
  std::int32_t AddClass(const std::string& name);
  std::int32_t AddPoly(std::int32_t classID, const TMXTPolyData& data);
  // The polygon's outline, insertion point and grid; its name stays.
  void UpdatePoly(std::int32_t polyID, const TMXTPolyData& data);
  void DeletePoly(std::int32_t polyID);
  // Removes the class and every polygon of it.
  void DeleteClass(std::int32_t classID);
  void RenameClass(std::int32_t classID, const std::string& name);
  void RenamePoly(std::int32_t polyID, const std::string& name);
  bool HasPolyName(const std::string& name) const;
  bool HasClassName(const std::string& name) const;

 private:
  std::shared_ptr<zeb::IZEBTable> Types() const;
  std::shared_ptr<zeb::IZEBTable> Polys() const;

  std::shared_ptr<zeb::IZEBModel> FModel;
};

// The name before the last "-" (the whole name without one).
std::string PolyCopyBase(const std::string& name);
// base-1, base-2, ...: the first that taken refuses.
std::string NextPolyCopyName(const std::string& base,
                             const std::function<bool(const std::string&)>& taken);
// base, base-1, base-2, ...: the first free one (the name of an imported polygon).
std::string UniquePolyImportName(const std::string& name,
                                 const std::function<bool(const std::string&)>& taken);
// The name itself when free, else name-1, name-2, ... (exact comparison).
std::string UniqueNewPolyName(const std::string& name,
                              const std::function<bool(const std::string&)>& taken);

// The check of a node's new text: "" when it may be stored. The other nodes are those of
// the whole tree except the renamed one.
std::string CheckPolyRename(const std::string& text, const std::vector<TPolyNameNode>& others);

// Where tile index (from 0) of a class lies in a box of the given size: three a row.
TPolyRect PolyTileRect(int index, int boxWidth, int boxHeight);

}  // namespace vde
