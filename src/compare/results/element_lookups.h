#pragma once
// Put stored marks, remarks and attachments back into the records of one element-type tree.
// Both lookups are rebuilt by Collect at every build of the element grid, so a row written
// into the tables shows at the next build. Keys already registered keep their first entry.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "compare/results/element_groups.h"

namespace zeb {
class IZEBModel;
}

namespace vpq::results {

class TVPQMarkHash {
 public:
  explicit TVPQMarkHash(std::shared_ptr<zeb::IZEBModel> model) : FModel(std::move(model)) {}
  // Registers every record of the tree under its mark key (null: nothing).
  void Collect(const TVPQEntTypeCompareReportQtys* group);
  // Reads "ElementMark" rows of the element type; the table's first row of a key wins.
  void LoadColors(const std::string& entTypeName);
  std::size_t Count() const { return FEntries.size(); }

 private:
  void Register(std::string_view key, void* record, std::int32_t kind);
  std::shared_ptr<zeb::IZEBModel> FModel;
  std::unordered_map<std::string, TVPQMark> FEntries;
};

class TVPQRemarkHash {
 public:
  explicit TVPQRemarkHash(std::shared_ptr<zeb::IZEBModel> model) : FModel(std::move(model)) {}
  // Registers every group of the tree under its row key (null: nothing).
  void Collect(const TVPQEntTypeCompareReportQtys* group);
  void LoadRemarks() { LoadTable("EntTypeRemark", "RemarkKey", true, "RemarkValue"); }
  void LoadAttachments() { LoadTable("EntTypeAttach", "AttachKey", false, "AttachValue"); }
  void LoadTable(const std::string& table, const std::string& keyField, bool isRemark,
                 const std::string& valueField);

 private:
  void Register(const std::string& key, const void* group, std::int32_t kind);
  std::shared_ptr<zeb::IZEBModel> FModel;
  std::unordered_map<std::string, TVPQRemark> FEntries;
};

}  // namespace vpq::results
