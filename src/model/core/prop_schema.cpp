/*
 * Keeps one model and its first database behind a mutex, so concurrent first calls load the file
 * once and the others wait for the result.
 */
#include "model/core/prop_schema.h"

#include <mutex>

#include "engine/engine.h"
#include "engine/model.h"
#include "platform/engine_loader.h"

namespace mxt::MXTEDOPropExprParserIntf {

namespace {
struct TSchema {
  std::mutex Lock;
  std::shared_ptr<zeb::IZEBModel> Model;
  std::shared_ptr<zeb::IZEBDatabase> Database;
};
TSchema& Schema() {
  static TSchema schema;
  return schema;
}
}  // namespace

std::shared_ptr<zeb::IZEBDatabase> LoadPropSchema(const std::string& fileName) {
  auto& s = Schema();
  std::lock_guard lock(s.Lock);
  // Model, not Database, marks the schema as loaded: a file without a database answers nil without
  // being read again.
  if (s.Model) return s.Database;
  auto engine = zeb::ZEBEngineUtils::GetEngine("");
  auto model = engine->CreateModel(false);
  engine->GetLoader()->Load(fileName, *model);
  model->SetState(zeb::TZEBState::Ready);
  // Kept only after loading succeeded; an exception above leaves Model null.
  s.Model = model;
  s.Database = model->DatabaseCount() > 0 ? model->Database(0) : nullptr;
  return s.Database;
}

void ReleasePropSchema() {
  auto& s = Schema();
  std::lock_guard lock(s.Lock);
  s.Database.reset();
  s.Model.reset();
}

}  // namespace mxt::MXTEDOPropExprParserIntf
