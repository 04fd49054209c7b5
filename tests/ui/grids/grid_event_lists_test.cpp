/*
 * Runs the grid's event lists through a table of cases, each a lambda that builds its own list and
 * gets a fresh THandlers, whose calls vector records which handlers ran and what they were given.
 * Handlers are bound to that object as a method plus data pair, enter a list through SetHandler or
 * Append, and are run by Invoke in list order until one sets handled. Arguments passed by
 * reference travel from one handler to the next and back to the caller, so the recorded strings
 * prove both the order and the data flow.
 */
#include "ui/grids/grid_event_lists.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace grids {
namespace {

// Lists that can hold more than the property's handler, as the call order rules are written
// for any number.
template <typename TList>
class TOpenList : public TList {
 public:
  template <typename H>
  void Append(const H& handler) {
    // The base depends on TList, so without this-> the name would not be looked up in it.
    this->AppendHandler(handler);
  }
};

struct THandlers {
  std::vector<std::string> calls;
  // Records the value it received before overwriting it and leaves handled alone, so the call goes
  // on to the next handler with "written".
  void Value(TSender, std::int32_t, std::int32_t, const TFieldRef&, const TRecordRef&,
             std::string& value, bool&) {
    calls.push_back("A:" + value);
    value = "written";
  }
  void Handles(TSender, std::int32_t, std::int32_t, const TFieldRef&, const TRecordRef&,
               std::string& value, bool& handled) {
    calls.push_back("B:" + value);
    handled = true;
  }
  // Stands where no call may arrive: a "C" in calls would break the comparison of the case.
  void Never(TSender, std::int32_t, std::int32_t, const TFieldRef&, const TRecordRef&, std::string&,
             bool&) {
    calls.push_back("C");
  }
  // Vetoes without setting handled, so the handler behind it still runs and can see the veto.
  void Move(TSender, const TGridCoord&, const TGridCoord& to, TMoveReason, bool& canMove, bool&) {
    calls.push_back("move:" + std::to_string(to.X));
    canMove = false;
  }
  void MoveSeen(TSender, const TGridCoord&, const TGridCoord&, TMoveReason, bool& canMove,
                bool& handled) {
    calls.push_back(canMove ? "sees:true" : "sees:false");
    handled = true;
  }
  void Notify(TSender) { calls.push_back("N"); }
};

TEST(GridEventLists, CasesOfTheCallOrderAndTheFrontHandler) {
  struct TCase {
    const char* name;
    std::function<void(THandlers&)> run;
  };
  const std::vector<TCase> cases = {
      {"an empty list calls nothing and answers false",
       [](THandlers& h) {
         TZEBGridQueryCellValueEventList list;
         std::string value = "v";
         EXPECT_FALSE(list.Invoke(nullptr, 1, 2, nullptr, nullptr, value));
         EXPECT_TRUE(h.calls.empty());
         EXPECT_FALSE(list.GetFirst().Assigned());
       }},
      {"a second set replaces the first",
       [](THandlers& h) {
         TZEBGridQueryCellValueEventList list;
         list.SetHandler(GridMethod(&h, &THandlers::Never));
         list.SetHandler(GridMethod(&h, &THandlers::Handles));
         EXPECT_EQ(list.GetCount(), 1);
         std::string value = "v";
         EXPECT_TRUE(list.Invoke(nullptr, 1, 2, nullptr, nullptr, value));
         EXPECT_EQ(h.calls, std::vector<std::string>{"B:v"});
       }},
      {"a handler without its data half clears; clearing an unset list does nothing",
       [](THandlers& h) {
         TZEBGridQueryCellValueEventList list;
         TZEBQueryCellValueEvent noData = GridMethod(&h, &THandlers::Handles);
         // Only the data half is cleared; the method half stays set, yet the pair counts as
         // unassigned.
         noData.Data = nullptr;
         list.SetHandler(noData);
         EXPECT_EQ(list.GetCount(), 0);
         list.SetHandler(GridMethod(&h, &THandlers::Handles));
         list.SetHandler(noData);
         EXPECT_EQ(list.GetCount(), 0);
         EXPECT_FALSE(list.GetFirst().Assigned());
       }},
      {"the first handler that handles stops the call",
       [](THandlers& h) {
         TOpenList<TZEBGridQueryCellValueEventList> list;
         list.Append(GridMethod(&h, &THandlers::Handles));
         list.Append(GridMethod(&h, &THandlers::Never));
         std::string value = "v";
         EXPECT_TRUE(list.Invoke(nullptr, 0, 0, nullptr, nullptr, value));
         EXPECT_EQ(h.calls, std::vector<std::string>{"B:v"});
       }},
      {"a later handler sees a written value, and so does the caller",
       [](THandlers& h) {
         TOpenList<TZEBGridQueryCellValueEventList> list;
         list.SetHandler(GridMethod(&h, &THandlers::Value));
         list.Append(GridMethod(&h, &THandlers::Handles));
         std::string value = "v";
         EXPECT_TRUE(list.Invoke(nullptr, 0, 0, nullptr, nullptr, value));
         EXPECT_EQ(h.calls, (std::vector<std::string>{"A:v", "B:written"}));
         EXPECT_EQ(value, "written");
       }},
      {"a later handler sees a written veto of a move",
       [](THandlers& h) {
         TOpenList<TZEBGridBeforeMoveCurrentEventList> list;
         list.Append(GridMethod(&h, &THandlers::Move));
         list.Append(GridMethod(&h, &THandlers::MoveSeen));
         bool canMove = true;
         // The answer is true because MoveSeen handled the event; the veto comes back separately
         // in canMove. The target {3, 4} gives "move:3".
         EXPECT_TRUE(list.Invoke(nullptr, {0, 0}, {3, 4}, TMoveReason::mrKeyboard, canMove));
         EXPECT_EQ(h.calls, (std::vector<std::string>{"move:3", "sees:false"}));
         EXPECT_FALSE(canMove);
       }},
      {"the property's handler goes in front of the others and leaves again",
       [](THandlers& h) {
         TOpenList<TZEBNotifyEventList> list;
         list.Append(GridMethod(&h, &THandlers::Notify));
         // The list holds one handler here, but GetFirst answers for the property's own handler,
         // not for whatever stands at index 0.
         EXPECT_FALSE(list.GetFirst().Assigned());
         list.SetHandler(GridMethod(&h, &THandlers::Notify));
         EXPECT_EQ(list.GetCount(), 2);
         list.Invoke(nullptr);
         EXPECT_EQ(h.calls.size(), 2u);
         // Takes out just the property's handler: the count falls from 2 to 1 and the appended one
         // stays.
         list.SetHandler({});
         EXPECT_EQ(list.GetCount(), 1);
       }},
      {"an index out of range raises error 50",
       [](THandlers& h) {
         TZEBGridMouseEventList list;
         list.SetHandler({&h, [](TSender, TMouseButton, TShiftState, std::int32_t, std::int32_t,
                                 std::int32_t, std::int32_t, bool&) {}});
         // With one handler in the list only index 0 is valid, so -1 and 1 are the nearest misses
         // on either side.
         for (const std::int32_t index : {-1, 1}) {
           try {
             list.GetItem(index);
             ADD_FAILURE() << "no error for " << index;
           } catch (const zeb::EZEBException& e) {
             EXPECT_STREQ(e.what(), "下标访问越界");
             EXPECT_EQ(e.ErrorNumber(), 50);
           }
         }
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    THandlers handlers;
    c.run(handlers);
  }
}

}  // namespace
}  // namespace grids
