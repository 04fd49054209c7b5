#include "model/core/edo_prop_values.h"

#include <gtest/gtest.h>

#include "base/dialogs.h"
#include "base/stream.h"
#include "model/core/common_utils.h"
#include "model/core/update_able_object.h"
#include "takeoff_fixture.h"

namespace mxt::test {
namespace {

class PropValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Model = TakeoffModel();
    Schema = PropSchema();
    Wall = AddElement(*Model, 1, 0, 1, "Q1");
  }
  std::shared_ptr<zeb::IZEBModel> Model;
  std::shared_ptr<zeb::IZEBDatabase> Schema;
  TElementRows Wall;
};

TEST_F(PropValuesTest, NamesResolveInRecordOrderAndPrivateValuesHideTheElements) {
  auto pv = PropValuesOf(Wall, Schema);
  struct TCase {
    const char* Name;
    const char* Owner;  // table of the record that owns the name
    const char* Text;
  };
  for (const TCase& c : std::vector<TCase>{
           {"Note", "ElementDrawObj", "edo"},       // EDO row before every other
           {"StartPtTopElev", "Wall", "层顶标高"},  // private record before _GEO
           {"Width", "Wall", ""},                   // private (public on the element: not copied)
           {"Thickness", "Wall_GEO", "240"},        // _GEO
           {"Material", "Wall_MXT", "现浇混凝土"},  // _MXT
           {"Description", "Element", "Q1"},        // Element row last
       }) {
    SCOPED_TRACE(c.Name);
    auto owner = pv->FindRecordOfField(c.Name);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->Table()->Name(), c.Owner);
    EXPECT_EQ(pv->GetString(c.Name), c.Text);
  }
  // A private null hides the element's value instead of falling through to it.
  pv->SetPrivateValue("StartPtTopElev", base::Variant::Null(), false);
  EXPECT_TRUE(pv->IsNull("StartPtTopElev"));
  EXPECT_EQ(pv->GetString("StartPtTopElev"), "");
  EXPECT_EQ(pv->FindElementField("StartPtTopElev")->GetAsString(), "层顶标高");
}

// Where a name was found is remembered between lookups: a field added or deleted in one of the
// records' schemas moves the name at once.
TEST_F(PropValuesTest, NamesFollowFieldsAddedAndDeleted) {
  auto pv = PropValuesOf(Wall, Schema);
  const auto ownerOf = [&](const char* name) {
    auto row = pv->FindRecordOfField(name);
    return row ? row->Table()->Name() : std::string();
  };
  EXPECT_EQ(ownerOf("Description"), "Element");
  EXPECT_EQ(ownerOf("Extra"), "");
  zeb::IZEBFieldSchemas& edoFields =
      Model->FindTable("Business", "ElementDrawObj")->Schema()->Fields();
  Model->SetState(zeb::TZEBState::Design);
  edoFields.Add(zeb::TZEBFieldKind::fkNormalData, "Description", zeb::TZEBDataType::dtShortString);
  Model->FindTable("Business", "Wall_GEO")
      ->Schema()
      ->Fields()
      .Add(zeb::TZEBFieldKind::fkNormalData, "Extra", zeb::TZEBDataType::dtInteger);
  Model->SetState(zeb::TZEBState::Ready);
  EXPECT_EQ(ownerOf("Description"), "ElementDrawObj");
  EXPECT_EQ(ownerOf("Extra"), "Wall_GEO");
  Model->SetState(zeb::TZEBState::Design);
  edoFields.Delete(edoFields.IndexOf("Description"));
  Model->SetState(zeb::TZEBState::Ready);
  EXPECT_EQ(ownerOf("Description"), "Element");
}

TEST_F(PropValuesTest, UnknownNamesRaiseExceptForFloatsAndLookups) {
  auto pv = PropValuesOf(Wall);
  for (auto read : std::vector<std::function<void()>>{
           [&] { pv->GetInteger("Nope"); }, [&] { pv->GetString("Nope"); },
           [&] { pv->GetBoolean("Nope"); }, [&] { pv->IsNull("Nope"); },
           [&] { pv->GetFieldValue("Nope"); }, [&] { pv->SetFloat("Nope", 1); },
           [&] { pv->SetNull("Nope"); }}) {
    try {
      read();
      ADD_FAILURE() << "no exception";
    } catch (const base::Exception& e) {
      EXPECT_STREQ(e.what(), "找不到属性 Nope 的值");
    }
  }
  EXPECT_EQ(pv->GetFloat("Nope"), 0.0);
  EXPECT_EQ(pv->GetStoredFloat("Nope"), 0.0);
  EXPECT_EQ(pv->FindField("Nope"), nullptr);
  EXPECT_FALSE(pv->HasField("Nope"));
}

TEST_F(PropValuesTest, GettersAnswerTheirOwnTypeOnceRegistered) {
  auto pv = PropValuesOf(Wall);
  TRecordingOwner object;
  pv->SetGetterObject(&object);
  TMXTUpdateAbleObject* seen = nullptr;
  pv->BeginRegister();
  pv->RegisterGetter("Thickness", TPropFloatGetter([&](TMXTUpdateAbleObject* o) {
                       seen = o;
                       return 180.0;
                     }));
  pv->RegisterGetter("TopElev", TPropFloatGetter([](TMXTUpdateAbleObject*) { return 3.0; }));
  pv->RegisterGetter("Width", TPropFloatGetter([](TMXTUpdateAbleObject*) { return 1.0; }));
  EXPECT_EQ(pv->GetFloat("Thickness"), 240.0);  // not searchable before EndRegister
  pv->EndRegister();

  EXPECT_EQ(pv->GetFloat("thickness"), 180.0);
  EXPECT_EQ(seen, &object);
  EXPECT_EQ(pv->GetStoredFloat("Thickness"), 240.0);
  EXPECT_EQ(pv->GetFloat("TopElev"), 3.0);  // a name only the getter knows
  EXPECT_EQ(pv->GetStoredFloat("TopElev"), 0.0);
  EXPECT_EQ(pv->GetFloat("Width"), 1.0);
  // A float getter does not answer integer reads.
  EXPECT_EQ(pv->GetInteger("Thickness"), 240);
  EXPECT_THROW(pv->GetInteger("TopElev"), base::Exception);

  pv->RegisterGetter("Note", TPropStringGetter([](TMXTUpdateAbleObject*) { return "got"; }));
  EXPECT_EQ(pv->GetString("Note"), "edo");
  pv->BeginRegister();
  pv->EndRegister();
  EXPECT_EQ(pv->GetString("Note"), "got");
}

// Getters are found case-blind among names of one length, told apart by any byte: past the
// first eight, at the edges of the letter ranges, and above 0x7F where a byte's low bits may
// spell a letter (0xE9 is no 'i', 0xC9 no 'I').
TEST_F(PropValuesTest, GetterNamesOfOneLengthAreToldApartByEveryByte) {
  const std::vector<std::string> names{"StartPtTopElev",
                                       "StartPtTopElew",
                                       "StartPtTop@lev",
                                       "StartPtTop`lev",
                                       "StartPtTop[lev",
                                       "StartPtTop{lev",
                                       "St@rtPtTopElev",
                                       "St`rtPtTopElev",
                                       "St[rtPtTopElev",
                                       "St{rtPtTopElev",
                                       "Sta\xE9tPtTopElev",
                                       "Sta\xC9tPtTopElev",
                                       "EndPtTopElev12",
                                       "EndPtTopElev1z",
                                       "A",
                                       "b"};
  auto pv = PropValuesOf(Wall);
  pv->BeginRegister();
  for (std::size_t k = names.size(); k-- > 0;) {
    const double value = static_cast<double>(k + 1);
    pv->RegisterGetter(names[k],
                       TPropFloatGetter([value](TMXTUpdateAbleObject*) { return value; }));
  }
  pv->EndRegister();
  auto swapCase = [](std::string text) {
    for (char& c : text)
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) c = static_cast<char>(c ^ 0x20);
    return text;
  };
  for (std::size_t k = 0; k < names.size(); ++k) {
    EXPECT_EQ(pv->GetFloat(names[k]), static_cast<double>(k + 1)) << k;
    EXPECT_EQ(pv->GetFloat(swapCase(names[k])), static_cast<double>(k + 1)) << k;
  }
  // Near misses: no getter, and no field of the records either.
  for (const char* miss : {"StartPtTopElex", "StartPtTop?lev", "StartPtTop\x7Flev",
                           "St?rtPtTopElev", "Sta\xE8tPtTopElev", "EndPtTopElev1{", "C"})
    EXPECT_EQ(pv->GetFloat(miss), 0.0) << miss;
}

// Elements of one class share one getter table; a later registration on one of them
// copies the table first, so the others keep answering as before.
TEST_F(PropValuesTest, SharedGetterTableIsCopiedBeforeALaterRegistration) {
  auto first = PropValuesOf(Wall);
  first->BeginRegister();
  first->RegisterGetter("TopElev", TPropFloatGetter([](TMXTUpdateAbleObject*) { return 3.0; }));
  EXPECT_EQ(first->ShareGetters(), nullptr);  // unfinished registration is not shared
  first->EndRegister();
  auto table = first->ShareGetters();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(first->ShareGetters(), table);

  auto second = PropValuesOf(AddElement(*Model, 2, 0, 1, "Q2"));
  ASSERT_TRUE(second->HasNoGetters());
  second->AdoptGetters(table);
  EXPECT_FALSE(second->HasNoGetters());
  EXPECT_EQ(second->GetFloat("topelev"), 3.0);
  second->AdoptGetters(nullptr);  // ignored once getters are set
  EXPECT_EQ(second->GetFloat("TopElev"), 3.0);

  second->BeginRegister();
  second->RegisterGetter("Thickness", TPropFloatGetter([](TMXTUpdateAbleObject*) { return 9.0; }));
  second->EndRegister();
  EXPECT_EQ(second->GetFloat("Thickness"), 9.0);
  EXPECT_EQ(second->GetFloat("TopElev"), 3.0);
  EXPECT_EQ(table->size(), 1u);
  EXPECT_EQ(first->GetFloat("Thickness"), 240.0);
  EXPECT_EQ(first->GetFloat("TopElev"), 3.0);
}

// A class's getter reads its elements wherever their updatable part lies in them, and reads 0
// from any other object, whatever order the objects come in.
TEST(ClassGetter, ReadsOnlyObjectsOfItsClassInAnyOrder) {
  struct TTag {
    virtual ~TTag() = default;
    int Tag = 0;
  };
  struct TBase : TTag, TMXTUpdateAbleObject {  // the updatable part is not at the start
    explicit TBase(double value) : Value(value) {}
    double Get() const { return Value; }
    double Value;
  };
  struct TDerived : TBase {
    TDerived() : TBase(2) {}
  };
  struct TLead {
    virtual ~TLead() = default;
    long Lead = 0;
  };
  struct TShifted : TLead, TBase {  // the base part further in again
    TShifted() : TBase(3) {}
  };
  struct TUnrelated : TMXTUpdateAbleObject {};
  TBase base(1);
  TDerived derived;
  TShifted shifted;
  TUnrelated unrelated;
  const TPropFloatGetter getter = FloatGetterOf(&TBase::Get);
  const std::vector<std::pair<TMXTUpdateAbleObject*, double>> reads{
      {&base, 1},      {&base, 1},      {&derived, 2}, {&shifted, 3}, {&shifted, 3},
      {&unrelated, 0}, {&unrelated, 0}, {&derived, 2}, {&base, 1},    {&unrelated, 0},
      {&shifted, 3},   {nullptr, 0},    {&base, 1}};
  for (std::size_t i = 0; i < reads.size(); ++i)
    EXPECT_EQ(getter(reads[i].first), reads[i].second) << "read " << i;
}

TEST_F(PropValuesTest, NewElementTakesPrivateValuesFromTheElementAndWritesTheBlob) {
  ASSERT_TRUE(Wall.EDO->IsNull("PropData"));
  auto pv = PropValuesOf(Wall, Schema);
  auto priv = pv->GetPropDataRecord();
  ASSERT_NE(priv, nullptr);
  EXPECT_EQ(priv->GetAsString("StartPtTopElev"), "层顶标高");
  EXPECT_EQ(priv->GetAsInteger("Grade"), 30);
  EXPECT_TRUE(priv->IsNull("Width"));  // public on the element
  EXPECT_TRUE(priv->IsNull("Note"));   // no flag: public
  ASSERT_FALSE(Wall.EDO->IsNull("PropData"));

  // A later object over the same row reads the private record back from the blob.
  pv->SetPrivateValue("Grade", 35, false);
  Wall.Mxt->SetAsInteger("Grade", 40);
  auto again = PropValuesOf(Wall, Schema);
  EXPECT_EQ(again->GetInteger("Grade"), 35);
}

TEST_F(PropValuesTest, PrivateWritesNotifyTheOwnerOnlyForPrivateNames) {
  auto pv = PropValuesOf(Wall, Schema);
  TRecordingOwner owner;
  pv->SetOwner(&owner);

  pv->SetPrivateValue("Thickness", 100.0, false);  // not private: nothing
  EXPECT_TRUE(owner.Calls.empty());
  EXPECT_EQ(Wall.Geo->GetAsFloat("Thickness"), 240.0);

  pv->SetPrivateValue("StartPtTopElev", "3.000", false);
  ASSERT_EQ(owner.Calls.size(), 2u);
  const auto& all = owner.Calls[0].Argv;
  const auto& one = owner.Calls[1].Argv;
  EXPECT_EQ(owner.Calls[0].Sender, pv.get());
  EXPECT_TRUE(all.AllFields);
  EXPECT_EQ(all.Field, nullptr);
  EXPECT_FALSE(one.AllFields);
  ASSERT_NE(one.Field, nullptr);
  EXPECT_EQ(one.Field->Name(), "StartPtTopElev");

  // Plain writes stay silent, and a private one stays out of the blob until saved.
  owner.Calls.clear();
  pv->SetString("StartPtTopElev", "4.000");
  EXPECT_TRUE(owner.Calls.empty());
  EXPECT_EQ(PropValuesOf(Wall, Schema)->GetString("StartPtTopElev"), "3.000");
  pv->SavePropData(*pv->GetPropDataRecord());
  EXPECT_EQ(PropValuesOf(Wall, Schema)->GetString("StartPtTopElev"), "4.000");
}

TEST_F(PropValuesTest, NullUnlessRequiredSetsNull) {
  auto pv = PropValuesOf(Wall, Schema);
  pv->SetPrivateValue("Grade", 50, true);
  EXPECT_TRUE(pv->IsNull("Grade"));
}

TEST_F(PropValuesTest, LoadFromEmptyStreamKeepsBlobAndRecord) {
  auto pv = PropValuesOf(Wall, Schema);
  const auto blob = Wall.EDO->GetValue("PropData");
  auto record = pv->GetPropDataRecord();
  base::TMemoryStream empty;
  pv->LoadPropDataFromStream(&empty);
  pv->LoadPropDataFromStream(nullptr);
  EXPECT_EQ(Wall.EDO->GetValue("PropData"), blob);
  EXPECT_EQ(pv->GetPropDataRecord(), record);

  // A non-empty stream replaces both.
  auto other = AddElement(*Model, 2, 0, 1, "Q2");
  auto otherPv = PropValuesOf(other, Schema);
  otherPv->SetPrivateValue("Grade", 7, false);
  base::TMemoryStream stream;
  MXTCommonUtils::BlobToStream(other.EDO->GetValue("PropData"), stream);
  pv->LoadPropDataFromStream(&stream);
  EXPECT_EQ(pv->GetInteger("Grade"), 7);
  EXPECT_EQ(Wall.EDO->GetValue("PropData"), other.EDO->GetValue("PropData"));
}

TEST_F(PropValuesTest, DamagedBlobIsReportedAndKeepsTheObjectUsable) {
  auto dialogs = std::make_shared<base::TAnsweringDialogService>();
  base::SetDialogService(dialogs);
  Wall.EDO->SetValue("PropData", base::Variant::FromBytes("\x05garbage"));
  auto pv = PropValuesOf(Wall, Schema);
  base::SetDialogService(nullptr);
  EXPECT_TRUE(dialogs->Texts().empty());  // no box per element: the container reports it
  EXPECT_TRUE(pv->HasDamagedPropData());
  ASSERT_NE(pv->GetPropDataRecord(), nullptr);
  EXPECT_EQ(pv->GetFloat("Thickness"), 240.0);
}

// A load finds each type's tables once for all its elements: every element still gets its own
// _GEO and _MXT rows and its own private values, and none where its type has no table.
TEST_F(PropValuesTest, TypeTablesFoundOnceGiveEachElementWhatItFindsAlone) {
  auto second = AddElement(*Model, 2, 0, 1, "Q2");
  PropValuesOf(Wall, Schema)->SetPrivateValue("Grade", 35, false);
  PropValuesOf(second, Schema)->SetPrivateValue("Grade", 36, false);
  auto fresh = AddElement(*Model, 3, 0, 2, "Q3");  // no blob yet: made from the element
  auto door = AddElement(*Model, 4, 4, 1, "M1");   // _GEO only, no private-property table
  auto beam = AddElement(*Model, 5, 15, 1, "L1");  // a type without any table
  // A later _GEO row of the same element: the first in table order stays the element's.
  AddRow(*Model->FindTable("Business", "Wall_GEO"), {{"ElementID", 1}, {"Width", 370.0}});
  auto same = [](const std::shared_ptr<zeb::IZEBRecord>& a,
                 const std::shared_ptr<zeb::IZEBRecord>& b) {
    return a && b ? a->IsSame(*b) : a == b;
  };
  auto text = [](const TMXTZEBEDOPropValues& values, const char* name) {
    return values.HasField(name) ? values.GetString(name) : std::string("(none)");
  };
  TMXTEDOTypeTables types(Schema);
  for (const TElementRows* rows : {&Wall, &door, &second, &beam, &fresh, &Wall}) {
    SCOPED_TRACE(rows->Element->GetAsString("Description"));
    auto alone = PropValuesOf(*rows, Schema);
    auto shared = std::make_shared<TMXTZEBEDOPropValues>(rows->EDO, rows->Element, types);
    EXPECT_TRUE(same(shared->GetGeoRecord(), rows->Geo));
    EXPECT_TRUE(same(shared->GetMXTRecord(), rows->Mxt));
    EXPECT_TRUE(same(shared->GetGeoRecord(), alone->GetGeoRecord()));
    ASSERT_EQ(shared->GetPropDataRecord() == nullptr, alone->GetPropDataRecord() == nullptr);
    for (const char* name : {"Grade", "Thickness", "Width", "Description"})
      EXPECT_EQ(text(*shared, name), text(*alone, name)) << name;
  }
  EXPECT_EQ(std::make_shared<TMXTZEBEDOPropValues>(second.EDO, second.Element, types)
                ->GetInteger("Grade"),
            36);
  EXPECT_NE(
      std::make_shared<TMXTZEBEDOPropValues>(Wall.EDO, Wall.Element, types)->GetPropDataRecord(),
      nullptr);
  EXPECT_EQ(
      std::make_shared<TMXTZEBEDOPropValues>(door.EDO, door.Element, types)->GetPropDataRecord(),
      nullptr);
}

TEST_F(PropValuesTest, SetElementRecordMovesTheRowToTheOtherElement) {
  auto pv = PropValuesOf(Wall);
  auto other = AddElement(*Model, 2, 0, 2, "Q2");
  other.Geo->SetAsFloat("Thickness", 370.0);

  pv->SetElementRecord(Wall.Element);  // the same row: nothing
  EXPECT_EQ(Wall.EDO->GetAsInteger("ElementID"), 1);
  pv->SetElementRecord(other.Element);
  EXPECT_EQ(Wall.EDO->GetAsInteger("ElementID"), 2);
  EXPECT_EQ(Wall.EDO->GetAsInteger("FloorID"), 2);
  EXPECT_EQ(pv->GetFloat("Thickness"), 370.0);
}

TEST_F(PropValuesTest, CloneCopiesTheRowAndItsPrivateValues) {
  auto pv = PropValuesOf(Wall, Schema);
  pv->SetPrivateValue("Grade", 45, false);
  auto copy = pv->Clone();
  auto row = copy->GetEDORecord();
  EXPECT_TRUE(row->IsDetached());
  EXPECT_FALSE(row->IsSame(*Wall.EDO));
  EXPECT_EQ(copy->GetString("Note"), "edo");
  EXPECT_EQ(copy->GetInteger("Grade"), 45);
  EXPECT_EQ(copy->GetFloat("Thickness"), 240.0);
}

}  // namespace
}  // namespace mxt::test
