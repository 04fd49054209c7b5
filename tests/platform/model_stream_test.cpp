/*
 * Checks the stored binary form of models, schemas, fields and records by writing them to memory
 * streams, comparing the bytes with hand-written ones and reading them back. Fixtures are hex
 * text: StreamBytes turns it into stream content, and StreamHex shows output in the same notation.
 * The model's state steers the results: schemas are built in the design state, the data part is
 * read in the load state, and Ready turns the rows into live ones. A written stream is rewound
 * before it is read, and a position equal to its size afterwards shows that nothing was left over.
 */
#include "platform/model_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/stream.h"
#include "base/variant.h"
#include "engine/engine.h"
#include "platform/engine_loader.h"
#include "platform/model_fixture.h"
#include "platform/zeb_exception.h"

namespace zeb {
namespace {

std::shared_ptr<IZEBEngine> StreamEngine() {
  return ZEBEngineUtils::GetEngine("");
}

// Upper-case pairs with one space between them, so the bytes 0D 5A give "0D 5A" and no bytes give
// an empty text. The loop variable is unsigned so that a byte such as FE indexes the digits at 15
// and 14; a signed char could give a negative index.
std::string StreamHex(std::string_view bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (unsigned char c : bytes) {
    if (!text.empty()) text += ' ';
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

// The inverse of StreamHex. Spaces may stand between pairs but not inside one, which is why
// continued fixture lines can start with a space. A pair that does not start with a hex digit
// makes std::stoi throw.
std::string StreamBytes(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    i += 2;
  }
  return bytes;
}

std::string WriteModel(IZEBModel& model) {
  base::TMemoryStream stream;
  TZEBModelStreamBuilder::WriteToStream(stream, model);
  return stream.ToString();
}

// Passes only if the call throws EZEBException with exactly this number and text. Returning
// normally is recorded as a failure, and an exception of another type leaves the helper, so that
// the test framework reports it against the running test.
template <class TCall>
void ExpectZEBError(TCall&& call, std::int32_t number, const std::string& message) {
  try {
    call();
    ADD_FAILURE() << "no exception; expected " << message;
  } catch (const EZEBException& error) {
    EXPECT_EQ(error.ErrorNumber(), number);
    EXPECT_EQ(error.Message(), message);
  }
}

// The copy is checked twice: object by object against the source, then by writing it again and
// comparing bytes, which also catches a difference that the object comparison does not look at.
TEST(ModelStream, SampleModelRoundTripsWithEverythingInOrder) {
  auto source = test::BuildSampleModel(*StreamEngine());
  const std::string bytes = WriteModel(*source);

  auto copy = StreamEngine()->CreateModel(false);
  base::TMemoryStream stream = base::TMemoryStream::View(bytes);
  TZEBModelStreamBuilder::ReadFromStream(stream, *copy);

  // A reader that skipped a trailing part could still produce a plausible model, so the position
  // is compared with the size before the content is.
  EXPECT_EQ(stream.Position(), stream.Size());
  EXPECT_EQ(copy->State(), TZEBState::Load);
  test::ExpectSameModel(*source, *copy);
  copy->SetState(TZEBState::Ready);  // the references read back are whole
  EXPECT_EQ(StreamHex(WriteModel(*copy)), StreamHex(bytes));
}

TEST(ModelStream, EmptyModelIsExactlyTheHeaderAndEmptyParts) {
  // Short texts carry a one-byte length and long texts a four-byte one, low byte first: 0D is the
  // 13 characters of the header text and 05 the 5 of the version. The whole empty model is 14 + 6
  // + 4 + 12 + 8 + 4 = 48 bytes.
  const std::string expected = StreamBytes(
      "0D 5A 45 42 4D 6F 64 65 6C 20 46 69 6C 65"  // SS "ZEBModel File"
      " 05 32 2E 33 2E 38"                         // SS "2.3.8"
      " 00 00 00 00"                               // four empty short texts
      " 00 00 00 00 00 00 00 00 00 00 00 00"       // three empty long texts
      " 00 00 00 00 00 00 00 00"                   // no extended properties, no constants
      " 00 00 00 00");                             // no databases
  auto model = StreamEngine()->CreateModel(false);
  EXPECT_EQ(StreamHex(WriteModel(*model)), StreamHex(expected));
}

TEST(ModelStream, HeaderIsMatchedWithoutRegardToCaseAndAnyVersionIsRead) {
  std::string bytes = WriteModel(*StreamEngine()->CreateModel(false));
  // Offset 0 holds the length byte 0D, so the text fills 1 to 13; offset 14 holds 05 and the
  // version fills 15 to 19. Both replacements keep the length of what they replace, otherwise the
  // length bytes would no longer fit and the read would fail for another reason.
  bytes.replace(1, 13, "zebmodel FILE");
  bytes.replace(15, 5, "9.9.9");
  auto model = StreamEngine()->CreateModel(false);
  base::TMemoryStream stream = base::TMemoryStream::View(bytes);
  TZEBModelStreamBuilder::ReadFromStream(stream, *model);
  EXPECT_EQ(model->DatabaseCount(), 0);
  EXPECT_EQ(model->State(), TZEBState::Load);
}

TEST(ModelStream, ForeignHeaderIsRefused) {
  // 0C is the true length of the 12 characters that follow, so the header is a well-formed short
  // text that merely differs from the expected one. The refusal therefore comes from comparing the
  // text and not from running out of bytes.
  base::TMemoryStream stream(StreamBytes("0C") + "ZEBModel Fil" + StreamBytes("05") + "2.3.8");
  auto model = StreamEngine()->CreateModel(false);
  ExpectZEBError([&] { TZEBModelStreamBuilder::ReadFromStream(stream, *model); }, -1,
                 "非法ZEB模型二进制文件");
}

TEST(ModelStream, EveryTruncationFailsInTheReadNeverSilently) {
  auto source = test::BuildSampleModel(*StreamEngine());
  const std::string bytes = WriteModel(*source);
  // Cuts fall at 0, 7, 14 and so on. As 7 shares no factor with 4 or 8, they land at changing
  // offsets within the four-byte and eight-byte values. The full size is excluded by the loop
  // condition, since an uncut stream has to be readable.
  for (std::size_t size = 0; size < bytes.size(); size += 7) {
    auto model = StreamEngine()->CreateModel(false);
    // The cut is made on a string_view, so it refers to bytes, which outlives the stream;
    // std::string's own substr would hand over a temporary that dies at the end of the statement.
    base::TMemoryStream stream = base::TMemoryStream::View(std::string_view(bytes).substr(0, size));
    EXPECT_THROW(TZEBModelStreamBuilder::ReadFromStream(stream, *model), base::Exception)
        << "cut at " << size;
  }
}

// A read up to a table stops right after that table's record block: every cut of the stream
// before that point fails (never an empty or shorter table), every cut after it reads the
// same, and the tables after it keep no records.
TEST(ModelStream, ReadUpToATableStopsAfterItsBlockAndNeedsNothingBeyond) {
  auto source = test::BuildFloorModel(*StreamEngine(), 50);
  const std::string bytes = WriteModel(*source);
  std::optional<std::size_t> end;  // where the read stops
  for (std::size_t size = 0; size <= bytes.size(); ++size) {
    auto model = StreamEngine()->CreateModel(false);
    base::TMemoryStream stream = base::TMemoryStream::View(std::string_view(bytes).substr(0, size));
    try {
      TZEBModelStreamBuilder::ReadFromStreamUpTo(stream, *model, {{"Business", "Floor"}});
    } catch (const base::Exception&) {
      // Once one length has been read successfully, a longer one must not fail. A failure is thus
      // accepted only while end is still empty.
      ASSERT_FALSE(end) << "read at " << *end << " but failed at " << size;
      continue;
    }
    // The first length that reads fixes the stopping point, and the assertion below holds later
    // and longer cuts to it. A read that consumed more just because more was there would be
    // caught.
    if (!end) end = static_cast<std::size_t>(stream.Position());
    ASSERT_EQ(static_cast<std::size_t>(stream.Position()), *end) << "cut at " << size;
    EXPECT_EQ(model->State(), TZEBState::Load);
    // Dict is stored before Floor, so reading up to Floor fills it on the way. Element and Late
    // come later and must exist as tables without rows.
    test::ExpectSameRecords(*source->FindTable("Business", "Floor"),
                            *model->FindTable("Business", "Floor"));
    test::ExpectSameRecords(*source->FindTable("Business", "Dict"),
                            *model->FindTable("Business", "Dict"));
    EXPECT_EQ(model->FindTable("Business", "Element")->Count(), 0);
    EXPECT_EQ(model->FindTable("Other", "Late")->Count(), 0);
    // The EXPECT checks do not end the loop, so without this return one defect would be reported
    // again for each remaining length of the stream.
    if (HasFailure()) return;
  }
  ASSERT_TRUE(end);
  // The model was built with 50 element rows. The bound asks for more than 50 * 50 = 2500 bytes
  // behind the stopping point, at least 50 for each of those rows, which shows that a large part
  // of the stream went unread.
  EXPECT_LT(*end + 50 * 50, bytes.size());  // the element rows were never needed
}

TEST(ModelStream, ReadUpToReadsAsFarAsTheLastWantedTableTheDesignHolds) {
  auto source = test::BuildFloorModel(*StreamEngine(), 20);
  const std::string bytes = WriteModel(*source);
  struct TCase {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Tables;
    int Dict, Floor, Element, Late;  // rows expected
  };
  // The tables are stored in the order Dict, Floor, Element, Late. The last wanted table in that
  // order sets the stopping point, whatever the order of the request: asking for Late and then
  // Dict reads 3, 5, 20 and 4 rows. Names the design lacks are passed over, and if no wanted table
  // exists no rows are read.
  const TCase cases[] = {
      {"floor", {{"Business", "Floor"}}, 3, 5, 0, 0},
      {"two, the later first", {{"Other", "Late"}, {"Business", "Dict"}}, 3, 5, 20, 4},
      {"one the design lacks", {{"Business", "Floor"}, {"Business", "Nothing"}}, 3, 5, 0, 0},
      {"only tables the design lacks", {{"Nowhere", "Floor"}, {"Business", "Floors"}}, 0, 0, 0, 0},
      {"none", {}, 0, 0, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto model = StreamEngine()->CreateModel(false);
    base::TMemoryStream stream = base::TMemoryStream::View(bytes);
    TZEBModelStreamBuilder::ReadFromStreamUpTo(stream, *model, c.Tables);
    // The design is whole either way.
    EXPECT_EQ(model->DatabaseCount(), 2);
    EXPECT_EQ(model->FindTable("Business", "Dict")->Count(), c.Dict);
    EXPECT_EQ(model->FindTable("Business", "Floor")->Count(), c.Floor);
    EXPECT_EQ(model->FindTable("Business", "Element")->Count(), c.Element);
    EXPECT_EQ(model->FindTable("Other", "Late")->Count(), c.Late);
    // Late is the last table of the stream, so the end is reached exactly in the case that expects
    // rows in it.
    EXPECT_EQ(stream.Position() == stream.Size(), c.Late > 0);
  }
}

// Three readers are called in the wrong state. A new model is still in design and refuses the data
// part with 44; the sample model has left design and refuses database and table schemas with 45.
TEST(ModelStream, PartsAreReadOnlyInTheirState) {
  auto source = test::BuildSampleModel(*StreamEngine());
  base::TMemoryStream data;
  TZEBModelStreamBuilder::WriteData(data, *source);

  auto designModel = StreamEngine()->CreateModel(false);
  // Writing leaves the position at the end. Rewinding puts readable content in front of the
  // reader, so that the state is the one thing left to object to.
  data.SetPosition(0);
  ExpectZEBError([&] { TZEBModelStreamBuilder::ReadData(data, *designModel); }, 44,
                 "当前操作只能在装载期执行");

  base::TMemoryStream design;
  TZEBDatabaseStreamBuilder::WriteDesign(design, *source->Database(0));
  design.SetPosition(0);
  ExpectZEBError([&] { TZEBDatabaseStreamBuilder::ReadDesign(design, *source); }, 45,
                 "当前操作只能在设计期执行");

  base::TMemoryStream schema;
  auto table = source->FindTable("DB", "Master");
  TZEBTableSchemaStreamBuilder::WriteToStream(schema, *table->Schema());
  schema.SetPosition(0);
  ExpectZEBError([&] { TZEBTableSchemaStreamBuilder::ReadFromStream(schema, *table->Schema()); },
                 45, "当前操作只能在设计期执行");
}

TEST(ModelStream, DataPartAloneRestoresTheRecords) {
  auto source = test::BuildSampleModel(*StreamEngine());
  base::TMemoryStream data;
  TZEBModelStreamBuilder::WriteData(data, *source);

  // A model with the same design and no rows (still in load state) takes the data part back.
  auto copy = StreamEngine()->CreateModel(false);
  base::TMemoryStream whole(WriteModel(*source));
  TZEBModelStreamBuilder::ReadFromStream(whole, *copy);
  // The full read also brought the records in. They are removed again so that the rows compared
  // below can come from nowhere but the data part.
  for (int t = 0; t < copy->Database(0)->TableCount(); ++t)
    copy->Database(0)->Table(t)->DeleteAll();
  data.SetPosition(0);
  TZEBModelStreamBuilder::ReadData(data, *copy);
  EXPECT_EQ(data.Position(), data.Size());
  test::ExpectSameModel(*source, *copy);
}

// One table with a field of every storage kind, for field-level byte fixtures.
struct TFieldBench {
  std::shared_ptr<IZEBModel> Model;
  std::shared_ptr<IZEBTable> Table;

  // The model starts in the design state, where the table and its fields are set up, and is moved
  // to the load state at the end. Rows made by NewRow thus count as being loaded, which is what
  // lets ReadField take over a stored expression result unchanged.
  TFieldBench() {
    Model = StreamEngine()->CreateModel(false);
    Table = Model->CreateDatabase("DB")->CreateTable("T");
    IZEBFieldSchemas& fields = Table->Schema()->Fields();
    fields.Add(TZEBFieldKind::fkPrimaryKey, "ID");
    // The number in the name is the numeric value of the data type, so a case naming "V5" tests
    // the type whose value is 5.
    for (int type = 0; type <= 13; ++type)
      fields.Add(TZEBFieldKind::fkNormalData, test::Numbered("V", type),
                 static_cast<TZEBDataType>(type));
    fields.Add(TZEBFieldKind::fkExpr, "Expr", TZEBDataType::dtFloat);
    fields.Add(TZEBFieldKind::fkNullExprData, "NullExpr", TZEBDataType::dtFloat);
    auto nested = fields.Add(TZEBFieldKind::fkNestedTable, "Items");
    nested->NestedSchema()->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
    nested->NestedSchema()->Fields().Add(TZEBFieldKind::fkNormalData, "N",
                                         TZEBDataType::dtSmallInt);
    Model->SetState(TZEBState::Load);
  }

  // Hands out the record that Append returns and not the one passed to it, so that callers work on
  // the row as the table knows it.
  std::shared_ptr<IZEBRecord> NewRow() {
    auto row = Table->NewRecord();
    return Table->Append(row);
  }
};

// Set brings a new cell into the wanted condition; Expected is the complete stored cell as hex,
// status byte included.
struct TFieldCase {
  const char* Name;
  const char* Field;
  std::function<void(IZEBField&)> Set;
  const char* Expected;
};

TEST(ModelStream, FieldsAreStoredByKindAndDataType) {
  using base::Variant;
  // A cell starts with a status byte: 00 for a value, 01 null, 02 invalid, 20 extended status, and
  // 09 when null (01) is joined by a null raw value. Null and invalid cells store no value.
  // Numbers are stored low byte first, so 258, or 0x0102, becomes 02 01 00 00. Expression fields
  // append their text as a long text after the value or the null status.
  const TFieldCase cases[] = {
      {"short text", "V0", [](IZEBField& f) { f.SetAsString("ab"); }, "00 02 61 62"},
      {"short text in GBK", "V0", [](IZEBField& f) { f.SetAsString("中"); }, "00 02 D6 D0"},
      {"Boolean", "V1", [](IZEBField& f) { f.SetAsBoolean(true); }, "00 01"},
      {"int32", "V2", [](IZEBField& f) { f.SetAsInteger(258); }, "00 02 01 00 00"},
      {"int8", "V3", [](IZEBField& f) { f.SetAsInteger(-2); }, "00 FE"},
      {"uint8", "V4", [](IZEBField& f) { f.SetAsInteger(200); }, "00 C8"},
      {"int16", "V5", [](IZEBField& f) { f.SetAsInteger(-2); }, "00 FE FF"},
      {"uint16", "V6", [](IZEBField& f) { f.SetAsInteger(65535); }, "00 FF FF"},
      {"float", "V7", [](IZEBField& f) { f.SetAsFloat(1.5); }, "00 00 00 00 00 00 00 F8 3F"},
      {"double", "V8", [](IZEBField& f) { f.SetAsFloat(-2); }, "00 00 00 00 00 00 00 00 C0"},
      {"date-time", "V9", [](IZEBField& f) { f.SetAsDateTime(1.5); }, "00 00 00 00 00 00 00 F8 3F"},
      {"long text in GBK", "V10", [](IZEBField& f) { f.SetAsString("中文"); },
       "00 04 00 00 00 D6 D0 CE C4"},
      {"blob", "V11", [](IZEBField& f) { f.SetValue(Variant::FromBytes(std::string("\0\1", 2))); },
       "00 02 00 00 00 00 01"},
      {"int64", "V13", [](IZEBField& f) { f.SetAsInt64(-1); }, "00 FF FF FF FF FF FF FF FF"},
      {"null", "V2", [](IZEBField& f) { f.SetNull(); }, "01"},
      {"invalid", "V2",
       [](IZEBField& f) {
         // A value is set before the cell is made invalid to show that it is dropped: one byte is
         // written. With the extended status in the next case the same 5 is kept.
         f.SetAsInteger(5);
         f.SetInvalid(true);
       },
       "02"},
      {"extended status", "V2",
       [](IZEBField& f) {
         f.SetAsInteger(5);
         f.SetExtStatus(true);
       },
       "20 05 00 00 00"},
      {"expression with value", "Expr",
       [](IZEBField& f) {
         f.SetExprText("a");
         f.SetAsFloat(1.5);
       },
       "00 00 00 00 00 00 00 F8 3F 01 00 00 00 61"},
      {"null expression", "Expr",
       [](IZEBField& f) {
         f.SetNull();
         f.SetExprText("x+1");
       },
       "01 03 00 00 00 78 2B 31"},
      {"raw value null", "NullExpr",
       [](IZEBField& f) {
         f.SetNull();
         f.SetDataIsNull(true);
       },
       "09"},
      {"raw value", "NullExpr", [](IZEBField& f) { f.SetAsFloat(-2); },
       "00 00 00 00 00 00 00 00 C0"},
      {"empty nested table", "Items", [](IZEBField&) {}, "00 00 00 00 00"},
      {"nested rows", "Items",
       [](IZEBField& f) {
         // The four bytes after the status are the row count, here 1. The last three are the cell
         // N: status 00, then -2 as FE FF. N is set on the record returned by Append, after the
         // key.
         auto items = f.NestedTable();
         auto row = items->NewRecord();
         row->SetID(3);
         row = items->Append(row);
         row->SetAsInteger("N", -2);
       },
       "00 01 00 00 00 03 00 00 00 00 03 00 00 00 00 FE FF"},
  };
  for (const TFieldCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new bench for each case keeps the keys and rows of one case out of the next.
    TFieldBench bench;
    auto row = bench.NewRow();
    auto field = row->Field(c.Field);
    c.Set(*field);
    base::TMemoryStream stream;
    TZEBFieldStreamBuilder::WriteField(stream, *field);
    // The expected text goes through bytes and back, so its spacing has no influence on the
    // comparison.
    EXPECT_EQ(StreamHex(stream.ToString()), StreamHex(StreamBytes(c.Expected)));

    // Read into a fresh row of a table being loaded: the same bytes come back out.
    auto other = bench.NewRow()->Field(c.Field);
    stream.SetPosition(0);
    TZEBFieldStreamBuilder::ReadField(stream, *other);
    EXPECT_EQ(stream.Position(), stream.Size());
    base::TMemoryStream again;
    TZEBFieldStreamBuilder::WriteField(again, *other);
    // Equal bytes after a second write stand in for comparing values, which would need a different
    // getter for each data type.
    EXPECT_EQ(StreamHex(again.ToString()), StreamHex(stream.ToString()));
  }
}

TEST(ModelStream, SchemaItemsKeepTheirPositions) {
  auto model = StreamEngine()->CreateModel(false);
  auto table = model->CreateDatabase("DB")->CreateTable("T");
  // Props are changed in a local copy and have no effect on the schema until SetProps hands them
  // back.
  TZEBTableSchemaProps tableProps = table->Schema()->Props();
  tableProps.Caption = "c";
  tableProps.Option = 5;
  tableProps.Hidden = true;
  table->Schema()->SetProps(tableProps);
  base::TMemoryStream schemaBytes;
  TZEBTableSchemaStreamBuilder::WriteToStream(schemaBytes, *table->Schema());
  // Caption, option and hidden are set while their neighbours stay empty or zero, so a value
  // stored one place off changes the bytes. The option 5 takes four bytes, and the two flags and
  // the reserved byte after it one each.
  EXPECT_EQ(
      StreamHex(schemaBytes.ToString()),
      StreamHex(StreamBytes("01 54 00 01 63 00 00"  // name, alias, caption, category, owner
                            " 00 00 00 00 00 00 00 00 00 00 00 00"  // three long texts
                            " 05 00 00 00 00 01 00"  // option, read-only, hidden, reserved
                            " 00 00 00 00 00 00 00 00 00 00 00 00"  // ext-props, fields, macros
                            " 00 00 00"                             // key/value macro
                            " 00 00 00 00"                          // constants
                            " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"  // four rule lists
                            " 00 00 00 00")));                                  // read-only rules

  auto calc = table->Schema()->Fields().Add(TZEBFieldKind::fkCalc, "C", TZEBDataType::dtInteger);
  TZEBFieldSchemaProps p = calc->Props();
  p.Alias = "A";
  p.DefaultText = "1";
  p.HasDefault = true;
  p.ValueClass = 3;
  p.Required = true;
  p.Decimals = 4;
  p.LongText = true;
  p.CalcReserved = true;
  p.CalcExpr = "V2+1";
  calc->SetProps(p);
  test::AddExtProp(*calc->ExtPropDefs(), "U", "m");
  base::TMemoryStream fieldBytes;
  TZEBFieldSchemaStreamBuilder::WriteToStream(fieldBytes, *calc);
  // The run 01 02 03 01 00 04 01 00 carries different numbers where it can: type 2, value class 3
  // and decimals 4 in one byte each, so swapped items show. The calculation part is the reserved
  // flag 01 followed by "V2+1" as a long text of length 4.
  EXPECT_EQ(StreamHex(fieldBytes.ToString()),
            StreamHex(StreamBytes(
                "05"                                       // kind
                " 01 43 01 41 00"                          // name, alias, caption
                " 00 00 00 00 01 00 00 00 31 00 00 00 00"  // description, default, read-only expr
                " 01 02 03 01 00 04 01 00"           // has default, type, class, required, no copy,
                                                     // decimals, long text, read-only
                " 01 00 00 00 01 55 01 00 00 00 6D"  // ext-props U=m
                " 01 04 00 00 00 56 32 2B 31")));    // calculation part

  // Read back into a schema in design state, the field is the same.
  auto other = model->Database(0)->CreateTable("U");
  fieldBytes.SetPosition(0);
  auto read = TZEBFieldSchemaStreamBuilder::ReadFromStream(fieldBytes, *other->Schema());
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(read->Props() == calc->Props());
  // Extended properties are kept apart from Props, so the comparison above says nothing about
  // them.
  EXPECT_EQ(read->ExtPropDefs()->GetAsText(), "U=m");
}

TEST(ModelStream, StoredExpressionResultsApplyOnlyToRowsBeingLoaded) {
  TFieldBench bench;
  auto row = bench.NewRow();
  row->Field("Expr")->SetAsFloat(4);
  const std::string nullWithText = StreamBytes("01 03 00 00 00 33 2B 31");  // null, "3+1"

  auto loading = bench.NewRow()->Field("Expr");
  // The cell holds 9 beforehand, so finding it null afterwards proves that the stored status was
  // applied.
  loading->SetAsFloat(9);
  base::TMemoryStream first(nullWithText);
  TZEBFieldStreamBuilder::ReadField(first, *loading);
  EXPECT_TRUE(loading->IsNull());
  EXPECT_EQ(loading->GetExprText(), "3+1");

  // The state belongs to the model and so affects the rows already present. From here on a read
  // takes the expression text from the stream and leaves the stored result aside.
  bench.Model->SetState(TZEBState::Ready);
  auto live = bench.Table->ByID(row->ID())->Field("Expr");
  base::TMemoryStream second(nullWithText);
  TZEBFieldStreamBuilder::ReadField(second, *live);
  EXPECT_FALSE(live->IsNull());
  EXPECT_EQ(live->GetAsFloat(), 4);  // computed from the text, not the stored null
  EXPECT_EQ(live->GetExprText(), "3+1");
}

TEST(ModelStream, WholeRecordFormCountsItsFieldsAndRefusesAnotherLayout) {
  TFieldBench bench;
  auto row = bench.NewRow();
  row->SetAsInteger("V2", 77);
  base::TMemoryStream stream;
  TZEBRecordStreamBuilder::WriteFields(stream, *row, true);
  // The bench declares 18 fields: the key, V0 to V13, two expression fields and the nested table.
  // The first byte is therefore 12 in hex; the cast keeps a count above 127 from turning negative.
  EXPECT_EQ(static_cast<unsigned char>(stream.ToString()[0]), row->FieldCount());

  auto copy = bench.Table->NewRecord();  // a detached record takes the row's key as well
  stream.SetPosition(0);
  TZEBRecordStreamBuilder::ReadFields(stream, *copy, true);
  EXPECT_EQ(copy->GetAsInteger("V2"), 77);
  EXPECT_EQ(copy->ID(), row->ID());

  std::string wrongCount = stream.ToString();
  // The content stays intact and just the count drops to 17, so the refusal depends on comparing
  // it with the record's own number of fields.
  wrongCount[0] = static_cast<char>(row->FieldCount() - 1);
  base::TMemoryStream wrong(wrongCount);
  EXPECT_THROW(TZEBRecordStreamBuilder::ReadFields(wrong, *bench.Table->NewRecord(), true),
               EZEBException);
}

// A record read whole takes each cell's value or null and the flags the stream gives it:
// the invalid and extended-status flags the cell held before are cleared unless the stream
// sets them again.
TEST(ModelStream, WholeRecordReadReplacesTheCellsFlags) {
  struct TCase {
    const char* Name;
    std::function<void(IZEBField&)> Before;
    const char* Stored;  // field I's bytes
    bool Null;
    std::int32_t Value;
    bool Invalid;
    bool ExtStatus;
  };
  const TCase cases[] = {
      {"value over an invalid cell", [](IZEBField& f) { f.SetInvalid(true); }, "00 2A 00 00 00",
       false, 42, false, false},
      {"null over an extended status", [](IZEBField& f) { f.SetExtStatus(true); }, "01", true, 0,
       false, false},
      {"value over both",
       [](IZEBField& f) {
         f.SetInvalid(true);
         f.SetExtStatus(true);
       },
       "00 2A 00 00 00", false, 42, false, false},
      {"stored invalid", [](IZEBField&) {}, "02", true, 0, true,
       false},  // an invalid cell reads as null
      {"stored extended status", [](IZEBField&) {}, "20 2A 00 00 00", false, 42, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto model = StreamEngine()->CreateModel(false);
    auto table = model->CreateDatabase("DB")->CreateTable("T");
    IZEBFieldSchemas& fields = table->Schema()->Fields();
    fields.Add(TZEBFieldKind::fkPrimaryKey, "ID");
    fields.Add(TZEBFieldKind::fkNormalData, "I", TZEBDataType::dtInteger);
    fields.Add(TZEBFieldKind::fkNormalData, "S", TZEBDataType::dtShortString);
    model->SetState(TZEBState::Ready);
    auto record = table->NewRecord();
    // Both cells start with contents that differ from what the stream holds, so a cell the read
    // passed over would show its old value.
    record->SetAsInteger("I", 5);
    record->SetAsString("S", "x");
    c.Before(*record->Field("I"));

    base::TMemoryStream stream(
        StreamBytes(std::string("03 00 07 00 00 00 ") + c.Stored + " 00 02 D6 D0"));
    TZEBRecordStreamBuilder::ReadFields(stream, *record, true);
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_EQ(record->ID(), 7);
    auto field = record->Field("I");
    EXPECT_EQ(field->IsNull(), c.Null);
    if (!c.Null) {
      EXPECT_EQ(field->GetAsInteger(), c.Value);
    }
    EXPECT_EQ(field->IsInvalid(), c.Invalid);
    EXPECT_EQ(field->ExtStatus(), c.ExtStatus);
    EXPECT_EQ(record->GetAsString("S"), "中");
  }
}

}  // namespace
}  // namespace zeb
