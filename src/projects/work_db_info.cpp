/*
 * Sorts the libraries found in the registry into a bill list and a norm list and hands them out
 * through one shared service. Both constructors go through Load, which fills the lists. Instance
 * and SetInstance touch the shared pointer under one lock, and callers hold their own reference,
 * so a replaced service lives on until they drop it.
 */
#include "projects/work_db_info.h"

#include <mutex>

#include "base/exception.h"
#include "base/registry.h"

namespace mxt {

const TWorkDBInfo* TWorkDBList::FindByID(std::int32_t dbId) const {
  for (const auto& info : FItems)
    if (info.DBID == dbId) return &info;
  return nullptr;
}

TMXTWorkDBInfoService::TMXTWorkDBInfoService() {
  base::TRegistry registry(base::HKEY_LOCAL_MACHINE);
  Load(registry);
}

TMXTWorkDBInfoService::TMXTWorkDBInfoService(base::TRegistry& registry) {
  Load(registry);
}

namespace {
std::mutex instanceLock;
std::shared_ptr<TMXTWorkDBInfoService> instance;
}  // namespace

std::shared_ptr<TMXTWorkDBInfoService> TMXTWorkDBInfoService::Instance() {
  std::lock_guard guard(instanceLock);
  if (!instance) instance = MXTCustomService::Create<TMXTWorkDBInfoService>();
  return instance;
}

void TMXTWorkDBInfoService::SetInstance(std::shared_ptr<TMXTWorkDBInfoService> service) {
  std::lock_guard guard(instanceLock);
  instance = std::move(service);
}

const TWorkDBList& TMXTWorkDBInfoService::GetBQDBList() const {
  // An announced root without bill libraries gives an empty list, not the exception.
  if (!FAnnounced) throw base::Exception(kMsgNoNormDB);
  return FBillDBs;
}

void TMXTWorkDBInfoService::Load(base::TRegistry& registry) {
  if (!registry.OpenKeyReadOnly(kNormDBKey)) return;
  FAnnounced = true;
  for (const auto& name : registry.GetKeyNames()) {
    // The previous turn may have left a sub-key open, so the root is opened again before name is
    // looked up.
    if (!registry.OpenKeyReadOnly(kNormDBKey) || !registry.OpenKeyReadOnly(name)) continue;
    if (!registry.ValueExists("IsBillDB") || !registry.ValueExists("DBID")) continue;
    try {
      const bool isBill = registry.ReadBool("IsBillDB");
      (isBill ? FBillDBs : FNormDBs).Add({registry.ReadInteger("DBID"), name});
    } catch (const base::ERegistryError&) {
      // A value that is no number counts as missing.
    }
  }
  registry.CloseKey();
}

}  // namespace mxt
