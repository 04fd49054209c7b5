/*
 * Checks the report file, a compressed XML document holding a template, parameters and the data of
 * its sources. The fixture fills a store with two unlike sources, a table view and rows computed
 * in code, plus a one-cell template and one parameter. The tests write these through
 * TLURReportBuilder, then either inspect the XML directly or load it with ReadReportFile and
 * compare it with the originals. The last test builds its own models for references between tables
 * and feeds in damaged files.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "base/file_utils.h"
#include "base/xml.h"
#include "base/zlib_stream.h"
#include "report/lur_engine.h"
#include "report/lur_mxt_data_source.h"
#include "report/lur_zeb_data_source.h"
#include "report/report_builder.h"
#include "report_fixture.h"

namespace lur::test {
namespace {

namespace fs = std::filesystem;

// Row data whose third field has a Chinese name; row 2 has no Name.
class TNamedRows : public TBaseData {
 public:
  // Virtual dispatch in a constructor stops at this class, and the qualified call says so openly.
  // BuildFields only appends, so calling it again on the same list would add the three fields
  // twice.
  TNamedRows() : TBaseData(nullptr, nullptr) { TNamedRows::BuildFields(); }
  int RowCount() const override { return 2; }
  void BuildFields() override {
    FFields.push_back(std::make_unique<TReportField>("No", kLURTypeInteger, "序号"));
    FFields.push_back(std::make_unique<TReportField>("Name", kLURTypeText, "名称"));
    FFields.push_back(std::make_unique<TReportField>("数量", kLURTypeFloat, "数量"));
  }
  // Row and column count from 0. Column 0 gives 1 and 2, column 1 gives KZ1 and then null, and the
  // remaining column gives 2.5 and 4.0.
  base::Variant GetCellValue(int row, int column) const override {
    if (column == 0) return base::Variant(row + 1);
    if (column == 1) return row == 0 ? base::Variant("KZ1") : base::Variant::Null();
    return base::Variant(row == 0 ? 2.5 : 4.0);
  }
};

// Creates a folder on construction and deletes it with its contents on destruction. The process id
// keeps parallel test processes apart, but two live instances in one process would share the
// folder, and the first one destroyed would empty it for both.
struct TempFolder {
  fs::path Path = fs::temp_directory_path() / ("xrf_test_" + std::to_string(getpid()));
  TempFolder() { fs::create_directories(Path); }
  ~TempFolder() { fs::remove_all(Path); }
};

class ReportFile : public ::testing::Test {
 protected:
  void SetUp() override {
    auto engine = LUREngineUtils::GetEngine("");
    Store = engine->CreateDataStore();
    Model = PartModel();
    // The order of the two Add calls matters: the tests address Parts as source 0 and Rows as
    // source 1.
    Store->Add(std::make_shared<TLURZEBDataSource>(Model->FindTable("DB", "Part")->View("")),
               "Parts");
    Store->Add(std::make_shared<TLURMXTDataSource>(std::make_unique<TNamedRows>(), "Rows"), "Rows");
    Meta = engine->CreateMetaData();
    // The template names Rows as its source and has a single cell; the read-back test looks for
    // exactly these two facts.
    Meta->LoadFromString(R"(<LURReport version="1" dataSource="Rows"><Matrix rows="1" cols="1">
        <Cell row="0" col="0" text="=Name" expand="list"/></Matrix></LURReport>)",
                         "t.lur");
    Params = engine->CreateParameters();
    Params->Add("RBX_ProjectName", kLURTypeText).SetAsString("工程");
  }
  std::shared_ptr<IZEBModel> Model;
  std::shared_ptr<ILURDataStore> Store;
  std::shared_ptr<ILURMetaData> Meta;
  std::shared_ptr<ILURParameters> Params;
  TempFolder Folder;
};

TEST_F(ReportFile, InflatesToTheDocumentWithAutoNamesForWideNames) {
  auto path = (Folder.Path / "r.xrf").string();
  LURReportBuilder::BuildReportFile(Store, Meta, Params, path);
  base::TXmlDocument doc;
  // The file is one compressed block, so it must be inflated before it can be parsed as XML.
  doc.LoadFromString(base::ZDecompress(base::ReadFileBytes(path)));
  auto root = doc.DocumentElement();
  ASSERT_EQ(root.Name(), "TLURReportBuilder");
  std::vector<std::string> children;
  for (auto child : root.ChildNodes()) children.push_back(child.Name());
  EXPECT_EQ(children, (std::vector<std::string>{"MetaData", "Params", "DataStore"}));
  EXPECT_NE(root.FindChild("Params").Text().find("RBX_ProjectName"), std::string::npos);

  auto sources = root.FindChild("DataStore").ChildNodes();
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[0].Attribute("Name"), "Parts");
  // The display name is the caption that PartModel gives its table, not the name used in the
  // store.
  EXPECT_EQ(sources[0].Attribute("DisplayName"), "构件");
  auto parts = sources[0].FindChild("Table");
  EXPECT_EQ(parts.Attribute("Name"), "Part");
  // Key stays a key; the unstored field becomes long text and carries no values.
  auto fields = parts.FindChild("Fields").ChildNodes();
  EXPECT_EQ(fields[0].Attribute("Kind"), "0");
  // Extra is the sixth field PartModel adds, hence index 5. The text field made for the
  // enumeration follows the table's own six fields at index 6.
  EXPECT_EQ(fields[5].Attribute("Name"), "Extra");
  EXPECT_EQ(fields[5].Attribute("DataType"), "10");
  for (auto record : parts.FindChild("Records").ChildNodes())
    EXPECT_FALSE(record.HasAttribute("Extra"));
  // The enumeration's text field is added data of long text.
  EXPECT_EQ(fields[6].Attribute("Name"), "Kind_EnumString");
  EXPECT_EQ(fields[6].Attribute("Kind"), "2");

  auto rows = sources[1].FindChild("Table");
  auto rowFields = rows.FindChild("Fields").ChildNodes();
  ASSERT_EQ(rowFields.size(), 3u);
  EXPECT_EQ(rowFields[1].Attribute("Name"), "Name");
  EXPECT_EQ(rowFields[1].Attribute("Caption"), "名称");
  // A field name that is not plain ASCII is replaced by AutoFieldName and the field's index, here
  // 2. The original name survives only as the caption, and the records use the new name too.
  EXPECT_EQ(rowFields[2].Attribute("Name"), "AutoFieldName2");
  EXPECT_EQ(rowFields[2].Attribute("Caption"), "数量");
  EXPECT_EQ(rowFields[2].Attribute("DataType"), "7");
  auto records = rows.FindChild("Records").ChildNodes();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].Attribute("AutoFieldName2"), "2.5");
  EXPECT_FALSE(records[1].HasAttribute("Name"));  // null left out
  // Neither source refers to the other, so the Relations element is left out altogether rather
  // than written empty.
  EXPECT_FALSE(root.FindChild("DataStore").FindChild("Relations"));
}

TEST_F(ReportFile, ReadsBackTheSameRowsAndTemplate) {
  auto path = (Folder.Path / "r.xrf").string();
  LURReportBuilder::BuildReportFile(Store, Meta, Params, path);
  auto file = ReadReportFile(path);
  ASSERT_EQ(file.DataStore->Count(), 2);
  // Sources are matched by position and fields by name, since the copy may hold fields in other
  // places than the original.
  for (int s = 0; s < 2; ++s) {
    auto original = Store->Item(s).first;
    auto copy = file.DataStore->Item(s).first;
    EXPECT_EQ(file.DataStore->Item(s).second, Store->Item(s).second);
    ASSERT_EQ(copy->RecordCount(), original->RecordCount());
    for (int f = 0; f < original->FieldCount(); ++f) {
      auto* field = original->GetField(f);
      if (field->FieldName() == "Extra") continue;  // never copied
      auto* copied = copy->FieldByName(field->FieldName());
      ASSERT_NE(copied, nullptr) << field->FieldName();
      for (int r = 0; r < original->RecordCount(); ++r) {
        auto* a = original->GetRecord(r);
        auto* b = copy->GetRecord(r);
        // Null state is compared before the text, so a lost null, such as the missing Name in the
        // second row of Rows, is not mistaken for an empty string.
        EXPECT_EQ(b->IsNull(*copied), a->IsNull(*field)) << field->FieldName() << " row " << r;
        if (!a->IsNull(*field)) {
          EXPECT_EQ(b->AsString(*copied), a->AsString(*field))
              << field->FieldName() << " row " << r;
        }
      }
    }
  }
  // Loading the stored template into fresh metadata shows that the text in the file is complete
  // enough to work without the original.
  auto meta = LUREngineUtils::GetEngine("")->CreateMetaData();
  meta->LoadFromString(file.MetaDataXml, "copy.lur");
  EXPECT_EQ(meta->Cells().size(), 1u);
  EXPECT_EQ(meta->DefaultDataSource(), "Rows");
}

TEST_F(ReportFile, RelationsAreWrittenAndDamagedFilesRefused) {
  // A second source the parts refer to.
  auto model = Engine()->CreateModel(false);
  auto db = model->CreateDatabase("DB");
  auto floor = db->CreateTable("Floor");
  AddField(*floor->Schema(), TZEBFieldKind::fkPrimaryKey, "ID", TZEBDataType::dtInteger, "");
  auto item = db->CreateTable("Item");
  AddField(*item->Schema(), TZEBFieldKind::fkPrimaryKey, "ID", TZEBDataType::dtInteger, "");
  auto ref =
      item->Schema()->Fields().Add(TZEBFieldKind::fkForeignKey, "FloorID", TZEBDataType::dtInteger);
  // This is a copy of the properties, so the referenced table takes effect only through SetProps.
  // AddField cannot be used alone because it sets no reference.
  auto props = ref->Props();
  props.RefTableName = "Floor";
  ref->SetProps(props);
  model->SetState(TZEBState::Ready);
  auto store = LUREngineUtils::GetEngine("")->CreateDataStore();
  // Item goes in before Floor, so the first DataSource element in the XML, read further down, is
  // Item's.
  store->Add(std::make_shared<TLURZEBDataSource>(item->View("")), "Item");
  store->Add(std::make_shared<TLURZEBDataSource>(floor->View("")), "Floor");
  // No template is set, so the MetaData element must still be written, but with empty text.
  TLURReportBuilder builder;
  builder.SetDataStore(store);
  base::TXmlDocument doc;
  doc.LoadFromString(builder.BuildXml());
  auto relation =
      doc.DocumentElement().FindChild("DataStore").FindChild("Relations").FindChild("Relation");
  ASSERT_TRUE(relation);
  // The table referred to is the parent: Item.FloorID points to Floor.ID, so Floor is the parent
  // and FloorID the child key.
  EXPECT_EQ(relation.Attribute("Parent"), "Floor");
  EXPECT_EQ(relation.Attribute("Child"), "Item");
  EXPECT_EQ(relation.Attribute("ParentKey"), "ID");
  EXPECT_EQ(relation.Attribute("ChildKey"), "FloorID");
  EXPECT_TRUE(doc.DocumentElement().FindChild("MetaData").Text().empty());
  // A reference to another table is plain data in the copy; to its own table it stays one.
  auto itemFields = doc.DocumentElement()
                        .FindChild("DataStore")
                        .FindChild("DataSource")
                        .FindChild("Table")
                        .FindChild("Fields")
                        .ChildNodes();
  // Index 1 is FloorID. The link to Floor is kept in Relations, so the field itself no longer
  // needs to be a foreign key.
  EXPECT_EQ(itemFields[1].Attribute("Kind"), "2");
  // The model goes back to the design state to take another table, and must be ready again before
  // its view is used.
  model->SetState(TZEBState::Design);
  auto node = db->CreateTable("Node");
  AddField(*node->Schema(), TZEBFieldKind::fkPrimaryKey, "ID", TZEBDataType::dtInteger, "");
  auto parent = node->Schema()->Fields().Add(TZEBFieldKind::fkForeignKey, "ParentID",
                                             TZEBDataType::dtInteger);
  props = parent->Props();
  props.RefTableName = "Node";
  parent->SetProps(props);
  model->SetState(TZEBState::Ready);
  TLURZEBDataSource nodes(node->View(""));
  auto table = TLURReportBuilder::BuildTable(nodes, 0);
  auto copied = table->Schema()->Fields().Item(1);
  EXPECT_EQ(copied->Kind(), TZEBFieldKind::fkForeignKey);
  EXPECT_EQ(copied->Props().RefTableName, "Node");

  auto bad = (Folder.Path / "bad.xrf").string();
  base::AtomicWriteFile(bad, "not compressed");
  EXPECT_THROW(ReadReportFile(bad), ELUREngine);
  // This content inflates and parses, so it gets past the first check and must be refused for its
  // root element instead.
  base::AtomicWriteFile(bad, base::ZCompress("<Other/>"));
  EXPECT_THROW(ReadReportFile(bad), ELUREngine);
}

}  // namespace
}  // namespace lur::test
