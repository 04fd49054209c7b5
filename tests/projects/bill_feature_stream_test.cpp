#include "projects/bill_feature_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/stream.h"
#include "base/variant.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/engine_loader.h"
#include "platform/model_stream.h"

namespace mxt {
namespace {

// Features written in the given layout: record 4 shown, record 5 not.
std::string Stream(std::shared_ptr<zeb::IZEBModel> model) {
  auto table = model->FindTable("DB", "BQSpec");
  for (int id : {4, 5}) {
    auto record = table->NewRecord();
    record->SetID(id);
    record->SetAsString("Description", id == 4 ? "砂浆" : "备注");
    record->SetAsString("BQSpecValID", "M5");
    record->SetAsBoolean("OutPutFlag", id == 4);
    table->Append(record);
  }
  base::TMemoryStream stream;
  zeb::TZEBTableStreamBuilder::WriteData(stream, *table);
  return stream.ToString();
}

// A model with one database holding the four bill tables, each row's "BQSpecInfo" given.
std::shared_ptr<zeb::IZEBModel> BillModel(const std::string& database,
                                          const std::vector<base::Variant>& values) {
  auto model = zeb::ZEBEngineUtils::GetEngine("")->CreateModel(false);
  auto db = model->CreateDatabase(database);
  for (const char* name :
       {"OwnerBQ", "ElementBQWorkQtyItem", "NMElementBQWorkQtyItem", "ElementBQWorkItem"}) {
    auto& fields = db->CreateTable(name)->Schema()->Fields();
    fields.Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID");
    fields.Add(zeb::TZEBFieldKind::fkNormalData, "BQSpecInfo", zeb::TZEBDataType::dtBlob);
  }
  model->SetState(zeb::TZEBState::Ready);
  for (int i = 0; i < db->TableCount(); ++i)
    for (const auto& value : values) {
      auto record = db->Table(i)->NewRecord();
      record->SetValue("BQSpecInfo", value);
      db->Table(i)->Append(record);
    }
  return model;
}

std::string FeatureBytes(const zeb::IZEBRecord& row) {
  return row.IsNull("BQSpecInfo") ? std::string("<null>") : row.GetValue("BQSpecInfo").AsBytes();
}

// Hand-made: a record count, then per record its id and, per field, a null byte and the
// value (key again as int32; short texts with a byte length, long texts with an int32 one;
// Booleans as one byte). 砂浆 and 备注 in GBK.
const std::string kOlder(
    "\x02\x00\x00\x00"
    "\x04\x00\x00\x00"
    "\x00\x04\x00\x00\x00"
    "\x00\x04\xc9\xb0\xbd\xac"
    "\x00\x02M5"
    "\x00\x01"
    "\x05\x00\x00\x00"
    "\x00\x05\x00\x00\x00"
    "\x00\x04\xb1\xb8\xd7\xa2"
    "\x00\x02M5"
    "\x00\x00",
    46);
const std::string kNewer(
    "\x02\x00\x00\x00"
    "\x04\x00\x00\x00"
    "\x00\x04\x00\x00\x00"
    "\x00\x04\x00\x00\x00\xc9\xb0\xbd\xac"
    "\x00\x02\x00\x00\x00M5"
    "\x00\x01"
    "\x00\x00"
    "\x05\x00\x00\x00"
    "\x00\x05\x00\x00\x00"
    "\x00\x04\x00\x00\x00\xb1\xb8\xd7\xa2"
    "\x00\x02\x00\x00\x00M5"
    "\x00\x00"
    "\x00\x00",
    62);

TEST(BQSpecStream, LayoutsMatchTheHandMadeBytesAndConvertToTheNewer) {
  ASSERT_EQ(kOlder.size(), 46u);
  EXPECT_EQ(Stream(BuildBQSpecModel(false)), kOlder);
  EXPECT_EQ(Stream(BuildBQSpecModel2(true)), kNewer);
  // Any stored layout reads as the newer one with the flag false.
  for (const auto& bytes : {kOlder, kNewer}) {
    auto model = ReadBQSpecAnyLayout(bytes);
    base::TMemoryStream out;
    zeb::TZEBTableStreamBuilder::WriteData(out, *model->FindTable("DB", "BQSpec"));
    EXPECT_EQ(out.ToString(), kNewer);
  }
  // Bytes that read in no layout, or leave bytes over, raise with a message.
  for (const std::string& bad :
       {kOlder.substr(0, 20), kOlder + "x", std::string("\xff\xff\xff\x7f", 4)})
    EXPECT_THROW(ReadBQSpecAnyLayout(bad), std::exception);
}

TEST(BQSpecStream, UpgradeAddsTheFlagAndConvertMakesTheNewerLayout) {
  const std::string bad = "not a table";
  const std::string emptyTable(4, '\0');
  auto model = BillModel("Business", {base::Variant::FromBytes(kOlder), base::Variant(),
                                      base::Variant::FromBytes(""), base::Variant::FromBytes(bad)});
  UpgradeBQSpecInfos(*model);
  auto older = BuildBQSpecModel(true);
  for (const char* name :
       {"OwnerBQ", "ElementBQWorkQtyItem", "NMElementBQWorkQtyItem", "ElementBQWorkItem"}) {
    auto table = model->FindTable("Business", name);
    LoadBQSpecInfo(*table->Item(0), *older);
    auto spec = older->FindTable("DB", "BQSpec");
    ASSERT_EQ(spec->Count(), 2) << name;
    for (int i = 0; i < spec->Count(); ++i) {
      EXPECT_FALSE(spec->Item(i)->IsNull("ManualInputFlag"));
      EXPECT_FALSE(spec->Item(i)->GetAsBoolean("ManualInputFlag"));
    }
    EXPECT_EQ(spec->Item(0)->GetAsString("Description"), "砂浆");
    // Null and empty values become the stream of an empty table; a bad row stays as it was.
    EXPECT_EQ(FeatureBytes(*table->Item(1)), emptyTable) << name;
    EXPECT_EQ(FeatureBytes(*table->Item(2)), emptyTable) << name;
    EXPECT_EQ(FeatureBytes(*table->Item(3)), bad) << name;
  }
  EXPECT_FALSE(TryLoadBQSpecInfo(*model->FindTable("Business", "OwnerBQ")->Item(0)));

  ConvertBQSpecInfos(*model);
  auto row = model->FindTable("Business", "ElementBQWorkItem")->Item(0);
  EXPECT_EQ(FeatureBytes(*row), kNewer);
  EXPECT_EQ(FeatureBytes(*model->FindTable("Business", "OwnerBQ")->Item(3)), bad);
}

TEST(BQSpecStream, ModelWithoutBusinessIsLeftAlone) {
  auto model = BillModel("Other", {base::Variant::FromBytes(kOlder)});
  UpgradeBQSpecInfos(*model);
  ConvertBQSpecInfos(*model);
  EXPECT_EQ(FeatureBytes(*model->FindTable("Other", "OwnerBQ")->Item(0)), kOlder);
}

// A model is loaded again and again, after loads that fail too: each load replaces the
// records, a failed one leaves the table empty and the model ready for the next.
TEST(BQSpecStream, AModelTakesLoadAfterLoadAndAfterAFailedOne) {
  const struct {
    std::shared_ptr<zeb::IZEBModel> Model;
    const std::string& Own;
    const std::string& Other;
  } cases[] = {{BuildBQSpecModel(false), kOlder, kNewer},
               {BuildBQSpecModel2(true), kNewer, kOlder}};
  for (const auto& c : cases) {
    auto table = c.Model->FindTable("DB", "BQSpec");
    for (int round = 0; round < 2; ++round) {
      LoadBQSpecBytes(c.Own, *c.Model);
      ASSERT_EQ(table->Count(), 2);
      EXPECT_EQ(table->Item(1)->GetAsString("Description"), "备注");
      LoadBQSpecBytes(c.Own, *c.Model);
      EXPECT_EQ(table->Count(), 2);
      EXPECT_THROW(LoadBQSpecBytes(c.Other, *c.Model), std::exception);
      EXPECT_EQ(table->Count(), 0);
      EXPECT_EQ(c.Model->State(), zeb::TZEBState::Ready);
    }
  }
}

}  // namespace
}  // namespace mxt
