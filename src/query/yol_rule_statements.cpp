/*
 * Reads, prints, checks and copies the Create Rule statements. Parse lets CreateHeaderTokens mark
 * the clause words with their script positions, then takes the text behind each mark and fills the
 * rule's parts. The guarded rows come from a table name or a nested Select, and the condition is
 * an expression or a Select with an EXISTS flag beside it. Initialize has to run before Parse,
 * GetText or Assign, because they use the child objects it creates; the condition alone stays null
 * until it is parsed or set.
 */
#include "query/yol_rule_statements.h"

#include <algorithm>
#include <vector>

#include "base/str_utils.h"
#include "platform/zeb_utils.h"
#include "query/yol_checks.h"
#include "query/yol_exception.h"
#include "query/yol_expr_statement.h"
#include "query/yol_parser.h"
#include "query/yol_scan.h"

namespace query {

namespace {

// The keyword stands as an operand of its own, not joined to an operator.
bool RuleIsClauseWord(std::string_view text, const YOLScan::TToken& token, std::string_view word) {
  return YOLScan::IsWord(token, word) &&
         zeb::ZEBUtils::IsSeparateOperand(text, token.Start, token.End);
}

// The inside of a text that is exactly one parenthesised group, with where the inside starts.
bool RuleGroupInside(std::string_view text, std::string& inside, int& insideStart) {
  const std::vector<YOLScan::TToken> toks = YOLScan::Tokens(text, true, true);
  // Two tokens mean the group and the end-of-text token that closes the list, so (A) + 1 is
  // refused because more tokens follow the group.
  if (toks.size() != 2 || toks[0].Kind != zeb::TTokenKind::Parentheses) return false;
  inside = toks[0].Text.size() >= 2 ? toks[0].Text.substr(1, toks[0].Text.size() - 2) : "";
  insideStart = toks[0].Start + 1;
  return true;
}

// Where the trimmed clause of a header token starts in the script.
int RuleClausePosition(std::string_view text, const TYOLToken& token, int offset) {
  // TextPos is a script position, and offset is the script position of text's first character.
  // With offset 10 and text "ON T", TextPos is 12, from is 3, one blank is skipped and the result
  // is 13, where T stands.
  const int from = std::clamp(token.TextPos() - offset + 1, 1, static_cast<int>(text.size()) + 1);
  std::size_t at = static_cast<std::size_t>(from - 1);
  while (at < text.size() && static_cast<unsigned char>(text[at]) <= ' ') ++at;
  return offset + static_cast<int>(at);
}

}  // namespace

TYOLCreateRuleStatement::TYOLCreateRuleStatement() = default;
TYOLCreateRuleStatement::~TYOLCreateRuleStatement() = default;

void TYOLCreateRuleStatement::SetRuleName(std::string_view name) {
  FRuleName = base::Trim(name);
}

void TYOLCreateRuleStatement::SetOnTableName(std::string_view name) {
  FOnTableName = base::Trim(name);
}

void TYOLCreateRuleStatement::SetCondition(std::unique_ptr<TYOLStatement> condition) {
  // Kind 6 is a Select, as in Parse, and kind 0 the expression. Null is accepted and removes the
  // old condition. A refused condition leaves the old one in place, because the check comes before
  // the move.
  if (condition && condition->GetStatementKind() != 0 && condition->GetStatementKind() != 6) {
    YOLParser::RaiseError("约束条件只能是条件表达式或Select语句", 1);
  }
  FCondition = std::move(condition);
  if (FCondition) FCondition->SetOwner(this);
}

void TYOLCreateRuleStatement::Initialize(TYOLMapInfos* map) {
  TYOLStatement::Initialize(map);
  FOnSelect = Create<TYOLSelectStatement>(this, {}, 0, map);
  FFields = Create<TYOLStrings>(this, {}, 0, map);
}

void TYOLCreateRuleStatement::ApplyConstants(const TYOLConstants& outerConsts,
                                             TYOLConstants& consts) {
  if (FOnSelect->Blocks().Count() > 0) FOnSelect->ApplyConstants(outerConsts, consts);
  if (FCondition) FCondition->ApplyConstants(outerConsts, consts);
}

void TYOLCreateRuleStatement::RenameVariables(const TYOLNameMap& nameMap) {
  if (FCondition) FCondition->RenameVariables(nameMap);
}

bool TYOLCreateRuleStatement::UsesMacros() const {
  return FCondition && FCondition->UsesMacros();
}

std::unique_ptr<TYOLTokens> TYOLCreateRuleStatement::CreateHeaderTokens(std::string_view text,
                                                                        int offset) const {
  const std::string header = zeb::ZEBUtils::TrimRightSemicolons(text);
  const std::vector<YOLScan::TToken> toks = YOLScan::Tokens(header, true, true);
  auto tokens = std::make_unique<TYOLTokens>();
  auto add = [&](const YOLScan::TToken& token, std::string_view name) {
    tokens->Add(name, offset + token.Start - 1, offset + token.End);
  };
  const std::string words[] = {"CREATE", GetRuleWord(), "RULE"};
  std::size_t i = 0;
  for (const std::string& word : words) {
    // The list ends with an end-of-text token, which is no word, so a text that breaks off, such
    // as CREATE INSERT, fails on that token and not beyond the list.
    const YOLScan::TToken& token = toks[std::min(i, toks.size() - 1)];
    if (!YOLScan::IsWord(token, word)) {
      YOLParser::RaiseErrorFmt("非法YOL语句[%s]", {base::Trim(header)}, offset + token.Start - 1);
    }
    add(token, word);
    ++i;
  }
  // Reads up to the clause word; true (the word added, i behind it) when found.
  auto readUpTo = [&](std::string_view word) {
    // The searches share i, so each one goes on where the last stopped. A failed search leaves i
    // on the end-of-text token, and the searches after it then find nothing.
    for (; toks[i].Kind != zeb::TTokenKind::EndOfText; ++i) {
      if (RuleIsClauseWord(header, toks[i], word)) {
        std::string name(word);
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        add(toks[i], name);
        ++i;
        return true;
      }
    }
    return false;
  };
  if (readUpTo("On")) {
    if (readUpTo("As")) {
      if (HasFields()) {
        // Fields is optional. Going back to the place behind As lets Message be found even when
        // the Fields search ran to the end of the text.
        const std::size_t fieldsFrom = i;
        readUpTo("Fields");
        i = fieldsFrom;
      }
    }
  }
  readUpTo("Message");
  return tokens;
}

void TYOLCreateRuleStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLStatement::Parse(text, map, offset);
  const std::unique_ptr<TYOLTokens> tokens = CreateHeaderTokens(text, offset);
  const std::string statementText = base::Trim(text);
  SetRuleName(tokens->GetClauseText(text, "RULE", offset));

  const TYOLToken* on = tokens->Find("ON");
  if (!on) {
    YOLParser::RaiseErrorFmt("非法语句[%s], 缺On子句", {statementText}, GetPosition(map));
  }
  const int onPosition = RuleClausePosition(text, *on, offset);
  SetPosition(map, "On", onPosition);
  const std::string onText = tokens->GetClauseText(text, "ON", offset);
  std::string inside;
  int insideStart = 0;
  if (RuleGroupInside(onText, inside, insideStart)) {
    // insideStart counts from 1 within onText, hence the minus 1: for a group at script position
    // 20 insideStart is 2 and the Select starts at 21.
    FOnSelect->Parse(inside, map, onPosition + insideStart - 1);
  } else {
    SetOnTableName(onText);
  }

  const TYOLToken* as = tokens->Find("AS");
  if (!as) {
    YOLParser::RaiseErrorFmt("非法语句[%s], 缺As子句", {statementText}, GetPosition(map));
  }
  const int asPosition = RuleClausePosition(text, *as, offset);
  SetPosition(map, "As", asPosition);
  const std::string asText = tokens->GetClauseText(text, "AS", offset);
  std::string conditionText = asText;
  int conditionPosition = asPosition;
  {
    const std::vector<YOLScan::TToken> toks = YOLScan::Tokens(asText, true, true);
    std::size_t i = 0;
    // NOT is taken off only together with EXISTS and a single group. In NOT EXISTS (...) AND A = 1
    // more tokens follow the group, so the whole As text stays the condition text.
    const bool negated = YOLScan::IsWord(toks[0], "NOT");
    if (negated) ++i;
    if (YOLScan::IsWord(toks[i], "EXISTS") && toks[i + 1].Kind == zeb::TTokenKind::Parentheses &&
        toks[i + 2].Kind == zeb::TTokenKind::EndOfText) {
      const std::string& group = toks[i + 1].Text;
      conditionText = group.size() >= 2 ? group.substr(1, group.size() - 2) : "";
      // Start is the place of the opening bracket counted from 1, so adding it without a minus 1
      // lands on the character behind the bracket. With EXISTS (SELECT ...) at 50 the bracket is
      // at 57 and the Select at 58.
      conditionPosition = asPosition + toks[i + 1].Start;
      // Set here just for the EXISTS form. A Select written without that word keeps the present
      // value, and GetText chooses between EXISTS and NOT EXISTS by it.
      FExists = !negated;
    }
  }
  std::unique_ptr<TYOLStatement> condition;
  if (TYOLParser::Classify(conditionText) == 6) {
    condition = Create<TYOLSelectStatement>(this, conditionText, conditionPosition, map);
  } else {
    condition = Create<TYOLExprStatement>(this, conditionText, conditionPosition, map);
  }
  SetCondition(std::move(condition));

  if (HasFields()) {
    if (const TYOLToken* fields = tokens->Find("FIELDS")) {
      FFields->Parse(tokens->GetClauseText(text, "FIELDS", offset), map,
                     RuleClausePosition(text, *fields, offset));
    }
  }

  const TYOLToken* message = tokens->Find("MESSAGE");
  // The message keeps no comments, as expressions do: a line comment would swallow what is
  // printed after it; a message that is only a comment is no message.
  if (message)
    FMessage = base::Trim(YOLParser::StripComments(tokens->GetClauseText(text, "MESSAGE", offset)));
  // A missing word and an empty text raise the same error. The position is recorded after this
  // test, because message may still be null before it.
  if (!message || FMessage.empty()) {
    YOLParser::RaiseErrorFmt("非法语句[%s], 缺Message子句", {statementText}, GetPosition(map));
  }
  SetPosition(map, "Message", RuleClausePosition(text, *message, offset));
}

std::string TYOLCreateRuleStatement::GetText(int indent) const {
  const std::string indentText = zeb::ZEBUtils::Spaces(indent);
  std::string text = indentText + "CREATE " + GetRuleWord() + " RULE ";
  if (!FRuleName.empty()) text += FRuleName;
  if (!FOnTableName.empty() || FOnSelect->Blocks().Count() == 0) {
    text += " ON " + FOnTableName;
  } else {
    text += " ON (\r\n" + FOnSelect->GetText(indent + 2) + ")";
  }
  if (FCondition) {
    if (FCondition->GetStatementKind() == 6) {
      text += std::string(FExists ? " AS EXISTS(" : " AS NOT EXISTS(") + "\r\n" +
              FCondition->GetText(indent + 2) + ")";
    } else {
      text += "\r\n" + indentText + "AS " + FCondition->GetText(0);
    }
  }
  if (FFields->Count() > 0) text += "\r\n" + indentText + "FIELDS " + FFields->GetText(0);
  if (!FMessage.empty()) text += "\r\n" + indentText + "MESSAGE " + FMessage;
  return text;
}

void TYOLCreateRuleStatement::Check(const std::string& context, TYOLFunctionModel* model,
                                    const TYOLMapInfos* map) const {
  if (!FOnTableName.empty()) {
    YOLParser::CheckTableName(FOnTableName, GetPosition(map, "ON"), true, false, true, true);
  } else if (FOnSelect->Blocks().Count() > 0) {
    FOnSelect->Check(context, model, map);
  }
  if (!FCondition) YOLParser::RaiseError("缺约束条件", 1);
  FCondition->Check(context, model, map);
}

void TYOLCreateRuleStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  const auto& rule = dynamic_cast<const TYOLCreateRuleStatement&>(source);
  TYOLStatement::Assign(source);
  FRuleName = rule.FRuleName;
  FOnTableName = rule.FOnTableName;
  FOnSelect->Assign(*rule.FOnSelect);
  if (rule.FCondition) {
    // The condition is cloned because each rule owns its own. It goes through SetCondition so that
    // the copy gets this rule as its owner and not the source rule.
    std::unique_ptr<TYOLObject> copy = TYOLObject::Clone(*rule.FCondition);
    SetCondition(std::unique_ptr<TYOLStatement>(static_cast<TYOLStatement*>(copy.release())));
  } else {
    FCondition.reset();
  }
  FExists = rule.FExists;
  FFields->Assign(*rule.FFields);
  FMessage = rule.FMessage;
}

void TYOLCreateRuleStatement::Clear() {
  FRuleName.clear();
  FOnTableName.clear();
  FMessage.clear();
  // The null tests allow a call before Initialize. The condition is emptied but not released, so
  // Condition() returns the same pointer as before.
  if (FOnSelect) FOnSelect->Clear();
  if (FFields) FFields->Clear();
  if (FCondition) FCondition->Clear();
  FExists = false;
  TYOLStatement::Clear();
}

}  // namespace query
