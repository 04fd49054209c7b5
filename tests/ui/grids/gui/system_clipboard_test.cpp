// The system clipboard carries a payload under its format name and nothing under another.

#include "ui/grids/gui/system_clipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "ui/grids/gui/demo_source.h"

namespace grids {
namespace {

TEST(SystemClipboard, PayloadTravelsUnderItsFormatName) {
  test::App();
  TZEBSystemClipboard clipboard;
  const std::uint32_t rows = clipboard.RegisterFormat("ZEB_DB_T");
  const std::uint32_t other = clipboard.RegisterFormat("ZEB_DB_U");
  EXPECT_EQ(clipboard.RegisterFormat("ZEB_DB_T"), rows);
  EXPECT_EQ(clipboard.RegisterFormat(""), 0u);
  const std::string payload("model\0rule", 10);
  clipboard.SetData(rows, payload);
  EXPECT_TRUE(clipboard.HasFormat(rows));
  EXPECT_FALSE(clipboard.HasFormat(other));
  EXPECT_EQ(clipboard.DataSize(rows), payload.size());
  EXPECT_EQ(clipboard.GetData(rows), payload);
  EXPECT_EQ(clipboard.GetData(other), "");
  // What another program sees: mime data under the name.
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->hasFormat("ZEB_DB_T"));
  EXPECT_THROW(clipboard.SetData(0, payload), zeb::EZEBException);
}

}  // namespace
}  // namespace grids
