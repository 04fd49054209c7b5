/*
 * Checks the three notepad files kept in a project's work folder: when they are created, how one
 * is opened, and how an already open one is recognised. OpenNotepad takes the project, a kind that
 * picks the text, doc or xls file, and a shell of callbacks; the fixture's shell records the
 * calls, so no desktop program starts. Documents count as open through a lock file beside them,
 * the text file through a running process that names it in its arguments. The last test therefore
 * starts real processes and waits for them.
 */
#include "framework/project_notepad.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QThread>

#include <algorithm>
#include <string>
#include <vector>

#include "base/file_utils.h"
#include "base/zip_file.h"
#include "framework/gui/qt_text.h"
#include "gui_test_util.h"

namespace orva {
namespace {

class ProjectNotepadTest : public ::testing::Test {
 protected:
  std::shared_ptr<IORVABaseProject> OpenProject() {
    const std::string path = FBox.MakeProject(FBox / "Tower.KVT");
    return ORVAProjectClass<TORVABaseProject>()(path, nullptr, true, false);
  }
  // A desktop that records what it opens and whether the program was minimised.
  TORVANotepadShell Shell(bool opens = true) {
    TORVANotepadShell shell;
    // Both callbacks capture the fixture, so a shell must not be used after the test has ended.
    // The opens flag is what the desktop is said to answer.
    shell.Open = [this, opens](const std::string& path) {
      FOpened.push_back(path);
      return opens;
    };
    shell.MinimiseProgram = [this] { ++FMinimised; };
    return shell;
  }

  test::TGuiSandbox FBox;
  std::vector<std::string> FOpened;
  int FMinimised = 0;
};

TEST_F(ProjectNotepadTest, FirstUseCreatesAllThreeThenOpensTheChosenOne) {
  const char* const names[] = {kNotepadTxt, kNotepadDoc, kNotepadXls};
  // The project is made and opened anew on each pass, so each kind gets its turn at the first use.
  // The kind is also the index into names.
  for (int kind = 0; kind < 3; ++kind) {
    auto project = OpenProject();
    const std::string folder = base::IncludeTrailingPathDelimiter(project->GetWorkDir());
    FOpened.clear();
    FMinimised = 0;
    ORVAProjectNotepadLog::OpenNotepad(*project, kind, Shell());
    for (const char* name : names) EXPECT_TRUE(base::FileExists(folder + name)) << name;
    EXPECT_EQ(FOpened, std::vector<std::string>{folder + names[kind]});
    // Only the two documents minimise the program; the text file leaves it as it is.
    EXPECT_EQ(FMinimised, kind == 0 ? 0 : 1) << "kind " << kind;
    project->Close();
  }
  EXPECT_TRUE(FBox.Dialogs().Texts().empty());
}

TEST_F(ProjectNotepadTest, DocumentsAreValidEmptyDocumentsAndPackedWithTheProject) {
  auto project = OpenProject();
  const std::string folder = base::IncludeTrailingPathDelimiter(project->GetWorkDir());
  // Opening the text file alone is enough to create the two documents as well.
  ORVAProjectNotepadLog::OpenNotepad(*project, 0, Shell());
  EXPECT_EQ(test::ReadAll(folder + kNotepadTxt), "");
  // rfind with start position 0 can match only at the beginning, so this is a prefix test. The
  // .doc file holds RTF, and the .xls file below holds an XML workbook.
  EXPECT_EQ(test::ReadAll(folder + kNotepadDoc).rfind("{\\rtf1", 0), 0u);
  const std::string workbook = test::ReadAll(folder + kNotepadXls);
  EXPECT_EQ(workbook.rfind("<?xml", 0), 0u);
  EXPECT_NE(workbook.find("ss:Name=\"记事本\""), std::string::npos);

  test::WriteAll(folder + kNotepadTxt, "会议纪要");
  project->SetKeepNotepad(true);
  const std::string saved = FBox / "Saved.KVT";
  project->SaveAs(saved);
  base::TZipFile zip;
  zip.Open(saved);
  std::vector<std::string> entries;
  for (int i = 0; i < zip.Count(); ++i) entries.push_back(zip.Entry(i).Name());
  for (const char* name : {kNotepadTxt, kNotepadDoc, kNotepadXls}) {
    // A count of exactly 1 fails both when a file was left out and when it was packed twice.
    EXPECT_EQ(std::count(entries.begin(), entries.end(), name), 1) << name;
  }
}

TEST_F(ProjectNotepadTest, AMissingTextFileRecreatesAllThree) {
  auto project = OpenProject();
  const std::string folder = base::IncludeTrailingPathDelimiter(project->GetWorkDir());
  test::WriteAll(folder + kNotepadDoc, "old");
  test::WriteAll(folder + kNotepadXls, "old");
  // The text file alone decides: it is missing, so both documents are written over although they
  // exist.
  ORVAProjectNotepadLog::OpenNotepad(*project, 2, Shell());
  EXPECT_NE(test::ReadAll(folder + kNotepadDoc), "old");
  EXPECT_NE(test::ReadAll(folder + kNotepadXls), "old");
  // With the text file there, nothing is made again.
  test::WriteAll(folder + kNotepadDoc, "kept");
  ORVAProjectNotepadLog::OpenNotepad(*project, 1, Shell());
  EXPECT_EQ(test::ReadAll(folder + kNotepadDoc), "kept");
}

TEST_F(ProjectNotepadTest, AnOpenDocumentOrAFailedOpeningIsReported) {
  auto project = OpenProject();
  const std::string folder = base::IncludeTrailingPathDelimiter(project->GetWorkDir());
  ORVAProjectNotepadLog::CreateNotepadFiles(folder);
  // Lays down a lock file in the manner of LibreOffice, which puts .~lock.NAME# beside a document
  // it has open.
  test::WriteAll(folder + ".~lock." + kNotepadXls + "#", "");
  struct TCase {
    int Kind;
    bool Opens;
    std::string Message;
    // Whether the shell's Open should have been called. An open document is reported before any
    // attempt, a failed opening only after one.
    bool Tried;
  };
  const std::vector<TCase> cases = {
      {2, true, "工程记事本文档：记事本.xls已经被打开了！", false},
      // A document no desktop program took is named with its place and what to do.
      {1, false,
       "无法打开工程记事本文档：记事本.doc！\r\n桌面没有打开.doc文件的默认程序。"
       "请为.doc文件设置默认程序后再试，或直接打开文件：\r\n" +
           folder + kNotepadDoc,
       true},
      {0, false,
       "无法打开工程记事本文档：记事本.txt！\r\n桌面没有打开.txt文件的默认程序。"
       "请为.txt文件设置默认程序后再试，或直接打开文件：\r\n" +
           folder + kNotepadTxt,
       true},
  };
  for (const TCase& c : cases) {
    FBox.Dialogs().ClearRecords();
    FOpened.clear();
    FMinimised = 0;
    ORVAProjectNotepadLog::OpenNotepad(*project, c.Kind, Shell(c.Opens));
    EXPECT_EQ(FBox.Dialogs().Texts(), std::vector<std::string>{c.Message}) << c.Kind;
    EXPECT_EQ(FOpened.empty(), !c.Tried) << c.Kind;
    // Even kind 1, which normally minimises the program, must not do so when the opening failed.
    EXPECT_EQ(FMinimised, 0) << c.Kind;
  }
}

TEST_F(ProjectNotepadTest, IsNotepadFileOpenByKind) {
  const std::string folder = FBox / "notes/";
  base::ForceDirectories(folder);
  ORVAProjectNotepadLog::CreateNotepadFiles(folder);
  for (const char* name : {kNotepadTxt, kNotepadDoc}) {
    test::WriteAll(folder + ".~lock." + name + "#", "");
  }
  EXPECT_FALSE(ORVAProjectNotepadLog::IsNotepadFileOpen(folder + "missing.doc"));
  EXPECT_FALSE(ORVAProjectNotepadLog::IsNotepadFileOpen(folder + kNotepadTxt))
      << "a lock file says nothing of a text file";
  EXPECT_TRUE(ORVAProjectNotepadLog::IsNotepadFileOpen(folder + kNotepadDoc));
  EXPECT_FALSE(ORVAProjectNotepadLog::IsNotepadFileOpen(folder + kNotepadXls));
}

TEST_F(ProjectNotepadTest, ATextNotepadIsOpenWhileTheEditorStartedOnItRuns) {
  // The Chinese letters and the space make the path differ from its URL form, so the url case
  // passes only if the escapes are decoded.
  const std::string folder = FBox / "工程 notes/";
  base::ForceDirectories(folder);
  ORVAProjectNotepadLog::CreateNotepadFiles(folder);
  const std::string text = folder + kNotepadTxt;
  std::string url = "file://";
  // The bytes are taken as unsigned because c >> 4 is an index; a negative char would point before
  // the table. A space (0x20) becomes %20, and 工 becomes %E5%B7%A5.
  for (unsigned char c : text) {
    static const char* const kHex = "0123456789ABCDEF";
    // The percent sign is escaped too, or a literal one in the path would be read as the start of
    // an escape.
    if (c < 128 && c != ' ' && c != '%') {
      url += static_cast<char>(c);
    } else {
      url += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  // Editors as the desktop starts them: the path, a relative path, a file URL.
  struct TCase {
    const char* Name;
    QString WorkFolder;
    QString Argument;
  };
  const std::vector<TCase> cases = {
      {"path", "/", ToQ(text)},
      {"relative", ToQ(folder), ToQ(kNotepadTxt)},
      {"url", "/", ToQ(url)},
  };
  for (const TCase& c : cases) {
    // Nothing may hold the file before an editor starts. From the second pass on, this also shows
    // that the ended editor no longer counts.
    EXPECT_FALSE(ORVAProjectNotepadLog::IsNotepadFileOpen(text)) << c.Name;
    QProcess editor;
    // The relative name can be resolved only against this folder; the other two cases run from the
    // root, where it gives no help.
    editor.setWorkingDirectory(c.WorkFolder);
    // Two commands keep the shell (and its arguments) alive; with one it would exec sleep.
    editor.start("/bin/sh", {"-c", "sleep 30; true", "editor", c.Argument});
    ASSERT_TRUE(editor.waitForStarted()) << c.Name;
    // Started is reported once the child is forked; its new command line shows a moment later.
    bool open = false;
    // Tries up to 100 times with pauses of 50 ms, so about five seconds at most, and stops at the
    // first success.
    for (int wait = 0; wait < 100 && !open; ++wait) {
      open = ORVAProjectNotepadLog::IsNotepadFileOpen(text);
      if (!open) QThread::msleep(50);
    }
    EXPECT_TRUE(open) << c.Name;
    EXPECT_FALSE(ORVAProjectNotepadLog::IsNotepadFileOpen(folder + kNotepadXls)) << c.Name;
    editor.kill();
    // kill only sends the signal. Without the wait, the next check could still find the process.
    editor.waitForFinished();
  }
  EXPECT_FALSE(ORVAProjectNotepadLog::IsNotepadFileOpen(text)) << "the editor has ended";
}

}  // namespace
}  // namespace orva
