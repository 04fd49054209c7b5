/*
 * Checks the custom polygon library: its classes and polygons, the naming rules, the tile layout
 * and the file handling. Most tests that need data build a small model in memory, wrap it in
 * TMXTPolyLibrary, change it and read the result back through the same object. The naming
 * functions take a callback that tells whether a name is in use, so they follow the library as it
 * grows. The last test saves models to disk and loads them again.
 */
#include "polygon/poly_library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/engine.h"
#include "engine/model.h"
#include "framework/system_model_source.h"
#include "platform/engine_loader.h"

namespace vde {
namespace {

// A library of two classes written by hand: A and B in "Columns", nothing in "Beams".
std::shared_ptr<zeb::IZEBModel> SmallLibrary() {
  // The source is local, so every call builds from the text again and a test can edit its model
  // without disturbing the others.
  orva::TSystemModelSource source;
  source.AddText(
      "database DB\n"
      "table CustomPolyType\nfield CustomPolyTypeID Key\nfield Description String\n"
      "columns CustomPolyTypeID Description\nvalues 1 \"Columns\"\nvalues 2 \"Beams\"\n"
      "table CustomPoly\nfield CustomPolyID Key\nfield CustomPolyTypeID Ref Table=CustomPolyType\n"
      "field Description String\nfield HorzSpace String\nfield VertSpace String\n"
      "field InsertPointX Double\nfield InsertPointY Double\nfield PolyData String\n"
      "columns CustomPolyID CustomPolyTypeID Description HorzSpace VertSpace InsertPointX "
      "InsertPointY PolyData\n"
      "values 1 1 \"A\" \"100*3\" \"100*2\" 150 100 "
      "\"(0,0,0,None),(300,0,0,None),(300,200,0,None)\"\n"
      "values 2 1 \"B\" \"100\" \"100\" 0 0 \"(0,0,50,CW),(100,0,50,CW)\"\n",
      "library.txt");
  return source.Build(*zeb::ZEBEngineUtils::GetEngine(""));
}

std::vector<std::string> NamesOf(const std::vector<TPolyLibraryItem>& items) {
  std::vector<std::string> names;
  for (const auto& item : items) names.push_back(item.Name);
  return names;
}

TEST(PolyLibrary, ReadAddUpdateAndDelete) {
  TMXTPolyLibrary library(SmallLibrary());
  EXPECT_EQ(NamesOf(library.Classes()), (std::vector<std::string>{"Columns", "Beams"}));
  TMXTPolyData a;
  ASSERT_TRUE(library.ReadPoly(1, a));
  EXPECT_EQ(a.Name, "A");
  EXPECT_EQ(a.InsertPoint, (geom::THVNVector2d{150, 100}));
  EXPECT_EQ(a.HorzSpace, "100*3");
  // An unknown id is reported by the return value, without an exception.
  EXPECT_FALSE(library.ReadPoly(99, a));

  a.Name = "C";
  const std::int32_t id = library.AddPoly(2, a);
  EXPECT_EQ(NamesOf(library.PolygonsOf(2)), (std::vector<std::string>{"C"}));
  a.PolyData = "(0,0,0,None),(10,0,0,None),(10,10,0,None)";
  // UpdatePoly replaces the geometry but keeps the stored name, so the polygon must still be
  // called C below.
  a.Name = "ignored";
  library.UpdatePoly(id, a);
  TMXTPolyData back;
  ASSERT_TRUE(library.ReadPoly(id, back));
  EXPECT_EQ(back.Name, "C");
  EXPECT_EQ(back.PolyData, a.PolyData);
  // Names are matched without regard to case: the stored one is C.
  EXPECT_TRUE(library.HasPolyName("c"));

  library.DeleteClass(1);
  EXPECT_EQ(NamesOf(library.Classes()), (std::vector<std::string>{"Beams"}));
  // Deleting a class takes its polygons along; 1 and 2 both belonged to class 1.
  EXPECT_FALSE(library.ReadPoly(1, back));
  EXPECT_FALSE(library.ReadPoly(2, back));
}

TEST(PolyLibrary, CopyImportAndNewNames) {
  TMXTPolyLibrary library(SmallLibrary());
  // Captures the library by reference, so names added later in the test count as taken.
  auto taken = [&](const std::string& n) { return library.HasPolyName(n); };
  TMXTPolyData a;
  library.ReadPoly(1, a);
  // Copying A twice: A-1, then A-2; a copy of A-1 is A-2 as well.
  a.Name = NextPolyCopyName(PolyCopyBase(a.Name), taken);
  EXPECT_EQ(a.Name, "A-1");
  library.AddPoly(1, a);
  EXPECT_EQ(NextPolyCopyName(PolyCopyBase("A"), taken), "A-2");
  // The base of A-1 is A, so copies of copies do not pile up suffixes such as A-1-1.
  EXPECT_EQ(NextPolyCopyName(PolyCopyBase("A-1"), taken), "A-2");
  // An imported A-3 is stored as A when the library has no A, else with the first free number.
  EXPECT_EQ(UniquePolyImportName("A-3", taken), "A-2");
  EXPECT_EQ(UniquePolyImportName("Z-3", taken), "Z");
  // B is in the library and the check ignores case, so b counts as taken and gets a number.
  EXPECT_EQ(UniquePolyImportName("b", taken), "b-1");
  // A new polygon named like a node gets the first free number, compared exactly.
  EXPECT_EQ(UniqueNewPolyName("A", taken), "A-2");
  EXPECT_EQ(UniqueNewPolyName("New", taken), "New");
}

TEST(PolyLibrary, RenameChecks) {
  // The number beside each name tells classes from polygons: a clash with the 0 entry gives the
  // class message, one with the 1 entry the polygon message.
  const std::vector<TPolyNameNode> others = {{"Columns", 0}, {"A", 1}};
  struct TCase {
    std::string Text;
    const char* Message;
  };
  // Length is counted with two bytes for a Chinese character: ten of them make 20 and pass, one
  // more letter makes 21 and fails. Clashes ignore case, and Beams passes because only Columns and
  // A are in the list.
  const TCase cases[] = {
      {"  ", "输入名称不能为空"},
      {"一二三四五六七八九十", ""},  // 20 bytes
      {"一二三四五六七八九十x", "输入名称长度必须少于20个字符"},
      {"123456789012345678901", "输入名称长度必须少于20个字符"},
      {"a", "输入名称与已有多边形重名"},
      {"COLUMNS", "输入名称与已有多边形类别重名"},
      {" Beams ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckPolyRename(c.Text, others), c.Message) << c.Text;
}

TEST(PolyLibrary, SevenTilesLieInRowsOfThreeThreeAndOne) {
  std::vector<int> rows;
  for (int i = 0; i < 7; ++i) {
    const TPolyRect r = PolyTileRect(i, 316, 316);
    EXPECT_EQ(r.Width(), 100);
    EXPECT_EQ(r.Height(), 100);
    EXPECT_LE(r.Right, 316);
    // A tile whose top differs from its predecessor's opens a new row. The empty test comes first,
    // so index -1 is never passed for the first tile.
    if (rows.empty() || PolyTileRect(i - 1, 316, 316).Top != r.Top) rows.push_back(0);
    ++rows.back();
    if (i % 3 == 0) {
      EXPECT_EQ(r.Left, 4);
    }
  }
  EXPECT_EQ(rows, (std::vector<int>{3, 3, 1}));
}

TEST(PolyLibrary, TheUsersLibraryIsNeverOverwritten) {
  const auto dir = std::filesystem::temp_directory_path() / "poly_library_test";
  // Clears what an aborted run may have left; an old user file would be kept by EnsureLibraryFile
  // and spoil the class count.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "shipped");
  const std::string shipped = (dir / "shipped" / kCustomPolyFile).string();
  TMXTPolyLibrary::SaveModel(*SmallLibrary(), shipped);
  // The user folder does not exist yet, so this call has to create it along with the file.
  const std::string path = TMXTPolyLibrary::EnsureLibraryFile((dir / "user").string(), shipped);
  ASSERT_TRUE(std::filesystem::exists(path));
  TMXTPolyLibrary library(TMXTPolyLibrary::LoadModel(path));
  library.AddClass("Mine");
  TMXTPolyLibrary::SaveModel(library.Model(), path);
  EXPECT_EQ(TMXTPolyLibrary::EnsureLibraryFile((dir / "user").string(), shipped), path);
  // Two shipped classes plus Mine make 3; a count of 2 would mean the second EnsureLibraryFile
  // call had copied the shipped file over the user's.
  EXPECT_EQ(TMXTPolyLibrary(TMXTPolyLibrary::LoadModel(path)).Classes().size(), 3u);
  // A file that is no library is refused.
  std::ofstream(dir / "bad.ZEB") << "not a model";
  EXPECT_ANY_THROW(TMXTPolyLibrary::LoadModel((dir / "bad.ZEB").string()));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vde
