// The small units of the element model: update-able objects, the element iterator, the
// increment-log record, haunches, vertex elevations, the id list, services and exceptions.

#include <gtest/gtest.h>

#include "base/stream.h"
#include "engine/view.h"
#include "model/core/custom_service.h"
#include "model/core/edo_iterator.h"
#include "model/core/increment_log.h"
#include "model/core/list_wrapper.h"
#include "model/core/model_exception.h"
#include "model/core/shape_intf.h"
#include "takeoff_fixture.h"

namespace mxt::test {
namespace {

TEST(UpdateAbleObjectTest, BracketsNestAndAnUnbalancedEndStaysSilent) {
  TRecordingOwner owner;
  TMXTUpdateAbleObject object;
  object.SetOwner(&owner);
  int events = 0;
  object.OnChanged = [&](TMXTUpdateAbleObject* sender) {
    EXPECT_EQ(sender, &object);
    ++events;
  };
  object.BeginUpdate();
  object.BeginUpdate();
  // The inner bracket only lowers the count. The owner hears of the change once, when the
  // outermost bracket closes.
  object.EndUpdate(nullptr, nullptr);
  EXPECT_TRUE(owner.Calls.empty());
  object.EndUpdate(nullptr, nullptr);
  ASSERT_EQ(owner.Calls.size(), 1u);
  EXPECT_EQ(owner.Calls[0].Sender, &object);  // the object, not the sender it was given
  EXPECT_EQ(events, 1);

  object.EndUpdate(nullptr, nullptr);  // no bracket open: -1, silent
  EXPECT_EQ(object.GetUpdateCount(), -1);
  // The surplus end is not forgotten: the count goes from -1 to 0 and back to -1, so even a
  // matched pair no longer notifies. The owner's calls therefore stay at one to the end of the
  // test.
  object.BeginUpdate();
  object.EndUpdate(nullptr, nullptr);
  EXPECT_EQ(object.GetUpdateCount(), -1);
  object.Changed(nullptr, nullptr);
  object.SetNotifyEnabled(false);
  EXPECT_EQ(owner.Calls.size(), 1u);
}

TEST(UpdateAbleObjectTest, ShapeChangeReachesTheContainerWithTheElementAsSender) {
  auto model = TakeoffModel();
  auto rows = AddElement(*model, 1, 0, 1, "Q1");
  auto shape = std::make_unique<TTestShape>();
  TTestShape* raw = shape.get();
  auto edo = MakeEDO(rows, nullptr, nullptr, std::move(shape));
  TRecordingOwner container;
  edo->SetOwner(&container);
  // Resizing the shape notifies the element, which passes the change on to its own owner with
  // itself as sender, so the container never sees the shape.
  raw->Resize(10);
  ASSERT_EQ(container.Calls.size(), 1u);
  EXPECT_EQ(container.Calls[0].Sender, edo.get());
}

TEST(EDOIteratorTest, WalksElementsByTypeAndSkipsRowsWithout) {
  auto model = TakeoffModel();
  auto wall = AddElement(*model, 1, 0, 1, "Q1");
  auto door = AddElement(*model, 2, 4, 1, "M1");
  auto bare = AddElement(*model, 3, 0, 1, "Q2");  // a row without element object
  auto wallEdo = MakeEDO(wall);
  auto doorEdo = MakeEDO(door);
  auto table = model->FindTable("Business", "ElementDrawObj");

  auto collect = [](TMXTEDOIterator& it) {
    std::vector<TMXTElementDrawObj*> found;
    // Current may be null for a row that has no element object, so a walk has to test it on every
    // step.
    for (it.First(); !it.Eof(); it.Next())
      if (auto* edo = it.Current()) found.push_back(edo);
    return found;
  };
  auto walls = TMXTEDOIterator::CreateByTypes(table, {0, 300});
  // Count depends on how the iterator was made. By types it gives 1, although the bare row has
  // type 0 too; on a view it gives 3, with the bare row included; on explicit rows it gives 0,
  // although the walk still finds the door. Use the walk, not Count, to learn how many elements
  // there are.
  EXPECT_EQ(walls->Count(), 1);
  EXPECT_EQ(collect(*walls), std::vector<TMXTElementDrawObj*>{wallEdo.get()});
  auto all = TMXTEDOIterator::CreateOnView(table->View(""));
  EXPECT_EQ(all->Count(), 3);
  EXPECT_EQ(collect(*all), (std::vector<TMXTElementDrawObj*>{wallEdo.get(), doorEdo.get()}));
  auto rows = TMXTEDOIterator::CreateOnRows({door.EDO, bare.EDO});
  EXPECT_EQ(rows->Count(), 0);
  EXPECT_EQ(collect(*rows), std::vector<TMXTElementDrawObj*>{doorEdo.get()});
  auto empty = TMXTEDOIterator::CreateOnRows({});
  EXPECT_TRUE(empty->Eof());
}

TEST(IncrementLogTest, ItemWithoutExtentTakesSixteenBytes) {
  TMXTIncrementLogItem item;
  item.Id = 0x01020304;
  item.Kind = -1;
  item.ChangeFlags = 12;
  item.Value = -2;
  item.Operation = 0xF1;
  item.Extent = {1, 2, 3, 4, 5, 6};
  std::string buffer;
  ASSERT_EQ(item.SaveToBuffer(buffer), 16u);
  // Little-endian layout: four bytes of Id, two of Kind (-1 is FF FF), two of ChangeFlags, four of
  // Value (-2 is FE FF FF FF), then F1 and three zero bytes. The explicit length keeps the
  // embedded zeros in the string.
  EXPECT_EQ(buffer,
            std::string("\x04\x03\x02\x01\xFF\xFF\x0C\x00\xFE\xFF\xFF\xFF\xF1\x00\x00\x00", 16));
  TMXTIncrementLogItem read;
  read.LoadFromBuffer(buffer.data(), buffer.size());
  EXPECT_EQ(read.Operation, 0xF1);
  EXPECT_EQ(read.Extent[5], 0);  // not read back

  item.Kind = 2;
  // With Kind 2 the extent follows the fixed part: 16 + 6 x 8 = 64 bytes. A buffer of 40 bytes
  // cuts it short, so loading raises.
  ASSERT_EQ(item.SaveToBuffer(buffer), 64u);
  read.LoadFromBuffer(buffer.data(), buffer.size());
  EXPECT_EQ(read.Extent, item.Extent);
  EXPECT_THROW(read.LoadFromBuffer(buffer.data(), 40), EMXTException);
}

TEST(HaunchTest, FreshHaunchStreamsItsDefaultsAndCopies) {
  TBeamHaunchedInfo haunch;
  base::TMemoryStream stream;
  haunch.SaveToStream(stream);
  // 17 bytes: the flag (0), two four-byte sizes of -1, and the position as an eight-byte double,
  // where F0 BF at the end makes it -1.0.
  EXPECT_EQ(stream.ToString(), std::string("\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
                                           "\x00\x00\x00\x00\x00\x00\xF0\xBF",
                                           17));
  TBeamHaunchedInfo other;
  other.SetFlag(1);
  other.SetFirstSize(300);
  other.SetPosition(2.5);
  haunch.Assign(other);
  EXPECT_EQ(haunch.GetFirstSize(), 300);
  // Never set on the source, so the copy carries the default -1.
  EXPECT_EQ(haunch.GetSecondSize(), -1);
  stream.Clear();
  haunch.SaveToStream(stream);
  // Saving leaves the stream at its end; reading has to start from the front again.
  stream.SetPosition(0);
  TBeamHaunchedInfo read;
  read.LoadFromStream(stream);
  EXPECT_EQ(read.GetPosition(), 2.5);
  EXPECT_EQ(read.GetFlag(), 1);

  stream.Clear();
  MXTFaceElevInfoIntf::WriteVertexElev(stream, {3, 4500.5});
  // A four-byte integer and an eight-byte double, without padding between them.
  EXPECT_EQ(stream.Size(), 12);
  stream.SetPosition(0);
  EXPECT_EQ(MXTFaceElevInfoIntf::ReadVertexElev(stream).Elevation, 4500.5);
}

TEST(ListWrapperTest, AssignWithSetOperations) {
  using TItems = std::vector<IMXTList::TItem>;
  struct TCase {
    TMXTListAssignOp Op;
    TItems Result;
  };
  const TMXTListWrapper source(TItems{2, 3, 4});
  for (const TCase& c : std::vector<TCase>{{TMXTListAssignOp::Copy, {2, 3, 4}},
                                           {TMXTListAssignOp::And, {2, 3}},
                                           {TMXTListAssignOp::Or, {1, 2, 3, 4}},
                                           {TMXTListAssignOp::Xor, {1, 4}},
                                           {TMXTListAssignOp::SrcUnbind, {1}},
                                           {TMXTListAssignOp::DestUnbind, {4}}}) {
    // Assign changes its target, so each case starts from a fresh {1, 2, 3}. SrcUnbind keeps what
    // only the target has (1), DestUnbind what only the source has (4).
    TMXTListWrapper list(TItems{1, 2, 3});
    list.Assign(source, c.Op);
    EXPECT_EQ(list.Items(), c.Result) << static_cast<int>(c.Op);
  }
  TMXTListWrapper list;
  // With a second source the operation combines the two arguments, {1, 2, 3} and {2, 3, 4}. The
  // list's own content takes no part: it is empty here, yet the result is {2, 3}.
  list.Assign(TMXTListWrapper(TItems{1, 2, 3}), TMXTListAssignOp::And, &source);
  EXPECT_EQ(list.Items(), (TItems{2, 3}));
  EXPECT_THROW(list.Get(5), EMXTException);
  EXPECT_EQ(list.Remove(9), -1);
  auto copy = list.Clone();
  list.Clear();
  // The clone owns its items, so clearing the original leaves both in place.
  EXPECT_EQ(copy->Count(), 2);
}

TEST(CustomServiceTest, InitAfterConstructionAndDoneBeforeDeletion) {
  static std::vector<std::string> log;
  struct TService : TMXTCustomService {
    void Init() override { log.push_back("init"); }
    void Done() override { log.push_back("done"); }
    ~TService() override { log.push_back("gone"); }
  };
  {
    // Create runs Init once the object is complete, and Done runs before the destructor starts. A
    // virtual call from the base constructor or destructor would not reach the overrides of
    // TService.
    auto service = MXTCustomService::Create<TService>();
    EXPECT_EQ(log, std::vector<std::string>{"init"});
  }
  EXPECT_EQ(log, (std::vector<std::string>{"init", "done", "gone"}));
}

TEST(ModelExceptionTest, FormattedErrorEndsWithItsNumber) {
  try {
    MXTException::RaiseMXTErrorFmt("图元%s非法", {"KZ1"}, 7);
    FAIL();
  } catch (const EMXTException& e) {
    EXPECT_STREQ(e.what(), "图元KZ1非法.异常号:[7]");
    EXPECT_EQ(e.ErrorNumber(), 7);
  }
  try {
    // With number -1 no suffix is added, and the percent sign passes through unchanged because
    // this variant does not format its text.
    MXTException::RaiseMXTError("shape is nil 100%", -1);
    FAIL();
  } catch (const EMXTException& e) {
    EXPECT_STREQ(e.what(), "shape is nil 100%");
  }
}

}  // namespace
}  // namespace mxt::test
