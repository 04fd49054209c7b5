/*
 * Answers display options from the first row of an Options table in either of two shared models.
 * One process-wide TMXTOptions holds both models and a TOtherOptions made on demand, under one
 * lock. Handing over new models drops that object, so the next ask builds one from the new pair.
 */
#include "model/core/model_options.h"

#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"

namespace mxt {

bool TOptionsObject::ReadOption(const std::shared_ptr<zeb::IZEBModel>& model,
                                std::string_view field) {
  auto table = model ? model->FindTable("Options") : nullptr;
  if (!table || table->Count() == 0 || !table->HasField(field)) return false;
  auto row = table->Item(0);
  // The null test runs first, so a stored null reads false without being converted.
  return !row->IsNull(field) && row->GetAsBoolean(field);
}

void SetOptionModels(TMXTOptions& options, std::shared_ptr<zeb::IZEBModel> sysInfo,
                     std::shared_ptr<zeb::IZEBModel> userInfo) {
  std::lock_guard lock(options.FLock);
  options.FSysInfo = std::move(sysInfo);
  options.FUserInfo = std::move(userInfo);
  // Callers still holding the former object keep reading the former models through its own
  // pointers.
  options.FOtherOptions.reset();
}

std::shared_ptr<TOtherOptions> TMXTOptions::GetOtherOptions() {
  std::lock_guard lock(FLock);
  if (!FOtherOptions) FOtherOptions = std::make_shared<TOtherOptions>(FSysInfo, FUserInfo);
  return FOtherOptions;
}

namespace MXTOptions {

TMXTOptions& GetOptions() {
  static TMXTOptions options;
  return options;
}

void SetSystemModels(std::shared_ptr<zeb::IZEBModel> sysInfo,
                     std::shared_ptr<zeb::IZEBModel> userInfo) {
  SetOptionModels(GetOptions(), std::move(sysInfo), std::move(userInfo));
}

}  // namespace MXTOptions

}  // namespace mxt
