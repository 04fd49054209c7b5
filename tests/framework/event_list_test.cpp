/*
 * Checks that event lists call bound object methods in the order they were added, refuse
 * duplicates, absent handlers and bad indexes, and that a project state fires such lists when its
 * values change. Listeners write their names into a log owned by the test, so comparing that log
 * shows both which handlers ran and in what order.
 */
#include "framework/event_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/project_state.h"

namespace orva {
namespace {

struct TListener {
  std::vector<std::string>* Log;
  std::string Name;
  void Changed() { Log->push_back(Name); }
  void Other() { Log->push_back(Name + "!"); }
  void Fail() { throw std::runtime_error("handler failed"); }
  void Undo(void* sender) { Log->push_back(Name + (sender == nullptr ? ":nil" : ":sender")); }
};

// Catches just the list's own exception type; any other escapes to GoogleTest, which fails the
// test.
void ExpectError(const std::function<void()>& action, const char* message) {
  try {
    action();
    ADD_FAILURE() << "no error, expected " << message;
  } catch (const EORVAEventListException& e) {
    EXPECT_EQ(std::string(e.what()), message);
    EXPECT_EQ(e.ErrorNumber(), -1);
  }
}

TEST(EventList, HandlersAreMethodsOfObjectsInOrder) {
  std::vector<std::string> log;
  TListener a{&log, "a"}, b{&log, "b"}, c{&log, "c"};
  TORVACurStateChangedEventList list;
  list.Fire();  // empty: nothing happens
  list.Add(ORVAMethod(&a, &TListener::Changed));
  list.Add(ORVAMethod(&b, &TListener::Changed));
  list.Add(ORVAMethod(&a, &TListener::Other));  // another method of the same object
  list.Add(ORVAMethod(&c, &TListener::Changed), "named");
  // Object and method together identify a handler: a with Other was accepted above, a with Changed
  // again is refused, and the count stays 4.
  ExpectError([&] { list.Add(ORVAMethod(&a, &TListener::Changed)); }, "事件已存在");
  EXPECT_EQ(list.GetCount(), 4);
  EXPECT_EQ(list.GetName(3), "named");
  EXPECT_TRUE(list.Contains(ORVAMethod(&b, &TListener::Changed)));
  EXPECT_FALSE(list.Contains(ORVAMethod(&b, &TListener::Other)));

  list.Remove(ORVAMethod(&b, &TListener::Changed));
  ExpectError([&] { list.Remove(ORVAMethod(&b, &TListener::Changed)); }, "事件不存在");
  list.Fire();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "a!", "c"}));
  // Removal closes the gap: b stood at index 1, where a's Other has now moved.
  EXPECT_TRUE(list.GetItem(1) == ORVAMethod(&a, &TListener::Other));

  // Three handlers remain, so -1 and 3 lie just outside the valid range 0 to 2.
  for (int index : {-1, list.GetCount()}) {
    ExpectError([&] { list.GetName(index); }, "事件访问越界");
    ExpectError([&] { list.GetItem(index); }, "事件访问越界");
  }
}

TEST(EventList, AFailingHandlerEndsTheFiring) {
  std::vector<std::string> log;
  TListener a{&log, "a"}, b{&log, "b"};
  TORVANotifyChangedEventList list;
  list.Add(ORVAMethod(&a, &TListener::Changed));
  list.Add(ORVAMethod(&a, &TListener::Fail));
  list.Add(ORVAMethod(&b, &TListener::Changed));
  // The exception passes out of Fire itself, after a has logged and before b is reached.
  EXPECT_THROW(list.Fire(), std::runtime_error);
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));
}

TEST(EventList, UndoRedoListsPassANilSender) {
  std::vector<std::string> log;
  TListener a{&log, "a"};
  auto list = std::make_shared<TORVAUndoRedoBeginEventList>();
  std::shared_ptr<IORVAUndoRedoBeginEventList> shared = list;
  shared->Add(ORVAMethod(&a, &TListener::Undo));
  shared->Fire();
  EXPECT_EQ(log, (std::vector<std::string>{"a:nil"}));
}

TEST(ProjectState, ChangesFireOnlyWhenNotHeldBack) {
  std::vector<std::string> log;
  TListener cur{&log, "cur"}, sub{&log, "sub"};
  TORVAProjectState state;
  EXPECT_FALSE(state.IsModelState());
  EXPECT_FALSE(state.IsUnModelState());
  state.GetCurStateEvents()->Add(ORVAMethod(&cur, &TListener::Changed));
  state.GetSubStateEvents()->Add(ORVAMethod(&sub, &TListener::Changed));

  state.SetCurState(kModelState);
  state.SetCurState(kModelState);  // unchanged: nothing
  state.SetSubState(3);
  EXPECT_EQ(log, (std::vector<std::string>{"cur", "sub"}));
  EXPECT_TRUE(state.IsModelState());

  // Values set while updates are held are kept but their events are dropped, so the log stays at
  // two entries.
  state.BeginUpdate();
  state.SetCurState(kUnModelState);
  state.SetSubState(4);
  state.EndUpdate();
  EXPECT_EQ(log.size(), 2u) << "held back, and not fired afterwards";
  EXPECT_TRUE(state.IsUnModelState());
  EXPECT_EQ(state.GetSubState(), 4);
}

}  // namespace
}  // namespace orva
