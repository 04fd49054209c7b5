/*
 * Checks how polygon records move between library models: imported under free names or over
 * same-named polygons, exported into a new model, and read from a polygon file. Libraries are
 * built in memory from schema text plus hand-written rows. PolyRows flattens a model into class
 * and polygon strings, so one comparison covers contents, grouping and order. The fixture keeps an
 * empty library file in its own folder, and the export and load calls take its path.
 */
#include "polygon/poly_transfer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/system_model_source.h"
#include "platform/engine_loader.h"
#include "polygon/pgn_file.h"
#include "polygon/poly_library.h"
#include "polygon/polygon_test_support.h"
#include "shared/fixtures_dir.h"

namespace vde {
namespace {

// The placeholders stand right after each columns line, so inserted rows belong to that table.
// Rows must end in a newline: without it the last class row would run into the "table CustomPoly"
// line.
constexpr char kTransferSchema[] =
    "database DB\n"
    "table CustomPolyType\nfield CustomPolyTypeID Key\nfield Description String\n"
    "columns CustomPolyTypeID Description\n%TYPES%"
    "table CustomPoly\nfield CustomPolyID Key\nfield CustomPolyTypeID Ref Table=CustomPolyType\n"
    "field Description String\nfield HorzSpace String\nfield VertSpace String\n"
    "field InsertPointX Double\nfield InsertPointY Double\nfield PolyData String\n"
    "columns CustomPolyID CustomPolyTypeID Description HorzSpace VertSpace InsertPointX "
    "InsertPointY PolyData\n%POLYS%";

// A library written by hand: class rows and polygon rows ("id class name data").
std::shared_ptr<zeb::IZEBModel> TransferLibrary(const std::string& types,
                                                const std::string& polys) {
  std::string text = kTransferSchema;
  // Each placeholder is seven characters long, which is the count replaced; renaming one means
  // changing its count too. Empty strings leave both tables without rows, as SetUp needs.
  text.replace(text.find("%TYPES%"), 7, types);
  text.replace(text.find("%POLYS%"), 7, polys);
  orva::TSystemModelSource source;
  source.AddText(text, "library.txt");
  return source.Build(*zeb::ZEBEngineUtils::GetEngine(""));
}

std::string PolyRuleFile(const char* name) {
  return ZebFixturesDir() + "/../../data/Config/PolyMgr/" + name;
}

// name -> (class name, polygon text) of every polygon, and the class names.
std::vector<std::string> PolyRows(zeb::IZEBModel& model) {
  // The library class takes a shared_ptr, but the caller keeps ownership here. The empty deleter
  // lets the library go out of scope without destroying the model.
  TMXTPolyLibrary library(std::shared_ptr<zeb::IZEBModel>(&model, [](zeb::IZEBModel*) {}));
  std::vector<std::string> rows;
  for (const auto& c : library.Classes()) {
    rows.push_back("[" + c.Name + "]");
    for (const auto& p : library.PolygonsOf(c.ID)) {
      TMXTPolyData data;
      library.ReadPoly(p.ID, data);
      rows.push_back(p.Name + " " + data.PolyData);
    }
  }
  return rows;
}

std::shared_ptr<zeb::IZEBRecord> Row(zeb::IZEBModel& model, const char* table, int id) {
  return model.FindTable("DB", table)->ByID(id);
}

class PolyTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process ID keeps test processes running at the same time out of each other's folder,
    // which TearDown deletes whole.
    FFolder =
        std::filesystem::temp_directory_path() / ("poly_transfer_" + std::to_string(::getpid()));
    std::filesystem::create_directories(FFolder);
    FLibraryFile = (FFolder / "CustomPoly.ZEB").string();
    TMXTPolyLibrary::SaveModel(*TransferLibrary("", ""), FLibraryFile);
  }
  void TearDown() override { std::filesystem::remove_all(FFolder); }

  std::filesystem::path FFolder;
  std::string FLibraryFile;
};

// In the import cases the library's polygons are triangles and the source's are squares, so the
// shape in a result row tells which side it came from.
constexpr char kTri[] = "(0,0,0,None),(300,0,0,None),(300,200,0,None)";
constexpr char kSquare[] = "(0,0,0,None),(100,0,0,None),(100,100,0,None),(0,100,0,None)";

std::string PolyValues(int id, int type, const std::string& name, const char* data) {
  return "values " + std::to_string(id) + " " + std::to_string(type) + " \"" + name +
         "\" \"100\" \"100\" 0 0 \"" + data + "\"\n";
}

TEST_F(PolyTransfer, ImportAddsOrOverridesOnlyTheChosenRecords) {
  const std::string libraryTypes = "values 1 \"Columns\"\nvalues 2 \"Beams\"\n";
  const std::string libraryPolys = PolyValues(1, 1, "A", kTri) + PolyValues(2, 2, "B", kTri);
  // When both are added, source polygon A-3 comes back as A-1 and A as A-2: the old suffix is
  // dropped before a free one is sought. They land in the new class Columns-1, which has no A of
  // its own, so names are kept apart across classes too.
  auto source = TransferLibrary("values 1 \"Columns\"\nvalues 2 \"Walls\"\n",
                                PolyValues(1, 1, "A-3", kSquare) + PolyValues(2, 1, "A", kSquare) +
                                    PolyValues(3, 2, "C", kSquare));
  struct Case {
    const char* name;
    bool add;
    std::vector<std::pair<const char*, int>> chosen;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      // Every record, adding: the class and names already taken get the first free suffix.
      {"add all",
       true,
       {{kCustomPolyTypeTable, 1},
        {kCustomPolyTypeTable, 2},
        {kCustomPolyTable, 1},
        {kCustomPolyTable, 2},
        {kCustomPolyTable, 3}},
       {"[Columns]", std::string("A ") + kTri, "[Beams]", std::string("B ") + kTri, "[Columns-1]",
        std::string("A-1 ") + kSquare, std::string("A-2 ") + kSquare, "[Walls]",
        std::string("C ") + kSquare}},
      // Only polygons chosen: no class record is taken; the polygons join the library's class
      // of their class's name, made when it has none.
      {"add polygons only",
       true,
       {{kCustomPolyTable, 1}, {kCustomPolyTable, 3}},
       {"[Columns]", std::string("A ") + kTri, std::string("A-1 ") + kSquare, "[Beams]",
        std::string("B ") + kTri, "[Walls]", std::string("C ") + kSquare}},
      // Overriding: the polygon of the same name in the class of the same name is replaced.
      {"override",
       false,
       {{kCustomPolyTable, 2}},
       {"[Columns]", std::string("A ") + kSquare, "[Beams]", std::string("B ") + kTri}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Import changes its target, so each case starts from a fresh library; the source model is
    // shared by the cases.
    auto library = TransferLibrary(libraryTypes, libraryPolys);
    std::vector<std::shared_ptr<zeb::IZEBRecord>> chosen;
    for (const auto& [table, id] : c.chosen) chosen.push_back(Row(*source, table, id));
    ImportPolyRecords(source, library,
                      PolyRuleFile(c.add ? kImportPolysAddRule : kImportPolysOverrideRule), c.add,
                      chosen);
    EXPECT_EQ(PolyRows(*library), c.expected);
    // Tags must be back at 0, since a mark left on a shared source record would still be there in
    // the next case.
    for (const auto& r : chosen) EXPECT_EQ(r->Tag(), 0);
  }
}

TEST_F(PolyTransfer, ExportTakesAPartlyCheckedClassWithItsCheckedPolygons) {
  auto library = TransferLibrary("values 1 \"Columns\"\nvalues 2 \"Beams\"\n",
                                 PolyValues(1, 1, "A", kTri) + PolyValues(2, 1, "B", kSquare) +
                                     PolyValues(3, 2, "C", kSquare));
  // The class is chosen because it is partly checked; B and the other class are not.
  auto target = ExportPolyRecords(
      library, FLibraryFile, PolyRuleFile(kExportPolysRule),
      {Row(*library, kCustomPolyTypeTable, 1), Row(*library, kCustomPolyTable, 1)});
  EXPECT_EQ(PolyRows(*target), (std::vector<std::string>{"[Columns]", std::string("A ") + kTri}));
  // Two class rows and three polygon rows: exporting leaves the library as it was.
  EXPECT_EQ(PolyRows(*library).size(), 5u);
}

TEST_F(PolyTransfer, PolygonFileBecomesAPrivateLibraryAndBadFilesAreRefused) {
  // The user's folder holds the polygon file only, before and after.
  const auto pgn = FFolder / "user" / "section_new.PGN";
  std::filesystem::create_directories(pgn.parent_path());
  std::filesystem::copy_file(testing::PolygonFixture("section_new.PGN"), pgn);
  std::string tempPath;
  {
    TPolyImportSource source = LoadPolyImportSource(pgn.string(), FLibraryFile);
    ASSERT_TRUE(source.Model && source.Temp);
    tempPath = source.Temp->Path();
    // Masked to the permission bits, the mode must equal read, write and execute for the owner,
    // with nothing for group or others.
    EXPECT_EQ(std::filesystem::status(tempPath).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    const auto rows = PolyRows(*source.Model);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "[section_new]");
    EXPECT_EQ(rows[1], "矩形截面 (0,0,0,None),(600,0,0,None),(600,400,0,None),(0,400,0,None)");
  }
  // Leaving the block destroys the source, and its temporary path must vanish with it.
  EXPECT_FALSE(std::filesystem::exists(tempPath));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pgn.parent_path()), {}), 1);

  // The extension marks a library, so the content is read as a model and refused. The second case
  // fails as a polygon file, with another message.
  const auto junk = FFolder / "junk.PGNS";
  std::ofstream(junk) << "not a model";
  struct Bad {
    std::string path;
    const char* message;
  };
  for (const Bad& b : {Bad{junk.string(), kMsgPolySourceBad},
                       Bad{testing::PolygonFixture("no_horz.PGN"), kMsgPGNBadFormat}}) {
    SCOPED_TRACE(b.path);
    try {
      LoadPolyImportSource(b.path, FLibraryFile);
      // Reached only if nothing was thrown; without it a bad file that loads would pass unnoticed.
      ADD_FAILURE() << "loaded";
    } catch (const EPolyFileError& e) {
      EXPECT_STREQ(e.what(), b.message);
    }
  }
  EXPECT_TRUE(IsPolyLibraryFileName("a.pgns"));
  EXPECT_FALSE(IsPolyLibraryFileName("a.zeb"));
}

}  // namespace
}  // namespace vde
