#pragma once

// The bill (清单) and norm (定额) libraries installed on this machine, announced by their setup
// under HKEY_LOCAL_MACHINE "\SOFTWARE\Tavelorix\NormDB\10.0\" (base::TRegistry's settings
// file): one sub-key per library, named after it, with the values IsBillDB and DBID. Read once
// per process; a sub-key lacking either value is skipped.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/core/custom_service.h"

namespace base {
class TRegistry;
}

namespace mxt {

inline constexpr char kNormDBKey[] = "\\SOFTWARE\\Tavelorix\\NormDB\\10.0\\";
inline constexpr char kMsgNoNormDB[] = "没有安装10.0定额库";

struct TWorkDBInfo {
  std::int32_t DBID = 0;
  std::string Name;
};

class TWorkDBList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  const TWorkDBInfo& Get(int index) const { return FItems.at(static_cast<std::size_t>(index)); }
  // The library with that id, nil when none.
  const TWorkDBInfo* FindByID(std::int32_t dbId) const;
  void Add(TWorkDBInfo info) { FItems.push_back(std::move(info)); }

 private:
  std::vector<TWorkDBInfo> FItems;
};

class TMXTWorkDBInfoService : public TMXTCustomService {
 public:
  // Reads the lists from the registry's local-machine settings.
  TMXTWorkDBInfoService();
  // Reads the lists from the given registry (tests).
  explicit TMXTWorkDBInfoService(base::TRegistry& registry);

  static std::shared_ptr<TMXTWorkDBInfoService> Instance();
  // Replaces the process-wide service; nil reads the registry again on the next Instance.
  static void SetInstance(std::shared_ptr<TMXTWorkDBInfoService> service);

  const TWorkDBList& GetNormDBList() const { return FNormDBs; }
  // Raises kMsgNoNormDB when no library list is announced on this machine.
  const TWorkDBList& GetBQDBList() const;

 private:
  void Load(base::TRegistry& registry);

  bool FAnnounced = false;
  TWorkDBList FNormDBs;
  TWorkDBList FBillDBs;
};

}  // namespace mxt
