/*
 * Checks the lifetime of the schema lock, its mutual exclusion, and the fixed name and message
 * tables. The lock is reached through static calls and outlives a single test, so the tests share
 * it: the first one tears it down and sets it up again before it ends, and the second calls
 * Initialize itself. The table checks need no startup.
 */
#include "model/core/model_startup.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "model/core/model_exception.h"

namespace mxt {
namespace {

TEST(ModelStartup, SchemaLockLivesFromInitializeToFinalize) {
  // Starts from a known state, whatever ran earlier in this process.
  MXTModelStartup::Finalize();
  EXPECT_FALSE(MXTModelStartup::IsInitialized());
  EXPECT_THROW(MXTPropValuesIntf::GetSchemaLock(), EMXTException);
  MXTModelStartup::Finalize();  // without Initialize: harmless

  MXTModelStartup::Initialize();
  TMXTSchemaLock* first = &MXTPropValuesIntf::GetSchemaLock();
  MXTModelStartup::Initialize();  // second call keeps the same object
  EXPECT_EQ(first, &MXTPropValuesIntf::GetSchemaLock());

  MXTModelStartup::Finalize();
  EXPECT_THROW(MXTPropValuesIntf::GetSchemaLock(), EMXTException);
  MXTModelStartup::Initialize();  // leave it set up for other tests
}

TEST(ModelStartup, SchemaLockExcludesConcurrentHolders) {
  MXTModelStartup::Initialize();
  TMXTSchemaLock& lock = MXTPropValuesIntf::GetSchemaLock();
  {
    TMXTSchemaLockGuard guard(lock);
    // The attempt comes from the thread that already holds the lock, so the lock is not
    // re-entrant.
    EXPECT_FALSE(lock.TryAcquire());
  }
  EXPECT_TRUE(lock.TryAcquire());
  // No guard owns this acquisition; without the release the threads below would wait forever.
  lock.Release();

  // A non-atomic counter stays exact only when the lock really excludes.
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        TMXTSchemaLockGuard guard(lock);
        ++counter;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(counter, 80000);
}

TEST(ModelStartup, NameTables) {
  EXPECT_EQ(MXTCommonTypes::kEDOValidationMessages.front(),
            "该图元太小，属于碎图元, 请删除或者与相邻图元合并");
  EXPECT_EQ(MXTCommonTypes::kEDOValidationMessages[8], "标高非法");
  EXPECT_EQ(MXTCommonTypes::kEDOValidationMessages.back(), "%s不能与%s重叠布置");
  for (auto text : MXTCommonTypes::kEDOValidationMessages) EXPECT_FALSE(text.empty());

  EXPECT_EQ(MXTModelNames::LineArcKindName(0), "直线");
  EXPECT_EQ(MXTModelNames::LineArcKindName(4), "顺大弧");
  // 4 is the last named index; numbers outside the table on either side give an empty text instead
  // of failing.
  EXPECT_EQ(MXTModelNames::LineArcKindName(5), "");
  EXPECT_EQ(MXTModelNames::LineArcKindName(-1), "");
  EXPECT_EQ(MXTAuxAxisIntf::kAuxAxisKindNames[6], "圆心起点终点辅轴");
  EXPECT_EQ(MXTModelNames::kColumnCaptions[1], "位置");
}

}  // namespace
}  // namespace mxt
