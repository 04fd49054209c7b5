#pragma once

// The shipped comparison template and pricing interface template, loaded into new models.

#include <memory>
#include <string>

#include "base/file_utils.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "framework/app_info.h"
#include "framework/sys_model_manager.h"
#include "platform/engine_loader.h"

namespace vpq::test {

inline std::string CommonDataFile(const std::string& name) {
  return base::IncludeTrailingPathDelimiter(orva::ORVAAppInfo::Current()->GetCommonDataPath()) +
         name;
}

// A shipped model file of the common data folder, ready for use.
inline std::shared_ptr<zeb::IZEBModel> LoadShippedModel(const std::string& name) {
  orva::TORVASysModelManager::InstallSysModels();
  auto engine = zeb::ZEBEngineUtils::GetEngine("");
  auto model = engine->CreateModel(true);
  engine->GetLoader()->Load(CommonDataFile(name), *model);
  model->SetState(zeb::TZEBState::Ready);
  return model;
}

}  // namespace vpq::test
