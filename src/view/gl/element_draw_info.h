#pragma once

// Whether the comparison views write the names of each element type into the 3D view: one
// flag per row of the system settings' element-type dictionary ("DB"."ElementTypeDict"),
// indexed by element type id, 1 shown and 0 hidden, all shown at start. The flags are not
// stored: every start shows all names.

#include <cstdint>
#include <memory>
#include <vector>

namespace zeb {
class IZEBModel;
class IZEBTable;
}  // namespace zeb

namespace view {

class TVPQSetElementDrawInfo {
 public:
  // Over the dictionary of the given system model (the system model manager's "SysInfo.ZEB"
  // when none is given); without the table there are no flags.
  explicit TVPQSetElementDrawInfo(std::shared_ptr<zeb::IZEBModel> sysInfo = nullptr);
  ~TVPQSetElementDrawInfo();

  int Count() const { return static_cast<int>(FShowFlags.size()); }
  // Ids outside the dictionary have no flag: GetShow answers 0 and setters do nothing.
  std::int32_t GetShow(int typeId) const;
  void SetShow(int typeId, std::int32_t value);
  void ShowType(int typeId) { SetShow(typeId, 1); }
  void ShowAll();
  void HideAll();
  // 1 when the flag was anything but 1, else 0.
  void ToggleShow(int typeId);
  bool IsLabelShown(int typeId) const { return GetShow(typeId) != 0; }

 private:
  std::shared_ptr<zeb::IZEBTable> FElementTypes;
  std::vector<std::int32_t> FShowFlags;
};

// The process's flags, made on first use.
TVPQSetElementDrawInfo& ElementDrawInfo();

}  // namespace view
