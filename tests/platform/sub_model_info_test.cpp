/*
 * Checks how rule definitions are saved and loaded as XML and as a binary stream, and how the
 * lists around them create, order and find their items. The round trips save one filled object,
 * load a second one from the result and compare the two field by field. The list tests start from
 * an info object built on a null argument and reach its tables, rules and fields through it.
 */
#include "platform/sub_model_info.h"

#include <gtest/gtest.h>

#include "base/stream.h"
#include "base/xml.h"
#include "platform/zeb_exception.h"
#include "platform/zeb_utils.h"

namespace zeb {
namespace {

TEST(SubModelRuleDef, XmlWritesOnlyFilledValuesAndReadsAbsentOnesEmpty) {
  base::TXmlDocument doc;
  auto root = doc.CreateRoot("Rule");
  TZEBSubModelReadonlyRuleDef def;
  def.Name = "只读规则";
  def.FieldConstraint = "Qty > 0";
  def.SaveToXML(root);
  // Asserted rather than expected, so the test stops here instead of indexing a child that does
  // not exist.
  ASSERT_EQ(root.ChildCount(), 2);
  EXPECT_EQ(root.Child(0).Name(), "a:Name");
  EXPECT_EQ(root.Child(1).Name(), "a:FieldConstraint");

  TZEBSubModelReadonlyRuleDef back;
  // Loading has to overwrite this with an empty text, because the XML holds no element for it;
  // otherwise a reused object would keep old values.
  back.Constraint = "stale";
  back.LoadFromXML(root);
  EXPECT_EQ(back.Name, "只读规则");
  EXPECT_EQ(back.Constraint, "");
  EXPECT_EQ(back.ConstraintErrMsg, "");
  EXPECT_EQ(back.Remark, "");
  EXPECT_EQ(back.FieldConstraint, "Qty > 0");
}

TEST(SubModelRuleDef, StreamRoundTripKeepsEveryTextIncludingEmptyOnes) {
  TZEBSubModelReadonlyRuleDef def;
  def.Name = "R1";
  def.Constraint = "";
  def.ConstraintErrMsg = "数量不能为负";
  def.Remark = "";
  def.FieldConstraint = "Name;Code";
  base::TMemoryStream stream;
  def.SaveToStream(stream);
  // Name: one length byte; the four others: int32 lengths.
  EXPECT_EQ(stream.Size(), 1 + 2 + 4 * 4 + 12 + 9);  // 数量不能为负 is 12 GBK bytes
  // Saving leaves the position behind the last byte written, so loading needs a rewind first.
  stream.SetPosition(0);
  TZEBSubModelReadonlyRuleDef back;
  back.LoadFromStream(stream);
  // Shows that loading consumed exactly what saving wrote, so data following in the same stream
  // would still line up.
  EXPECT_EQ(stream.Position(), stream.Size());
  EXPECT_EQ(back.Name, def.Name);
  EXPECT_EQ(back.Constraint, def.Constraint);
  EXPECT_EQ(back.ConstraintErrMsg, def.ConstraintErrMsg);
  EXPECT_EQ(back.Remark, def.Remark);
  EXPECT_EQ(back.FieldConstraint, def.FieldConstraint);
}

TEST(SubModelRuleDef, NameTooLongForItsLengthByteIsRefused) {
  TZEBSubModelRuleDef def;
  // One more than the 255 a single length byte can hold.
  def.Name = std::string(256, 'n');
  base::TMemoryStream stream;
  try {
    def.SaveToStream(stream);
    FAIL() << "no exception";
  } catch (const EZEBException& error) {
    EXPECT_EQ(error.ErrorNumber(), 27);
  }
}

TEST(SubModelRuleDefs, ListsMakeTheirOwnKindOfDefinition) {
  TZEBSubModelInfo info(nullptr);
  auto& table = info.TableInfos.Append("DB", "Element");
  table.RuleDefs[0].Add().Name = "a";
  table.ReadonlyRuleDefs.Add().Name = "b";
  // The static type is the same for both lists, so only the cast tells which kind each list
  // created.
  EXPECT_EQ(dynamic_cast<TZEBSubModelReadonlyRuleDef*>(&table.RuleDefs[0].Item(0)), nullptr);
  EXPECT_NE(dynamic_cast<TZEBSubModelReadonlyRuleDef*>(&table.ReadonlyRuleDefs.Item(0)), nullptr);
}

TEST(SubModelInfo, StartValuesNamesAndPositions) {
  TZEBSubModelInfo info(nullptr);
  EXPECT_EQ(info.Version, ZEBUtils::VersionToInteger("2.0.9"));
  EXPECT_EQ(info.TableInfos.Version, info.Version);
  EXPECT_EQ(info.GetText(), "");

  auto& second = info.TableInfos.Append(" DB ", " Element ");
  // Inserting at 0 moves the earlier table to index 1, yet the reference taken before must still
  // point to it.
  auto& first = info.TableInfos.Add(0, "DB", "Floor");
  EXPECT_EQ(&info.TableInfos.Item(0), &first);
  EXPECT_EQ(&info.TableInfos.Item(1), &second);
  EXPECT_EQ(second.DatabaseName(), "DB");
  EXPECT_EQ(second.TableName(), "Element");
  second.SetFilter("  FloorID = 1 ");
  EXPECT_EQ(second.Filter(), "FloorID = 1");
  EXPECT_EQ(second.Option, 1);
  EXPECT_TRUE(second.Flag1);
  EXPECT_TRUE(second.Flag2);
  EXPECT_FALSE(second.IsClipboard);
  second.FilterByMasterFieldNames.SetText("FloorID, ElementID");
  EXPECT_EQ(second.FilterByMasterFieldNames.Items(),
            (std::vector<std::string>{"FloorID", "ElementID"}));

  // A blank inside a field name is dropped too, not only those at its ends.
  auto& field = second.FieldInfos.Append("Element ID");
  EXPECT_EQ(field.Name(), "ElementID");
  EXPECT_EQ(field.FieldKind, 5);
  EXPECT_EQ(field.Reserved, 255);
  second.FieldInfos.Add(0, "Name");
  // The lookup ignores case and gives the current position, 1 after the insertion at 0; an unknown
  // name gives -1.
  EXPECT_EQ(second.FieldInfos.IndexOf("elementid"), 1);
  EXPECT_EQ(second.FieldInfos.IndexOf("Qty"), -1);
}

TEST(SubModelFieldPropNames, NamesAreAddedOnceWithoutRegardToCase) {
  TZEBSubModelFieldPropNames names;
  EXPECT_TRUE(names.Add("DataType"));
  EXPECT_FALSE(names.Add("DataType"));
  EXPECT_FALSE(names.Add(" datatype "));
  EXPECT_TRUE(names.Add(" FieldKind"));
  // A name of blanks only is refused like a duplicate, with false and no entry added.
  EXPECT_FALSE(names.Add("  "));
  EXPECT_EQ(names.Names(), (std::vector<std::string>{"DataType", "FieldKind"}));
  EXPECT_TRUE(names.Contains("FIELDKIND"));
}

}  // namespace
}  // namespace zeb
