/*
 * Checks how shapes are read from and written to their binary records. A record starts with a
 * class name that selects the factory, followed by the data of that class; the blobs below are
 * written out by hand so that the layout is pinned byte for byte. The fixture supplies property
 * values whose element row carries a section object, and the number of section edges decides how
 * many attribute slots a point shape has. Most tests parse a blob, inspect the shape and compare
 * the bytes it saves. Others feed cut, altered or random bytes, which must be refused with an
 * exception or give a shape that saves stably.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "geom/curve.h"
#include "geom/polygon.h"
#include "model/core/multi_select_data.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_common.h"
#include "model/geometry/shape_factory.h"
#include "shape_test_support.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;

// A point shape of a raft (type 48) with one attribute in slot 3 of its 4 section edges.
const std::string kPointHead =
    Name("TMXTPointShape") + Hex("00 00 00 00 00 00 e0 3f"      // angle 0.5
                                 "01"                           // mirrored
                                 "00 00 00 00 00 00 69 40"      // base x 200
                                 "00 00 00 00 00 00 59 40"      // base y 100
                                 "00 00 00 00 00 40 8f 40"      // insert x 1000
                                 "00 00 00 00 00 40 9f 40"      // insert y 2000
                                 "00 00 00 00 00 00 00 00");    // insert z 0
// The entry count and the slot take two bytes each. The entry ends with a count of two values and
// the values themselves, 300 and 500.
const std::string kPointBlob = kPointHead + Hex("01 00  03 00"  // one entry, slot 3
                                                "01 00 00 00  02  02 00 00 00"
                                                "00 00 00 00 00 c0 72 40"
                                                "00 00 00 00 00 40 7f 40");

const std::string kLineAxis =
    Hex("00"  // straight
        "00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00"
        "00 00 00 00 00 40 8f 40  00 00 00 00 00 00 00 00");
// Thirteen words of four bytes, lowest byte first. The first one doubles as the flag that an arch
// is present, and the fourth is negative to show that the sign survives.
const std::string kArchWords =
    Hex("01 00 00 00  02 00 00 00  03 00 00 00  ff ff ff ff"
        "05 00 00 00  06 00 00 00  07 00 00 00  08 00 00 00"
        "09 00 00 00  0a 00 00 00  0b 00 00 00  0c 00 00 00"
        "0d 00 00 00");
// The version tag comes before the axis. The two zero words at the end stand for no arch and no
// haunches.
const std::string kLineBlob =
    Name("TMXTLineShape") + Hex("02 00 cd ab") + kLineAxis + Hex("00 00 00 00  00 00 00 00");
// An arc axis, an arch and one haunch.
const std::string kArchedLineBlob = Name("TMXTLineShape") + Hex("02 00 cd ab") +
                                    Hex("01"
                                        "00 00 00 00 00 40 8f 40  00 00 00 00 00 00 00 00"
                                        "00 00 00 00 00 00 00 00  00 00 00 00 00 40 8f 40"
                                        "00 00 00 00 00 40 8f 40  01") +
                                    kArchWords +
                                    Hex("01 00 00 00"                   // one haunch
                                        "01  2c 01 00 00  90 01 00 00"  // 1, 300, 400
                                        "00 00 00 00 00 40 7f 40");     // at 500

class ShapeStreamTest : public ::testing::Test {
 protected:
  // The section is a rectangle, so the shape gets four attribute slots, 0 to 3. The row holds only
  // a plain pointer to the section object, which the fixture has to keep alive.
  void SetUp() override {
    RegisterShapeClasses();
    FSection.Add(geom::THVNPolygon2d::FromRect({0, 0}, 400, 200));
    FSectionObject =
        std::make_unique<TMXTMultiPolygon2dEx>(FSection.Clone(), THVNVector2d(200, 100));
    FElement = std::make_unique<TElementRow>(48);
    FElement->Record()->SetUserObject(FSectionObject.get());
    FValues = std::make_shared<TMapPropValues>();
    FValues->ElementRecord = FElement->Record();
    // The type must fit the attribute entries of the blob: the same bytes are refused for type 25
    // in a later test.
    FValues->Integers["ElementTypeID"] = 48;
  }

  std::unique_ptr<TMXTShape> Parse(const std::string& bytes) {
    return MXTShape::ParseShape(bytes, FValues);
  }

  // Order matters on destruction: the values and the row go before the section object that the row
  // points to.
  geom::THVNMultiPolygon2d FSection;
  std::unique_ptr<TMXTMultiPolygon2dEx> FSectionObject;
  std::unique_ptr<TElementRow> FElement;
  std::shared_ptr<TMapPropValues> FValues;
};

TEST_F(ShapeStreamTest, PointBlobRoundTripsWithItsAttributes) {
  auto shape = Parse(kPointBlob);
  auto* point = dynamic_cast<TMXTPointShape*>(shape.get());
  ASSERT_TRUE(point);
  EXPECT_EQ(MXTShapeKinds::AsPointShape(shape.get()), point);
  // The section is not in the blob; it comes from the object on the element row.
  EXPECT_EQ(point->GetSection(), FSectionObject->GetPolygon());
  EXPECT_EQ(point->GetOwnAngle(), 0.5);
  EXPECT_TRUE(point->IsMirrored());
  EXPECT_EQ(point->GetBasePoint(), THVNVector2d(200, 100));
  EXPECT_EQ(point->GetInsertPoint2d(), THVNVector2d(1000, 2000));
  ASSERT_EQ(point->GetEdgeInfoCount(), 4);
  const auto* raft = dynamic_cast<const TRaftFDEdgeInfo*>(point->GetEdgeInfo(3));
  ASSERT_TRUE(raft);
  EXPECT_EQ(raft->GetValues(), (std::vector<double>{300, 500}));
  EXPECT_EQ(raft->GetOwner(), point);
  // Slots without an entry stay null, so test the pointer before use.
  EXPECT_EQ(point->GetEdgeInfo(0), nullptr);
  EXPECT_EQ(BytesOf(*point), kPointBlob);

  // Without attributes the record ends with a count of 0.
  point->ClearEdgeInfos();
  // The count is written even when it is zero, so a saved record is two bytes longer than one from
  // before attributes.
  EXPECT_EQ(BytesOf(*point), kPointHead + Hex("00 00"));
}

TEST_F(ShapeStreamTest, LineBlobsRoundTripAndOlderVersionsSaveAsTheNewest) {
  struct TCase {
    const char* What;
    std::string Blob, Saved;
    bool Arch;
    int Haunches;
  };
  const std::string head = Name("TMXTLineShape");
  // A haunch count of -1 means that the shape has no haunch list. Version 0 has no tag at all, and
  // version 1 ends after the arch, so saving adds a haunch count of zero.
  const std::vector<TCase> cases = {
      {"version 2", kLineBlob, kLineBlob, false, -1},
      {"arc, arch and haunch", kArchedLineBlob, kArchedLineBlob, true, 1},
      {"version 0", head + kLineAxis, kLineBlob, false, -1},
      {"version 1 with an arch", head + Hex("01 00 cd ab") + kLineAxis + kArchWords,
       head + Hex("02 00 cd ab") + kLineAxis + kArchWords + Hex("00 00 00 00"), true, -1},
      // A flag other than 1 holds no arch and no further words.
      {"arch flag 2", head + Hex("02 00 cd ab") + kLineAxis + Hex("02 00 00 00  00 00 00 00"),
       kLineBlob, false, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    auto shape = Parse(c.Blob);
    auto* line = dynamic_cast<TMXTLineShape*>(shape.get());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->HasArchInfo(), c.Arch);
    EXPECT_EQ(line->GetHaunchCount(), c.Haunches);
    // The version is that of the next save, not of the record read, hence 2 in all cases.
    EXPECT_EQ(line->GetStreamVersion(), 2);
    EXPECT_EQ(BytesOf(*line), c.Saved);
  }
  auto arched = Parse(kArchedLineBlob);
  auto& line = dynamic_cast<TMXTLineShape&>(*arched);
  EXPECT_EQ(MXTShapeKinds::AsLineShape(arched.get()), &line);
  EXPECT_EQ(line.GetArcKind(), 1);
  EXPECT_EQ(line.GetRadius(), 1000);
  // The word ff ff ff ff must come back as -1.
  EXPECT_EQ(line.GetArchInfo()->Words[3], -1);
  const auto& haunch = *line.GetHaunchInfos()->front();
  EXPECT_EQ(haunch.GetSecondSize(), 400);
  EXPECT_EQ(haunch.GetPosition(), 500);
}

TEST_F(ShapeStreamTest, ArchWithAFlagAbove1IsSavedReadably) {
  TMXTLineShape shape;
  std::array<std::int32_t, 13> words{};
  // The reader takes a first word other than 1 as no arch. Were the 5 saved as it stands, the arch
  // would be lost on reading, so saving has to write a flag the reader accepts.
  words[0] = 5;
  words[12] = 9;
  shape.SetArchInfo(words);
  auto back = Parse(BytesOf(shape));
  auto& line = dynamic_cast<TMXTLineShape&>(*back);
  ASSERT_TRUE(line.HasArchInfo());
  // The last of the 13 words shows that the whole array was written and read.
  EXPECT_EQ(line.GetArchInfo()->Words[12], 9);
}

TEST_F(ShapeStreamTest, ClassNameSelectsTheFactory) {
  // The name header is 15 bytes long, one for the length and 14 for the letters, so substr(15) is
  // the record without its name. The lookup ignores case, and the shape reports its own spelling.
  auto lower = Parse(Name("tmxtpointshape") + kPointBlob.substr(15));
  ASSERT_TRUE(lower);
  EXPECT_EQ(lower->ClassName(), "TMXTPointShape");

  base::TMemoryStream unknown(Name("TMXTCloudShape") + Hex("01 02 03"));
  EXPECT_EQ(TMXTShapeFactroy::ReadShape(unknown, FValues), nullptr);
  // For an unknown class the reader consumes the header alone. The three data bytes stay unread,
  // and the result is null instead of an exception.
  EXPECT_EQ(unknown.Position(), 15);
}

// A reading thread keeps the factories it found: one registered afterwards under a name it
// asked for is the one it uses from then on.
TEST_F(ShapeStreamTest, AFactoryRegisteredLaterIsTheOneUsed) {
  struct TCounting : TPointShapeFactory {
    std::unique_ptr<TMXTShape> CreateShape(
        const std::shared_ptr<IPropValues>& propValues) const override {
      ++Made;
      return TPointShapeFactory::CreateShape(propValues);
    }
    // Mutable because CreateShape is const in the factory interface.
    mutable int Made = 0;
  };
  // The registry keeps what is registered for the process: a name of its own for each run of
  // the test, so that a repeated run starts without a factory too.
  static int runs = 0;
  const std::string name = "TMXTLateShape" + std::to_string(++runs);
  auto read = [&] { return Parse(Name(name) + kPointBlob.substr(15)); };
  // Asks before anything is registered, so a reader that remembered the miss would fail at the
  // next read.
  EXPECT_EQ(read(), nullptr);
  auto first = std::make_shared<TCounting>(), second = std::make_shared<TCounting>();
  MXTShape::RegisterShapeFactory(name, first);
  EXPECT_TRUE(read());
  EXPECT_TRUE(read());
  // Registering under a name already taken replaces the factory, even though the first one has
  // been found and used. The counts below confirm it: two reads before, one after.
  MXTShape::RegisterShapeFactory(name, second);
  EXPECT_TRUE(read());
  EXPECT_EQ(first->Made, 2);
  EXPECT_EQ(second->Made, 1);
}

TEST_F(ShapeStreamTest, DamagedAttributeEntriesAreRefused) {
  struct TCase {
    const char* What;
    std::string Blob;
    int ElementType;
  };
  // Skips the two-byte count and the two-byte slot, so that each case can put its own in front of
  // an otherwise intact entry.
  const std::string entryTail = kPointBlob.substr(kPointHead.size() + 4);
  // Slots run from 0 to 3, so 4 is just out of range. The last case announces two entries but
  // brings bytes for one.
  const std::vector<TCase> cases = {
      {"slot beyond the edges", kPointHead + Hex("01 00  04 00") + entryTail, 48},
      {"type without attribute class", kPointBlob, 25},
      {"more entries than bytes", kPointHead + Hex("02 00  03 00") + entryTail, 48},
  };
  for (const TCase& c : cases) {
    FValues->Integers["ElementTypeID"] = c.ElementType;
    EXPECT_THROW(Parse(c.Blob), base::EReadError) << c.What;
  }
  // Without a section there are no slots and the entries are not read.
  FValues->ElementRecord = nullptr;
  // The count of 5 and the stray byte would be refused if they were read, so success proves that
  // they are skipped.
  auto shape = Parse(kPointHead + Hex("05 00  ff"));
  ASSERT_TRUE(shape);
  EXPECT_EQ(dynamic_cast<TMXTPointShape&>(*shape).GetEdgeInfoCount(), 0);
}

TEST_F(ShapeStreamTest, EveryTruncationIsRefused) {
  for (const std::string& blob : {kPointBlob, kArchedLineBlob, kLineBlob}) {
    // Stops one byte short of the full blob, which is the one length that must read.
    for (std::size_t cut = 0; cut < blob.size(); ++cut) {
      const std::string part = blob.substr(0, cut);
      if (cut == kPointHead.size() && blob == kPointBlob) {
        // A point record from before attributes ends right here.
        auto old = Parse(part);
        ASSERT_TRUE(old);
        EXPECT_EQ(BytesOf(*old), kPointHead + Hex("00 00"));
        continue;
      }
      EXPECT_THROW(Parse(part), base::EReadError) << "cut " << cut << " of " << blob.size();
    }
  }
}

// Mutated and random blobs either read (and then save to a record that reads back the same)
// or raise a base::Exception; nothing else may happen.
TEST_F(ShapeStreamTest, DamagedBlobsNeverCrash) {
  // The seed is fixed so that a failing blob comes up again on the next run.
  std::mt19937 random(20241212);
  const std::string seeds[] = {kPointBlob, kArchedLineBlob, kLineBlob};
  int read = 0, refused = 0;
  for (int i = 0; i < 30000; ++i) {
    std::string blob = seeds[i % 3];
    switch (random() % 4) {
      case 0:  // flip bytes
        for (int k = 0, n = 1 + random() % 4; k < n; ++k)
          blob[random() % blob.size()] = static_cast<char>(random());
        break;
      case 1:  // drop a stretch
        blob.erase(random() % blob.size(), 1 + random() % 8);
        break;
      case 2:  // insert bytes
        blob.insert(random() % blob.size(), std::string(1 + random() % 8, char(random())));
        break;
      default:  // random data behind a valid class name
        // The first byte is the length of the name, so this keeps the header and nothing after it.
        blob = blob.substr(0, blob[0] + 1);
        for (int k = 0, n = random() % 120; k < n; ++k) blob.push_back(char(random()));
    }
    try {
      auto shape = Parse(blob);
      // A damaged class name gives null, which counts neither as read nor as refused.
      if (!shape) continue;
      ++read;
      const std::string saved = BytesOf(*shape);
      auto again = Parse(saved);
      ASSERT_TRUE(again);
      // Compares the second save with the first and not with the blob, because reading may
      // normalise a record, for example an older version or an unknown arch flag.
      ASSERT_EQ(BytesOf(*again), saved);
    } catch (const base::Exception&) {
      // An exception of another type is not caught here and fails the test.
      ++refused;
    }
  }
  // Both counts need a minimum, or the test would pass with every blob ending the same way.
  EXPECT_GT(read, 100);
  EXPECT_GT(refused, 100);
}

TEST_F(ShapeStreamTest, VersionTagsAreReadWithoutLosingBytes) {
  struct TCase {
    std::string Bytes;
    bool Face;
    int Version;
    std::int64_t Position;
  };
  // A recognised tag moves the stream by four bytes. Anything else, such as an unknown version,
  // the tag of the other kind or a cut one, leaves it at 0 for the data to be read from there.
  // Version 0 can therefore mean a tag or none, and only the position tells which.
  for (const TCase& c : {TCase{Hex("02 00 cd ab 77"), false, 2, 4},
                         {Hex("01 00 cd ab"), false, 1, 4},
                         {Hex("00 00 cd ab"), false, 0, 4},
                         {Hex("03 00 cd ab"), false, 0, 0},
                         {Hex("01 00 ba dc"), false, 0, 0},
                         {Hex("02 00 cd"), false, 0, 0},
                         {Hex("01 00 ba dc"), true, 1, 4},
                         {Hex("00 00 ba dc"), true, 0, 4},
                         {Hex("02 00 ba dc"), true, 0, 0},
                         {Hex(""), true, 0, 0}}) {
    base::TMemoryStream stream(c.Bytes);
    const int version =
        c.Face ? MXTShape::ReadFaceStreamVersion(stream) : MXTShape::ReadLineStreamVersion(stream);
    EXPECT_EQ(version, c.Version);
    EXPECT_EQ(stream.Position(), c.Position);
  }
  base::TMemoryStream out;
  MXTShape::WriteLineStreamVersion(out, 1);
  MXTShape::WriteFaceStreamVersion(out, 1);
  MXTShape::WriteLineStreamVersion(out, 3);
  MXTShape::WriteFaceStreamVersion(out, -1);
  // Versions outside the known range, 3 for lines and -1 for faces, write nothing, so only the
  // first two tags appear.
  EXPECT_EQ(out.ToString(), Hex("01 00 cd ab  01 00 ba dc"));
}

TEST_F(ShapeStreamTest, RemapDoubleArrayReseatsValuesByEdge) {
  std::vector<double> values{10, 20, 30};
  // Entry i of the map names the old index whose value moves to place i. Indexes outside the old
  // array, here -1 and 7, take the default -5, and the result is as long as the map.
  MXTShape::RemapDoubleArray(values, {2, -1, 0, 7, 1}, -5);
  EXPECT_EQ(values, (std::vector<double>{30, -5, 10, -5, 20}));
}

TEST_F(ShapeStreamTest, ElevationRangeExcludesTheToleranceAtItsBounds) {
  // The limit itself is out, and so is a value just inside it: 9999999.998 is valid, 9999999.999
  // is not.
  for (auto [value, valid] : {std::pair{0.0, true},
                              {9999999.998, true},
                              {9999999.999, false},
                              {-9999999.998, true},
                              {-10000000.0, false},
                              {1e300, false}})
    EXPECT_EQ(MXTShape::IsElevationValid(value), valid) << value;
}

TEST_F(ShapeStreamTest, OnlyASectionObjectOfTheRowIsTakenAsSection) {
  EXPECT_EQ(MXTShape::SectionObjectOf(FValues.get()), FSectionObject.get());
  // Another object on the row (or one freed meanwhile) is no section.
  int other = 7;
  // The row's pointer carries no type, so the function must recognise a section object by its
  // address before it uses it.
  FElement->Record()->SetUserObject(&other);
  EXPECT_EQ(MXTShape::SectionObjectOf(FValues.get()), nullptr);
  auto gone = std::make_unique<TMXTMultiPolygon2dEx>(FSection.Clone(), THVNVector2d(0, 0));
  FElement->Record()->SetUserObject(gone.get());
  // The row still holds the old address here; the lookup must return null without reading the
  // freed memory.
  gone.reset();
  EXPECT_EQ(MXTShape::SectionObjectOf(FValues.get()), nullptr);
  // The row would otherwise keep the address of an object that no longer exists.
  FElement->Record()->SetUserObject(nullptr);
}

}  // namespace
}  // namespace mxt::test
