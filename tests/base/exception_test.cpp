/*
 * Checks that what() returns the UTF-8 message given at construction.
 */
#include "base/exception.h"

#include <gtest/gtest.h>

TEST(Exception, CarriesUtf8MessageAsWhat) {
  base::Exception e("工程文件尚未打开");
  EXPECT_STREQ(e.what(), "工程文件尚未打开");
}
