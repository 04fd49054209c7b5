// The database grid's settings component: opening from a file or kept XML text, reopening,
// closing and freeing, and what its client grids are told on the way.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/dialogs.h"
#include "base/xml.h"
#include "platform/data_components.h"
#include "ui/grids/db_grid_setting.h"
#include "ui/grids/db_grid_setting_xml.h"
#include "ui/grids/raised_message.h"

namespace grids {
namespace {

using test::RaisedTextOrNothing;

// Stands in for a client grid and keeps only the message kinds, in arrival order, so a test can
// compare a whole sequence with one vector. Its data source is null, which is what
// DatabaseNeedsAClientWithADataSource relies on.
struct TRecordingGrid : IZEBDBGridSettingClient {
  std::vector<int> Messages;
  void ComponentMessage(zeb::TZEBDBComponent*, int kind) override { Messages.push_back(kind); }
  void RefreshColumnsVisible(const std::vector<int>&) override {}
  void RepaintColumn(int, int) override {}
  void RepaintTitleCell(int, int) override {}
  void InvalidateGrid() override {}
  zeb::TZEBDBDataSource* GetDataSource() const override { return nullptr; }
};

// Gives each test a fresh folder holding a two-column settings file. The settings folder is static
// state of TZEBDBGridSetting, shared by the whole process, so TearDown has to put it back before
// the folder is removed.
class DBGridSettingComponent : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder per test process: ctest runs the tests of this fixture side by side.
    Folder = std::filesystem::temp_directory_path() /
             ("x_grids3_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(Folder);
    TZEBDBGridSetting::SetSettingsFolder(Folder.string());
    // A bare name: the component finds it under the settings folder set above, while Write joins
    // it to Folder itself.
    File = "x_grids3_setting.GSF";
    Write(2);
  }
  void TearDown() override {
    TZEBDBGridSetting::SetSettingsFolder("");
    std::filesystem::remove_all(Folder);
  }
  // A settings file of count columns, the second 55 wide.
  void Write(int count) {
    // Columns are added at the end, so column 1 is the 55 wide one. Write(1) therefore gives one
    // column of 80, and Write(3) gives 80, 55, 80.
    TZEBDBGridLayout layout;
    for (int i = 0; i < count; ++i) layout.ColSettings().Add(-1)->SetDisplayWidth(i == 1 ? 55 : 80);
    TZEBDBGridSettingXMLWriter::SaveToFile((Folder / File).string(), layout, false);
  }
  // The XML of a layout of count columns, built without a file. It serves as the persistent value
  // of the psFromDFM style, where the value is the document itself and not a file name.
  static std::string Text(int count) {
    TZEBDBGridLayout layout;
    for (int i = 0; i < count; ++i) layout.ColSettings().Add(-1);
    base::TXmlDocument document;
    TZEBDBGridSettingXMLWriter::WriteDocument(document, layout);
    return document.SaveToString();
  }

  std::filesystem::path Folder;
  std::string File;
};

TEST_F(DBGridSettingComponent, ReopenCloseAndDestroyTellTheClients) {
  // On the heap because the test ends by deleting it while the grid is still registered, to see
  // what the client hears from the destructor.
  auto* setting = new TZEBDBGridSetting(nullptr, "gs");
  TRecordingGrid grid;
  setting->AddGridClient(&grid);
  int afterOpen = 0;
  int beforeClose = 0;
  setting->AfterOpenEvents().Add({&afterOpen, [&](TSender) { ++afterOpen; }});
  setting->BeforeCloseEvents().Add({&beforeClose, [&](TSender) { ++beforeClose; }});
  setting->SetPersistentValue(File);  // not active: nothing opens
  EXPECT_EQ(setting->Layout().ColSettings().GetCount(), 0);
  setting->SetActive(true);
  EXPECT_TRUE(setting->GetActive());
  EXPECT_TRUE(setting->GetOpened());
  ASSERT_EQ(setting->Layout().ColSettings().GetCount(), 2);
  EXPECT_EQ(setting->Layout().ColSettings().GetItem(1)->GetOpenWidth(), 55);
  EXPECT_EQ(setting->Layout().ColSettings().GetItem(1)->GetOpenIndex(), 1);
  EXPECT_EQ(setting->GetSettingName(), "x_grids3_setting");
  // A first opening is silent towards the clients; just the reload below sends the 2 and 3 pair.
  EXPECT_TRUE(grid.Messages.empty());

  // The file grows before the reload, so a count of 3 shows it was read again. Without clearing
  // the layout first, the count would be 2 + 3 = 5.
  Write(3);
  setting->Reopen();
  EXPECT_EQ(grid.Messages, (std::vector<int>{2, 3}));
  EXPECT_EQ(setting->Layout().ColSettings().GetCount(), 3);  // cleared, then read again
  // One opening came from SetActive and one from Reopen. Reopen also closed the setting once,
  // hence the single BeforeClose.
  EXPECT_EQ(afterOpen, 2);
  EXPECT_EQ(beforeClose, 1);

  // A name differing only in letter case changes nothing.
  std::string upper = File;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The file now has one column while the layout holds three. Had the upper-case name caused a
  // reopen, the count below would be 1. The stored name also keeps its first spelling.
  Write(1);
  setting->SetPersistentValue(upper);
  EXPECT_EQ(setting->GetPersistentValue(), File);
  EXPECT_EQ(setting->Layout().ColSettings().GetCount(), 3);

  // A failing reload still ends the bracket with 3.
  grid.Messages.clear();
  // Well-formed XML with the wrong root element, so it is the settings reader that refuses it.
  std::ofstream(Folder / File) << "<o:Other/>";
  EXPECT_EQ(RaisedTextOrNothing([&] { setting->Reopen(); }), "配置文件非法");
  EXPECT_EQ(grid.Messages, (std::vector<int>{2, 3}));

  grid.Messages.clear();
  setting->SetActive(false);
  // A plain close sends 4 alone, without the 2 and 3 that surround a reload.
  EXPECT_EQ(grid.Messages, (std::vector<int>{4}));
  EXPECT_FALSE(setting->GetActive());
  EXPECT_FALSE(setting->GetOpened());
  EXPECT_EQ(setting->Layout().ColSettings().GetCount(), 0);

  grid.Messages.clear();
  delete setting;
  // Must stop the test here on an empty list, since front() on an empty vector is undefined.
  ASSERT_FALSE(grid.Messages.empty());
  EXPECT_EQ(grid.Messages.front(), 5);
}

TEST_F(DBGridSettingComponent, OpeningFailuresLeaveTheSettingInactive) {
  // One object goes through all three failures. Each must leave it inactive, otherwise the next
  // SetActive(true) would have nothing to change and would not try to open.
  TZEBDBGridSetting setting(nullptr, "gs");
  EXPECT_EQ(RaisedTextOrNothing([&] { setting.SetActive(true); }),
            "[gs]属性设置错误，未指定文件名");
  EXPECT_FALSE(setting.GetActive());
  const std::string missing = File + ".none";
  // Storing a bad name raises nothing while the setting is inactive; the file is looked for when
  // it is opened.
  setting.SetPersistentValue(missing);
  EXPECT_EQ(RaisedTextOrNothing([&] { setting.SetActive(true); }),
            "[gs]属性设置错误，文件[" + missing + "]不存在");
  EXPECT_FALSE(setting.GetActive());
  EXPECT_FALSE(setting.GetOpened());
  // A stored name may not leave the settings folder.
  const std::string escaping = "..\\" + Folder.filename().string() + "\\" + File;
  setting.SetPersistentValue(escaping);
  EXPECT_EQ(RaisedTextOrNothing([&] { setting.SetActive(true); }),
            "网格设置文件名[" + escaping + "]非法");
  EXPECT_FALSE(setting.GetActive());
}

TEST_F(DBGridSettingComponent, KeptXmlTextOpensAndEmptyTextOpensEmpty) {
  TZEBDBGridSetting setting(nullptr, "gs");
  setting.SetPersistentStyle(TPersistentStyle::psFromDFM);
  // Empty kept text opens as an empty layout, whereas an empty file name in the file style raises
  // an error.
  setting.SetActive(true);
  EXPECT_TRUE(setting.GetActive());
  EXPECT_EQ(setting.Layout().ColSettings().GetCount(), 0);
  setting.SetPersistentValue(Text(2));  // active: reopens through the reader
  EXPECT_EQ(setting.Layout().ColSettings().GetCount(), 2);
}

TEST_F(DBGridSettingComponent, ReadFromAFormOpensWhenLoaded) {
  zeb::TZEBForm form(nullptr, "frm");
  auto* setting = new TZEBDBGridSetting(&form, "gs");
  form.BeginRead();
  // Activating before a name is known would raise outside a form read. Between BeginRead and
  // EndRead the request is only remembered, so properties may arrive in either order, and EndRead
  // does the opening.
  setting->SetActive(true);
  setting->SetPersistentValue(File);
  EXPECT_EQ(setting->Layout().ColSettings().GetCount(), 0);
  form.EndRead();
  EXPECT_TRUE(setting->GetOpened());
  EXPECT_EQ(setting->Layout().ColSettings().GetCount(), 2);
}

TEST_F(DBGridSettingComponent, ChangingTheStyleCarriesTheContentOnlyInTheDesigner) {
  // Answers are queued ahead of the call that asks, and Texts collects the questions, so the test
  // can also show that no question was put.
  auto dialogs = std::make_shared<base::TAnsweringDialogService>();
  base::SetDialogService(dialogs);
  std::string offered = "saved.GSF";
  // The query is static and the lambda holds references to this test's locals, so it must be taken
  // away before the test returns.
  TZEBDBGridSetting::SetSaveFileQuery(
      [&](const std::string& ext, const std::string& filter, std::string& name) {
        EXPECT_EQ(ext, "GSF");
        EXPECT_EQ(filter, "GridSetting Files(*.GSF)|*.GSF");
        // The query returns a full path, yet the setting later holds just "saved.GSF", since the
        // chosen file lies in the settings folder.
        name = offered.empty() ? "" : (Folder / offered).string();
        return !offered.empty();
      });
  TZEBDBGridSetting setting(nullptr, "gs");
  setting.SetPersistentValue(File);
  // Outside the designer the value goes, and no one is asked.
  setting.SetPersistentStyle(TPersistentStyle::psFromDFM);
  EXPECT_EQ(setting.GetPersistentValue(), "");
  EXPECT_TRUE(dialogs->Texts().empty());

  setting.SetDesigning(true);
  // The value is empty at this point, so going back to the file style asks nothing. That is why
  // Texts holds exactly one question further down.
  setting.SetPersistentStyle(TPersistentStyle::psFromFile);
  setting.SetPersistentValue(File);
  dialogs->QueueAnswer(base::kMrYes);  // load the file into the kept text
  setting.SetPersistentStyle(TPersistentStyle::psFromDFM);
  EXPECT_EQ(dialogs->Texts(), (std::vector<std::string>{"是否将文件内容装载到DFM？"}));
  base::TXmlDocument kept;
  kept.LoadFromString(setting.GetPersistentValue());
  EXPECT_EQ(kept.DocumentElement().Name(), "o:GridSetting");

  dialogs->QueueAnswer(base::kMrYes);  // save the kept text to a file the user names
  setting.SetPersistentStyle(TPersistentStyle::psFromFile);
  EXPECT_EQ(setting.GetPersistentValue(), "saved.GSF");
  setting.SetActive(true);
  // Two columns with the second 55 wide show that the content survived the way from file to kept
  // text and on to the new file.
  EXPECT_EQ(setting.Layout().ColSettings().GetCount(), 2);
  EXPECT_EQ(setting.Layout().ColSettings().GetItem(1)->GetDisplayWidth(), 55);

  dialogs->QueueAnswer(base::kMrNo);  // keep nothing
  setting.SetPersistentStyle(TPersistentStyle::psFromDFM);
  EXPECT_EQ(setting.GetPersistentValue(), "");
  setting.SetPersistentValue(Text(1));
  // From here the query returns false, as a cancelled dialog would.
  offered.clear();  // the save dialog is cancelled
  dialogs->QueueAnswer(base::kMrYes);
  // Active, the setting reopens from a file it has no name for.
  EXPECT_EQ(RaisedTextOrNothing([&] { setting.SetPersistentStyle(TPersistentStyle::psFromFile); }),
            "[gs]属性设置错误，未指定文件名");
  EXPECT_EQ(setting.GetPersistentValue(), "");
  TZEBDBGridSetting::SetSaveFileQuery(nullptr);
  base::SetDialogService(nullptr);
}

TEST_F(DBGridSettingComponent, DatabaseNeedsAClientWithADataSource) {
  TZEBDBGridSetting setting(nullptr, "gs");
  EXPECT_EQ(setting.GetDatabase(), nullptr);
  TRecordingGrid grid;
  setting.AddGridClient(&grid);
  EXPECT_EQ(setting.GetDatabase(), nullptr);
  // The grid is declared after the setting and so is destroyed first. Left registered, it would be
  // a dangling pointer during the setting's destructor.
  setting.RemoveGridClient(&grid);
}

}  // namespace
}  // namespace grids
