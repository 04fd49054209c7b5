/*
 * Pins the visible behaviour of the exception helpers, the extended-property definition list and
 * the delimiter splitter. Failure cases run through Raised or RaisedZeb, which turn a throw into a
 * value whose message, number and component can be compared exactly. The list tests build a list
 * with MakeDefs, change it through the list or through its items, and compare the order of codes
 * taken by Codes. They cover what such changes share: a lookup index that a change drops, hooks
 * around the change, and the link from an item back to its list.
 */
#include "platform/zeb_classes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/zeb_exception.h"

namespace {

using zeb::EZEBException;
using zeb::TZEBExtPropDefs;

// Runs `action`, which must raise E, and returns the exception.
template <class E>
E Raised(const std::function<void()>& action) {
  // Only E and types derived from it are caught; any other exception escapes to the test framework
  // and fails the test there.
  try {
    action();
  } catch (const E& e) {
    return e;
  }
  ADD_FAILURE() << "nothing raised";
  // ADD_FAILURE does not leave the function, so a value must still be returned. E therefore needs
  // a constructor taking a message, a number and a pointer.
  return E("", 0, nullptr);
}

// Counterpart of Raised whose fallback is built from a message and a number only. Returning by
// value keeps just the EZEBException part of a derived exception, so component checks need Raised.
EZEBException RaisedZeb(const std::function<void()>& action) {
  try {
    action();
  } catch (const EZEBException& e) {
    return e;
  }
  ADD_FAILURE() << "nothing raised";
  return EZEBException("", 0);
}

TEST(ZEBException, RaisingShortcuts) {
  int component = 0;
  EZEBException fmt = RaisedZeb([] { zeb::ZEBException::RaiseErrorFmt("[%s]%d", {"a", 7}, 3); });
  EXPECT_STREQ(fmt.what(), "[a]7");
  EXPECT_EQ(fmt.ErrorNumber(), 3);
  // RaiseError takes its text as it is, so the lone percent sign survives.
  EXPECT_EQ(RaisedZeb([] { zeb::ZEBException::RaiseError("100%", -1); }).Message(), "100%");
  // CreateFmt hands the exception back instead of throwing it.
  EXPECT_EQ(EZEBException::CreateFmt("%s重复", {"甲"}, 5).Message(), "甲重复");

  // The address of a local int serves as the component, since the test compares nothing but the
  // pointer.
  auto formatted = Raised<zeb::EZEBComponentException>(
      [&] { zeb::ZEBException::RaiseComponentError("视图[%s]", {"V"}, 9, &component); });
  EXPECT_EQ(formatted.Message(), "视图[V]");
  EXPECT_EQ(formatted.ErrorNumber(), 9);
  EXPECT_EQ(formatted.Component(), &component);
  // The overload without arguments must not format: "50%s" comes back unchanged.
  auto ready = Raised<zeb::EZEBComponentException>(
      [&] { zeb::ZEBException::RaiseComponentError("50%s", 1, &component); });
  EXPECT_EQ(ready.Message(), "50%s");
  EXPECT_EQ(ready.Component(), &component);
}

std::vector<std::string> Codes(const zeb::IZEBExtPropDefs& defs) {
  std::vector<std::string> codes;
  for (int i = 0; i < defs.Count(); ++i) codes.push_back(defs.GetItem(i)->GetCode());
  return codes;
}

// Duplicate codes are accepted here; they are rejected later, when an index is built.
std::shared_ptr<TZEBExtPropDefs> MakeDefs(const std::vector<std::string>& codes) {
  auto defs = std::make_shared<TZEBExtPropDefs>();
  for (const std::string& code : codes) defs->Add()->SetCode(code);
  return defs;
}

TEST(ExtPropDefs, TextRoundTrip) {
  auto defs = std::make_shared<TZEBExtPropDefs>();
  EXPECT_EQ(defs->GetAsText(), "");
  auto a = defs->Add();
  a->SetCode(" a ");
  a->SetValue(" 1 ");
  defs->Add()->SetAsText("b = 2");
  // Codes and values are trimmed on entry, whether set one by one or parsed from "b = 2".
  EXPECT_EQ(defs->GetAsText(), "a=1 | b=2");

  auto copy = std::make_shared<TZEBExtPropDefs>();
  copy->SetAsText(defs->GetAsText());
  EXPECT_EQ(copy->GetAsText(), "a=1 | b=2");
  EXPECT_EQ(copy->Find("B")->GetValue(), "2");

  struct TCase {
    const char* Text;
    const char* AsText;
  };
  // A "|" inside quotes or parentheses belongs to the value, so the third text gives two entries,
  // not four.
  const TCase cases[] = {
      {"  宽度  ", "宽度="},  // no "=": the whole text is the code
      {"k=a=b", "k=a=b"},     // split at the first "="
      {"k='x|y' | m=(1|2)", "k='x|y' | m=(1|2)"},
      {"", ""},
  };
  for (const TCase& c : cases) {
    copy->SetAsText(c.Text);
    EXPECT_EQ(copy->GetAsText(), c.AsText) << c.Text;
  }
  // The text form "宽度=" alone does not show how the value is stored, so it is checked directly.
  copy->SetAsText("  宽度  ");
  EXPECT_EQ(copy->GetItem(0)->GetValue(), "");
}

TEST(ExtPropDefs, InsertPositions) {
  // Starting from a, b: 99 lies past the end and appends, 0 goes in front, -1 appends, and 2 lands
  // between a and b.
  auto defs = MakeDefs({"a", "b"});
  defs->Insert(99)->SetCode("end");
  defs->Insert(0)->SetCode("first");
  defs->Insert(-1)->SetCode("last");
  defs->Insert(2)->SetCode("mid");
  EXPECT_EQ(Codes(*defs), (std::vector<std::string>{"first", "a", "mid", "b", "end", "last"}));
  // The target is the position in the finished list, so the first of six entries ends up at index
  // 5.
  defs->Move(0, 5);
  EXPECT_EQ(Codes(*defs), (std::vector<std::string>{"a", "mid", "b", "end", "last", "first"}));
  defs->Remove("MID");
  defs->Delete(0);
  EXPECT_EQ(Codes(*defs), (std::vector<std::string>{"b", "end", "last", "first"}));
}

TEST(ExtPropDefs, IndexFailuresLeaveLinearLookup) {
  auto defs = MakeDefs({"Alpha", "beta", "ALPHA"});
  // The message quotes the later spelling, ALPHA, because codes are compared without regard to
  // case.
  EZEBException duplicate = RaisedZeb([&] { defs->BuildIndex(); });
  EXPECT_EQ(duplicate.Message(), "扩展属性代码[ALPHA]重复");
  EXPECT_EQ(duplicate.ErrorNumber(), -1);
  EXPECT_FALSE(defs->HasIndex());
  EXPECT_EQ(defs->IndexOf("BETA"), 1);
  // Without an index the search runs from the front, so the first of the two matching entries
  // wins.
  EXPECT_EQ(defs->IndexOf("alpha"), 0);
  EXPECT_EQ(defs->IndexOf("gamma"), -1);

  defs->GetItem(2)->SetCode("");
  EZEBException empty = RaisedZeb([&] { defs->EnsureIndex(); });
  EXPECT_EQ(empty.Message(), "扩展属性代码不能为空");
  EXPECT_EQ(empty.ErrorNumber(), -1);
  EXPECT_FALSE(defs->HasIndex());

  defs->GetItem(2)->SetCode("gamma");
  defs->EnsureIndex();
  ASSERT_TRUE(defs->HasIndex());
  EXPECT_EQ(defs->IndexOf("GAMMA"), 2);
  EXPECT_EQ(defs->IndexOf("delta"), -1);
  EXPECT_EQ(defs->FindDef("Beta"), defs->GetItem(1));

  // Any change drops the index, so lookups never see stale positions.
  defs->Move(2, 0);
  EXPECT_FALSE(defs->HasIndex());
  EXPECT_EQ(defs->IndexOf("gamma"), 0);
  defs->EnsureIndex();
  // Renaming through the item must reach the owning list too, or the index would still find gamma.
  defs->GetItem(0)->SetCode("delta");
  EXPECT_FALSE(defs->HasIndex());
  EXPECT_EQ(defs->IndexOf("gamma"), -1);
}

TEST(ExtPropDefs, BadIndexesAndCodesRaise) {
  auto defs = MakeDefs({"a", "b"});
  // With two entries the valid indexes are 0 and 1. Removing an unknown code fails with the same
  // error as a bad index.
  const std::function<void()> outOfRange[] = {
      [&] { defs->Delete(-1); },  [&] { defs->Delete(2); },  [&] { defs->Move(0, 2); },
      [&] { defs->Move(-1, 0); }, [&] { defs->GetItem(2); }, [&] { defs->Remove("zz"); },
  };
  for (const auto& action : outOfRange) {
    EZEBException e = RaisedZeb(action);
    EXPECT_EQ(e.Message(), "下标访问越界");
    EXPECT_EQ(e.ErrorNumber(), -1);
  }
  EXPECT_EQ(Codes(*defs), (std::vector<std::string>{"a", "b"}));

  // The limit counts 8-bit bytes: a Chinese character takes two.
  std::string chinese;
  for (int i = 0; i < 127; ++i) chinese += "墙";
  // 127 characters make 254 bytes, so another Chinese character or "xx" gives 256 and fails, while
  // one "x" gives exactly 255.
  const std::string tooLong[] = {std::string(256, 'x'), chinese + "墙", chinese + "xx"};
  for (const std::string& code : tooLong) {
    EZEBException e = RaisedZeb([&] { defs->GetItem(0)->SetCode(code); });
    EXPECT_EQ(e.Message(), "字符串长度必须<=255");
    EXPECT_EQ(e.ErrorNumber(), 27);
  }
  EXPECT_EQ(defs->GetItem(0)->GetCode(), "a");
  defs->GetItem(0)->SetCode(" " + std::string(255, 'x') + " ");  // trimmed first
  defs->GetItem(1)->SetCode(chinese + "x");
  EXPECT_EQ(defs->GetItem(1)->GetCode(), chinese + "x");

  // A text that fails leaves the list untouched.
  const std::string before = defs->GetAsText();
  // The first entry is valid and the second is not; "ok" must not appear, so parsing has to finish
  // before the list is replaced.
  EXPECT_THROW(defs->SetAsText("ok=1 | " + std::string(300, 'y') + "=2"), EZEBException);
  EXPECT_EQ(defs->GetAsText(), before);
}

// Records each hook call, with a plus sign when an index exists at that moment.
class TLoggedDefs : public TZEBExtPropDefs {
 public:
  std::string Log;

 protected:
  void BeforeChange() override { Log += HasIndex() ? "B+" : "B"; }
  void AfterChange() override { Log += HasIndex() ? "A+ " : "A "; }
};

TEST(ExtPropDefs, HooksAroundEveryChange) {
  auto defs = std::make_shared<TLoggedDefs>();
  struct TStep {
    const char* Name;
    std::function<void()> Action;
    const char* Log;
  };
  // The steps share one list and depend on their order. "B+A " shows the index still present
  // before a change and gone after it. Insert followed by SetCode counts as two changes, and a
  // rejected change fires neither hook.
  const TStep steps[] = {
      {"add", [&] { defs->Add(); }, "BA "},
      {"code (index dropped after)",
       [&] {
         defs->GetItem(0)->SetCode("a");
         defs->EnsureIndex();
         defs->GetItem(0)->SetCode("b");
       },
       "BA B+A "},
      {"value", [&] { defs->GetItem(0)->SetValue("1"); }, "BA "},
      {"insert", [&] { defs->Insert(0)->SetCode("c"); }, "BA BA "},
      {"move", [&] { defs->Move(0, 1); }, "BA "},
      {"move in place", [&] { defs->Move(1, 1); }, ""},
      {"failed delete", [&] { EXPECT_THROW(defs->Delete(5), EZEBException); }, ""},
      {"too long a code",
       [&] { EXPECT_THROW(defs->GetItem(0)->SetCode(std::string(300, 'x')), EZEBException); }, ""},
      {"delete", [&] { defs->Delete(0); }, "BA "},
      {"clear", [&] { defs->Clear(); }, "BA "},
  };
  for (const TStep& s : steps) {
    defs->Log.clear();
    s.Action();
    EXPECT_EQ(defs->Log, s.Log) << s.Name;
  }
}

TEST(ExtPropDefs, RemovedDefinitionsForgetTheirOwner) {
  auto defs = MakeDefs({"a", "b", "c"});
  // These references keep the definitions alive after the list lets go of them.
  auto deleted = defs->GetItem(0);
  auto cleared = defs->GetItem(1);
  defs->Delete(0);
  EXPECT_EQ(std::dynamic_pointer_cast<zeb::TZEBExtPropDef>(deleted)->Owner(), nullptr);
  deleted->SetCode("x");  // must not touch the list any more
  EXPECT_EQ(Codes(*defs), (std::vector<std::string>{"b", "c"}));
  defs->Delete(1);
  // Only b is left by now, the definition held in cleared, so this covers Clear as well as Delete.
  defs->Clear();
  EXPECT_EQ(std::dynamic_pointer_cast<zeb::TZEBExtPropDef>(cleared)->Owner(), nullptr);

  auto other = MakeDefs({"z"});
  auto survivor = other->GetItem(0);
  // The definition outlives the list, so a later SetValue must not reach for the old owner.
  other.reset();
  survivor->SetValue("still fine");
  EXPECT_EQ(survivor->GetValue(), "still fine");
}

TEST(DelimiterStrings, SetText) {
  struct TCase {
    char Delimiter;
    bool Trim;
    bool RemoveEmpty;
    const char* Text;
    std::vector<std::string> Expected;
  };
  // A doubled quote stands for one quote, text after a closing quote starts a new item, and an
  // unclosed quote runs to the end. Without RemoveEmpty, a leading or trailing delimiter yields an
  // empty item.
  const TCase cases[] = {
      {',', true, true, " a , b ,, c ", {"a", "b", "c"}},
      {',', false, false, " a , b ,, c ", {" a ", " b ", "", " c "}},
      {',', true, true, "x,\"y,z\", w", {"x", "y,z", "w"}},
      {',', false, false, "\"a\"\"b\",c,", {"a\"b", "c", ""}},
      {',', false, false, "\"a,b\"x,c", {"a,b", "x", "c"}},
      {',', false, false, "\"open,end", {"open,end"}},
      {',', false, false, ",a", {"", "a"}},
      {';', false, false, "a b;c", {"a b", "c"}},
      {';', true, true, "", {}},
      {'|', true, false, "甲 | 乙", {"甲", "乙"}},
  };
  for (const TCase& c : cases) {
    zeb::TZEBDelimiterStrings list(c.Delimiter, c.Trim, c.RemoveEmpty);
    // Filled first to show that SetText replaces the old items, even when the new text is empty.
    list.SetText("stale,items");
    list.SetText(c.Text);
    EXPECT_EQ(list.Items(), c.Expected) << c.Text;
  }
}

}  // namespace
