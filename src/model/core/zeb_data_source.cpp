/*
 * Finds three tables of the project model by name, in its first database and never in the system
 * model. Nothing is cached, so each call searches again.
 */
#include "model/core/zeb_data_source.h"

#include <string_view>

#include "engine/model.h"
#include "engine/table.h"

namespace mxt::MXTZEBDataSource {

namespace {
std::shared_ptr<zeb::IZEBTable> TableOf(const TMXTZEBDataSource& dataSource,
                                        std::string_view name) {
  // The count is tested before Database(0) is asked for, so a model without databases gives nil
  // too.
  if (!dataSource.Model || dataSource.Model->DatabaseCount() == 0) return nullptr;
  return dataSource.Model->Database(0)->TableByName(name);
}
}  // namespace

std::shared_ptr<zeb::IZEBTable> GetEDOTable(const TMXTZEBDataSource& dataSource) {
  return TableOf(dataSource, "ElementDrawObj");
}

std::shared_ptr<zeb::IZEBTable> GetElementTable(const TMXTZEBDataSource& dataSource) {
  return TableOf(dataSource, "Element");
}

std::shared_ptr<zeb::IZEBTable> GetFloorTable(const TMXTZEBDataSource& dataSource) {
  return TableOf(dataSource, "Floor");
}

}  // namespace mxt::MXTZEBDataSource
