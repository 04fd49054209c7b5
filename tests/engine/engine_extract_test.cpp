// What the engine extracts from a model for other parts: the XML table writer (report data)
// and sub-models (the grids' clipboard).

#include <gtest/gtest.h>

#include "base/xml.h"
#include "platform/sub_model_info.h"
#include "xir_fixture.h"

namespace zeb::test {
namespace {

// The document is saved to text and parsed again before checking, so escaping and encoding are
// tested too; the apostrophe and the Chinese character in the second row depend on that. Fields
// and records are expected in the order of the schema and the table.
TEST(TableXmlWriter, WritesSchemaAndRowsThatReadBack) {
  auto model = Takeoff();
  auto element = model->FindTable("DB", "Element");
  base::TXmlDocument document;
  Engine()->GetXmlWriter()->Write(document.CreateRoot("Report"), *element, true);
  base::TXmlDocument back;
  back.LoadFromString(document.SaveToString());
  base::TXmlNode table = back.DocumentElement().FindChild("Table");
  EXPECT_EQ(table.Attribute("Name"), "Element");
  auto fields = table.FindChild("Fields").ChildNodes();
  // Stops the test on a mismatch, because the lines below index the list directly, up to position
  // 6.
  ASSERT_EQ(static_cast<int>(fields.size()), element->Schema()->Fields().Count());
  EXPECT_EQ(fields[0].Attribute("Name"), "ID");
  EXPECT_EQ(fields[0].AttributeInt("Kind", -1), 0);
  EXPECT_EQ(fields[6].Attribute("Name"), "Qty");
  EXPECT_EQ(fields[6].AttributeInt("DataType", -1), static_cast<int>(TZEBDataType::dtFloat));
  auto records = table.FindChild("Records").ChildNodes();
  ASSERT_EQ(records.size(), 4u);
  for (std::size_t i = 0; i < records.size(); ++i) {
    auto record = element->Item(static_cast<int>(i));
    SCOPED_TRACE(record->ID());
    EXPECT_EQ(records[i].AttributeInt("ID", -1), record->ID());
    EXPECT_EQ(records[i].Attribute("Description"), record->GetAsString("Description"));
    // The default of -1 makes a missing attribute fail the comparison instead of passing as a zero
    // quantity.
    EXPECT_EQ(records[i].AttributeFloat("Qty", -1), record->GetAsFloat("Qty"));
    // A null writes nothing.
    EXPECT_EQ(records[i].HasAttribute("FloorID"), !record->IsNull("FloorID"));
    EXPECT_EQ(records[i].HasAttribute("UnitFlag"), !record->IsNull("UnitFlag"));
  }
  EXPECT_EQ(records[1].Attribute("Description"), "O'Neil 墙");
  EXPECT_TRUE(records[0].AttributeBool("UnitFlag", false));
  // Rows only.
  base::TXmlDocument plain;
  Engine()->GetXmlWriter()->Write(plain.CreateRoot("R"), *element, false);
  EXPECT_TRUE(plain.DocumentElement().FindChild("Table").FindChild("Fields").IsNull());
}

// Describes an extract of two tables and checks that rows, types and references fit together
// inside it. Element is narrowed by a filter, and Item then follows from the elements that were
// kept.
TEST(SubModel, HoldsTheDescribedTablesFieldsAndRows) {
  auto model = Takeoff();
  TZEBSubModelInfo info(Engine()->GetExpressionEngine());
  auto& elements = info.TableInfos.Append("DB", "Element");
  // FloorID is not among the three fields extracted below, so the filter has to be judged on the
  // source rows. Only element 10 meets both conditions.
  elements.SetFilter("Code = 7 and FloorID = 1");
  for (const char* name : {"ID", "Name", "Code"}) elements.FieldInfos.Append(name);
  auto& code = elements.FieldInfos.Item(2);
  // The changed property is named in PropNames as well as set. The integer Code then becomes a
  // string field in the extract and reads as "7".
  code.PropNames.Add("DataType");
  code.DataType = static_cast<std::uint8_t>(TZEBDataType::dtString);
  auto& items = info.TableInfos.Append("DB", "Item");
  // Keeps the items whose ElementID points to an element in the extract, here 100 and 101, both of
  // element 10. The master table has to be described too: the last check below asks for Item alone
  // and expects an exception.
  items.FilterByMasterFieldNames.SetText("ElementID");

  auto sub = model->CreateSubModel(info);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->State(), TZEBState::Ready);
  auto subElements = sub->FindTable("DB", "Element");
  ASSERT_NE(subElements, nullptr);
  EXPECT_EQ(subElements->Schema()->Fields().Count(), 3);
  EXPECT_EQ(subElements->Schema()->Fields().ByName("Code")->DataType(), TZEBDataType::dtString);
  ASSERT_EQ(subElements->Count(), 1);
  EXPECT_EQ(subElements->Item(0)->ID(), 10);
  EXPECT_EQ(subElements->Item(0)->GetAsString("Code"), "7");
  auto subItems = sub->FindTable("DB", "Item");
  EXPECT_EQ(IdsOf(*subItems->Select("")), (std::vector<int>{100, 101}));
  // Rows reach the extract's own masters; the source is untouched.
  EXPECT_EQ(subItems->ByID(100)->Ref("~ElementID")->GetAsString("Name"), "KZ1");
  EXPECT_EQ(sub->FindTable("DB", "Floor"), nullptr);
  EXPECT_EQ(model->FindTable("DB", "Element")->Count(), 4);

  // Errors name what is wrong.
  TZEBSubModelInfo bad(nullptr);
  bad.TableInfos.Append("DB", "Nowhere");
  EXPECT_THROW(model->CreateSubModel(bad), EZEBException);
  TZEBSubModelInfo late(nullptr);
  late.TableInfos.Append("DB", "Item").FilterByMasterFieldNames.SetText("ElementID");
  EXPECT_THROW(model->CreateSubModel(late), EZEBException);
}

// Area takes its expression from the field's properties, while Qty holds one per record. Both are
// turned into plain data: Area keeps its computed value, 3 * 2 = 6, and Qty keeps the text "Width
// + 1" instead of the result 4.
TEST(SubModel, ComputedFieldsBecomePlainData) {
  auto model = Engine()->CreateModel(true);
  auto wall = model->CreateDatabase("DB")->CreateTable("Wall");
  AddKeyed(*wall->Schema());
  AddData(*wall->Schema(), "Width", TZEBDataType::dtFloat);
  auto area = wall->Schema()->Fields().Add(TZEBFieldKind::fkCalc, "Area", TZEBDataType::dtFloat);
  auto props = area->Props();
  props.CalcExpr = "Width * 2";
  // The properties were edited in a local copy, so the expression takes effect only once they are
  // handed back.
  area->SetProps(props);
  wall->Schema()->Fields().Add(TZEBFieldKind::fkExpr, "Qty", TZEBDataType::dtFloat);
  model->SetState(TZEBState::Ready);
  auto row = Add(*wall, {{"ID", 1}, {"Width", 3.0}});
  row->Field("Qty")->SetExprText("Width + 1");

  TZEBSubModelInfo info(nullptr);
  auto& table = info.TableInfos.Append("DB", "Wall");
  for (const char* name : {"ID", "Width", "Area", "Qty"}) table.FieldInfos.Append(name);
  // As the clipboard describes computed fields: plain data, expression fields as text.
  for (int i : {2, 3}) {
    auto& field = table.FieldInfos.Item(i);
    field.PropNames.Add("FieldKind");
    field.PropNames.Add("DataType");
    field.FieldKind = static_cast<std::uint8_t>(TZEBFieldKind::fkNormalData);
    // The type decides what is carried over for Qty at index 3: as a string field it receives the
    // expression text. Area at index 2 stays a float and receives the number.
    field.DataType =
        static_cast<std::uint8_t>(i == 3 ? TZEBDataType::dtString : TZEBDataType::dtFloat);
  }
  auto sub = model->CreateSubModel(info);
  auto copy = sub->FindTable("DB", "Wall")->ByID(1);
  EXPECT_EQ(copy->Field("Area")->Kind(), TZEBFieldKind::fkNormalData);
  EXPECT_DOUBLE_EQ(copy->GetAsFloat("Area"), 6);
  EXPECT_EQ(copy->GetAsString("Qty"), "Width + 1");
}

}  // namespace
}  // namespace zeb::test
