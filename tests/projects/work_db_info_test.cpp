/*
 * Checks how TMXTWorkDBInfoService sorts the libraries announced in the machine settings into a
 * norm list and a bill list. The settings are an ini file in a temporary folder, which the
 * registry is pointed to by an environment variable.
 */
#include "projects/work_db_info.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "base/registry.h"
#include "base/test_temp_folder.h"

namespace mxt {
namespace {

// Must be declared before the registry in a test: the variable is then set before the registry is
// built and unset only after registry and service are gone.
class TWorkDbConfigFolder {
 public:
  TWorkDbConfigFolder() { ::setenv("TAVELORIX_CONFIG_DIR", FFolder.Path().c_str(), 1); }
  ~TWorkDbConfigFolder() { ::unsetenv("TAVELORIX_CONFIG_DIR"); }
  void WriteMachineSettings(const std::string& text) const {
    FFolder.Write("HKEY_LOCAL_MACHINE.ini", text);
  }

 private:
  TTestTempFolder FFolder;
};

TEST(WorkDBInfoService, AnnouncedLibrariesByKind) {
  TWorkDbConfigFolder config;
  // IsBillDB picks the list: 3 is a norm library, 4 a bill library. NoId and BadId land in neither
  // list, so both counts stay 1.
  config.WriteMachineSettings(R"([\SOFTWARE\Tavelorix\NormDB\10.0\全国统一定额]
IsBillDB=0
DBID=3
[\SOFTWARE\Tavelorix\NormDB\10.0\国标清单库]
IsBillDB=1
DBID=4
[\SOFTWARE\Tavelorix\NormDB\10.0\NoId]
IsBillDB=1
[\SOFTWARE\Tavelorix\NormDB\10.0\BadId]
IsBillDB=0
DBID=abc
)");
  base::TRegistry registry(base::HKEY_LOCAL_MACHINE);
  TMXTWorkDBInfoService service(registry);
  ASSERT_EQ(service.GetNormDBList().Count(), 1);
  ASSERT_EQ(service.GetBQDBList().Count(), 1);
  ASSERT_NE(service.GetNormDBList().FindByID(3), nullptr);
  EXPECT_EQ(service.GetNormDBList().FindByID(3)->Name, "全国统一定额");
  EXPECT_EQ(service.GetBQDBList().FindByID(4)->Name, "国标清单库");
  EXPECT_EQ(service.GetBQDBList().FindByID(3), nullptr);
}

TEST(WorkDBInfoService, NoAnnouncementMeansNoBillLibraries) {
  TWorkDbConfigFolder config;
  base::TRegistry registry(base::HKEY_LOCAL_MACHINE);
  TMXTWorkDBInfoService service(registry);
  EXPECT_EQ(service.GetNormDBList().Count(), 0);
  // With nothing announced the norm list is merely empty, while asking for the bill list throws.
  try {
    service.GetBQDBList();
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), kMsgNoNormDB);
  }
}

}  // namespace
}  // namespace mxt
