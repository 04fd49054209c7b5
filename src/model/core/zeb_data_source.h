#pragma once

// A takeoff project's handle on its project model and on the system model, with the
// lookups of the tables ElementDrawObj, Element and Floor. The project creates it and sets
// both models; the data source owns neither the models' tables nor the models.

#include <memory>

namespace zeb {
class IZEBDatabase;
class IZEBModel;
class IZEBTable;
}  // namespace zeb

namespace mxt {

class TMXTBaseDataSource {
 public:
  virtual ~TMXTBaseDataSource() = default;
};

class TMXTZEBDataSource : public TMXTBaseDataSource {
 public:
  std::shared_ptr<zeb::IZEBModel> Model;
  std::shared_ptr<zeb::IZEBModel> SysInfoModel;
  // The private-property schema (first database of its model); nil: no private values.
  std::shared_ptr<zeb::IZEBDatabase> PropSchema;
  // The schema's model when the source has a copy of its own, kept alive with it.
  std::shared_ptr<zeb::IZEBModel> PropSchemaModel;
  // Lintels loaded from this source derive their axis offset (models upgraded from 9.40 or
  // older stored none).
  bool DeriveLintelOffsets = false;
};

namespace MXTZEBDataSource {
// The table of that name in the first database of the data source's model; nil when the
// model or the table is missing.
std::shared_ptr<zeb::IZEBTable> GetEDOTable(const TMXTZEBDataSource& dataSource);
std::shared_ptr<zeb::IZEBTable> GetElementTable(const TMXTZEBDataSource& dataSource);
std::shared_ptr<zeb::IZEBTable> GetFloorTable(const TMXTZEBDataSource& dataSource);
}  // namespace MXTZEBDataSource

}  // namespace mxt
