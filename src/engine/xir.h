#pragma once

// The expression engine (XIR): values, functions, data types, syntax nodes and parsers.
//
// One language serves filter texts, record and field expressions, elevation texts, grid
// texts and the WHERE part of the SQL. A parser compiles one text once (to a tree of typed
// nodes with every name resolved) and evaluates it many times.
//
// Language (keywords, operators and function names ignore letter case):
//   literals     123, 1.5, 1e-3, 'text' ('' is a quote), "2024-01-31" (a date-time),
//                True, False, Null, NullInteger, NullInt64, NullFloat, NullString,
//                NullBoolean, NullDatetime, lists [1, 2, NullInteger] (after "in", or when
//                the bracket holds a top-level comma)
//   names        letters (any byte >= 0x80 is a letter, so Chinese names work), digits and
//                "_"; "@", "#", "&", "?" and ":" may lead a name ("@" alone is a name);
//                "." and "~" join path hops (~FloorID.Name, ~A.~B.C, @ds.view.Field);
//                a "[...]" right after a name without a blank belongs to it (T.F[cond],
//                ExtProps[code]); at the start of an operand "[...]" (when set as field
//                brackets) and "{...}" are delimited names that may hold any character
//   operators    from low to high priority: or; and; not; = <> < > <= >= in is (is not);
//                + -; * / div mod; ^ (right-associative); unary minus. "not x = 1" means
//                "not (x = 1)". Integer / integer gives a float; and/or of two integers are
//                bitwise; "+" joins texts.
//   nulls        a comparison with a null is false (also "<>"), except "is" and IsNull;
//                and/or/not read a null as false; arithmetic and most functions give null
//                for a null argument. Text comparison is case-sensitive (use SameText or
//                LowerCase otherwise).
//   errors       compile errors raise EXIRError (platform/expr_data.h) with the 1-based
//                position of the offending token; a value that cannot be computed
//                (division by zero, a text that is no number) is "invalid", not an
//                exception: reading it raises EXIRError "节点值非法".
//
// Data type codes are the platform's (ZEBUtils::edt...): 0 unknown, 1 null, 2 null list,
// 3 table and 4 cursor (custom types of the query language), 10 integer, 11 float,
// 12 string, 13 Boolean, 14 date-time, 15 interface, 17 int64, 20..24 lists of 10..14,
// 30..34 field-valued 10..14 (treated as 10..14), 40..44 list aliases of 20..24,
// 50..56 and 60..62 model objects.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace base {
class Variant;
}

namespace zeb {

class IXIRData;
class IXIRListData;
class IXIRNode;
class IXIRIdentifierNode;
class IXIRFunction;
class IXIRDataTypeCenter;
class IXIRFunctionCenter;
class IXIRParser;

// Type codes the engine adds to the platform's edt... codes.
inline constexpr int kXIRTypeTable = 3;
inline constexpr int kXIRTypeCursor = 4;
inline constexpr int kXIRTypeInterface = 15;

// 30..34 stand for 10..14 and 40..44 for 20..24.
constexpr int XIRBaseType(int type) noexcept {
  return (type >= 30 && type <= 34) || (type >= 40 && type <= 44) ? type - 20 : type;
}
constexpr bool XIRIsListType(int type) noexcept {
  return type == 2 || (type >= 20 && type <= 24) || (type >= 40 && type <= 44);
}

// ---- values -----------------------------------------------------------------------------------

// A value of the engine: typed, and null or invalid. A new value is null and not invalid.
// Reading an invalid value raises EXIRError "节点值非法"; a typed access the type does not
// support raises "方法[%s]未实现" (error number 0).
class IXIRData {
 public:
  virtual ~IXIRData() = default;

  // Copies the state (and, for the engine's own types, the value) of other.
  virtual void Assign(const IXIRData& other) = 0;
  // A change notification; values that do not care ignore it.
  virtual void Changed() = 0;
  // Without nullsNeverEqual two nulls are equal; with it a null equals nothing.
  virtual bool IsEqual(const IXIRData& other, bool nullsNeverEqual) const = 0;
  virtual int GetDataType() const = 0;

  virtual std::string GetAsString() const = 0;
  virtual void SetAsString(std::string_view value) = 0;
  virtual double GetAsFloat() const = 0;
  virtual void SetAsFloat(double value) = 0;
  virtual std::int32_t GetAsInteger() const = 0;
  virtual void SetAsInteger(std::int32_t value) = 0;
  virtual std::int64_t GetAsInt64() const = 0;
  virtual void SetAsInt64(std::int64_t value) = 0;
  virtual bool GetAsBoolean() const = 0;
  virtual void SetAsBoolean(bool value) = 0;
  virtual void* GetAsPointer() const = 0;
  virtual void SetAsPointer(void* value) = 0;
  virtual std::shared_ptr<void> GetAsInterface() const = 0;
  virtual void SetAsInterface(std::shared_ptr<void> value) = 0;
  // Null gives and takes a null Variant.
  virtual base::Variant GetAsVariant() const = 0;
  virtual void SetAsVariant(const base::Variant& value) = 0;

  virtual bool GetIsNull() const = 0;
  // Also clears the invalid state.
  virtual void SetIsNull(bool value) = 0;
  virtual bool GetIsInvalid() const = 0;
  virtual void SetIsInvalid(bool value) = 0;
  // Set whenever the null or invalid state is set.
  virtual bool GetAssigned() const = 0;
  virtual void SetAssigned(bool value) = 0;
  // One more state byte for the value's owner.
  virtual bool GetFlag() const = 0;
  virtual void SetFlag(bool value) = 0;
  // Two queries reserved by the engine; 0 unless a type answers otherwise.
  virtual int GetReserved1() const = 0;
  virtual int GetReserved2() const = 0;
};

// A list value (types 2, 20..24, 40..44): items with their own null and invalid state.
class IXIRListData : public IXIRData {
 public:
  virtual int ItemCount() const = 0;
  virtual bool ItemIsNull(int index) const = 0;
  virtual bool ItemIsInvalid(int index) const = 0;
  virtual std::string ItemAsString(int index) const = 0;
  virtual std::int64_t ItemAsInteger(int index) const = 0;
  virtual double ItemAsFloat(int index) const = 0;
  virtual bool ItemAsBoolean(int index) const = 0;
};

// Makes the values of one custom type (the query language's table and cursor).
class IXIRDataFactory {
 public:
  virtual ~IXIRDataFactory() = default;
  virtual int GetDataType() const = 0;
  virtual std::shared_ptr<IXIRData> CreateData() = 0;
  virtual bool SupportsType(int type) const = 0;
};

// ---- data types and functions -------------------------------------------------------------------

class IXIRDataTypeCenter {
 public:
  virtual ~IXIRDataTypeCenter() = default;
  // Whether a value of valueType can be passed where paramType is wanted: 0 no, 1 exactly,
  // 2 with a conversion (integer to float is 2). paramType 0 takes anything.
  virtual int Compatibility(int valueType, int paramType) const = 0;
  // Later registrations of the same type do not replace the first.
  virtual void RegisterDataFactory(std::shared_ptr<IXIRDataFactory> factory) = 0;
  // A new null value of the type (custom types through their factory); nil for a type
  // nobody makes.
  virtual std::shared_ptr<IXIRData> CreateData(int type) const = 0;
  // Whether the function's result is null as soon as an argument is null.
  virtual bool PropagatesNull(const IXIRFunction& function) const = 0;
};

// The arguments of one call of a custom function. Types are known when the call is
// checked; values only while it is evaluated (each argument is evaluated once, on demand).
class IXIRArguments {
 public:
  virtual ~IXIRArguments() = default;
  virtual int Count() const = 0;
  virtual int DataType(int index) const = 0;
  virtual IXIRNode* Node(int index) const = 0;
  // Evaluates argument index (once per call). Raises outside an evaluation.
  virtual IXIRData& Value(int index) = 0;
};

class IXIRFunction {
 public:
  virtual ~IXIRFunction() = default;
  virtual std::string GetName() const = 0;
  virtual std::string GetCategory() const = 0;
  virtual std::string GetDescription() const = 0;
  virtual int GetKindCode() const = 0;
  virtual int GetParamCode() const = 0;
  virtual int GetResultType() const = 0;
  virtual int GetExtraCode() const = 0;
  virtual std::shared_ptr<IXIRDataTypeCenter> GetTypeCenter() const = 0;
  virtual void SetTypeCenter(std::shared_ptr<IXIRDataTypeCenter> center) = 0;
  // True for functions that exist so that texts validate (the query language's functions):
  // a parser accepts calls of them only when its engine has the option enabled
  // (IXIREngine::EnableOption), and evaluating one gives null.
  virtual bool IsDeclarationOnly() const = 0;
};

// A function whose arguments and evaluation the engine leaves to it. An object registered
// as an IXIRFunction offers this interface too (the engine asks for it with dynamic_cast).
class IXIRCustomFunction {
 public:
  virtual ~IXIRCustomFunction() = default;
  // 0 not applicable, 1 exact, 2 applicable with conversions. Overloads of one name are
  // chosen by this: the first exact one, else the first convertible one.
  virtual int CheckParams(IXIRArguments& args) = 0;
  // result is a null value of GetResultType() when called.
  virtual void Evaluate(IXIRArguments& args, IXIRData& result) = 0;
  // The parameter declaration as text ("ASeed: Integer").
  virtual std::string GetParamsText() const = 0;
};

class IXIRFunctionCenter {
 public:
  virtual ~IXIRFunctionCenter() = default;
  // Adds a function (several may share a name). A function without a type centre gets the
  // engine's.
  virtual void RegisterFunction(std::shared_ptr<IXIRFunction> function) = 0;
  // Removes that function object; nothing when it is not registered.
  virtual void UnregisterFunction(const IXIRFunction& function) = 0;
  virtual int Count() const = 0;
  virtual std::shared_ptr<IXIRFunction> Item(int index) const = 0;
  // The functions of that name (letter case ignored), in registration order.
  virtual std::vector<std::shared_ptr<IXIRFunction>> Find(std::string_view name) const = 0;
  virtual bool Exists(std::string_view name) const = 0;
};

// ---- syntax nodes
// ---------------------------------------------------------------------------------

// Node kinds (IXIRNode::Kind).
inline constexpr int kXIRConstantNode = 0;
inline constexpr int kXIRIdentifierNode = 1;
inline constexpr int kXIRPostfixNode = 2;
inline constexpr int kXIRPrefixNode = 3;
inline constexpr int kXIRBinaryNode = 4;
inline constexpr int kXIRFunctionNode = 5;
inline constexpr int kXIRListNode = 6;   // a list whose items are not all constants
inline constexpr int kXIRParenNode = 7;  // "(" expression ")"

// Called for each node a Print writes (identifiers and constants at least) with the text
// the node would write; the callback may replace it.
using TXIRPrintCallback = std::function<void(IXIRNode& node, std::string& text)>;

// Nodes belong to their parser and live until it compiles another text.
class IXIRNode {
 public:
  virtual ~IXIRNode() = default;
  virtual int Kind() const = 0;
  // The identifier's name, the operator's or function's name, the constant's source text.
  virtual const std::string& Text() const = 0;
  virtual int DataType() const = 0;
  virtual IXIRNode* Parent() const = 0;
  // 1-based position of the node's first character in the compiled text.
  virtual int Position() const = 0;
  virtual int ChildCount() const = 0;
  virtual IXIRNode* Child(int index) const = 0;
  virtual std::string Print(const TXIRPrintCallback& callback = nullptr) = 0;
};

class IXIRConstantNode : public IXIRNode {
 public:
  // Texts without quotes, date-times as date-time text, "" for null.
  virtual std::string ValueText() const = 0;
  virtual std::int64_t IntegerValue() const = 0;
  virtual bool IsNull() const = 0;
  // nil unless the constant is a list.
  virtual std::shared_ptr<IXIRListData> ListValue() const = 0;
  virtual std::shared_ptr<IXIRData> Value() const = 0;
};

class IXIRIdentifierNode : public IXIRNode {
 public:
  // The name without delimiters (Text() is the same).
  virtual const std::string& Name() const = 0;
  // A number the type callback may give the name; handed back to the value callback.
  virtual int Code() const = 0;
  virtual void SetCode(int code) = 0;
  virtual void SetDataType(int type) = 0;
  // A pointer for the caller (not owned).
  virtual void* UserData() const = 0;
  virtual void SetUserData(void* data) = 0;
};

class IXIROperator {
 public:
  virtual ~IXIROperator() = default;
  virtual const std::string& Name() const = 0;
  // Higher binds tighter.
  virtual std::uint8_t Priority() const = 0;
  // The result type when it does not depend on the operands (comparisons: 13), else 0.
  virtual int ResultType() const = 0;
};

class IXIRUnaryOperatorNode : public IXIRNode {
 public:
  virtual const IXIROperator& Operator() const = 0;
  virtual IXIRNode* Operand() const = 0;
};

class IXIRBinaryOperatorNode : public IXIRNode {
 public:
  virtual const IXIROperator& Operator() const = 0;
  virtual IXIRNode* Left() const = 0;
  virtual IXIRNode* Right() const = 0;
};

class IXIRFunctionNode : public IXIRNode {
 public:
  // nil after a Parse that found no function of the name.
  virtual std::shared_ptr<IXIRFunction> Function() const = 0;
  virtual int ArgCount() const = 0;
  virtual IXIRNode* Arg(int index) const = 0;
};

// ---- parsers and the engine
// ------------------------------------------------------------------------

enum class TXIRTokenKind : std::uint8_t {
  End,
  Name,  // a name or path, with its "[...]" part; a delimited name without delimiters
  Integer,
  Float,
  String,    // the text between the quotes, quotes undoubled
  DateTime,  // the text between the double quotes
  Operator,  // = <> < > <= >= + - * / ^ ( ) ,
  List       // a bracketed list literal, brackets included
};

struct TXIRToken {
  TXIRTokenKind Kind = TXIRTokenKind::End;
  std::string Text;
  int Position = 0;        // 1-based
  int Length = 0;          // in the source text
  bool Delimited = false;  // a name written in field brackets
};

// Sets the data type of an identifier (and optionally its code). Leaving type 0 makes the
// compilation fail with "未知的标识符[%s]"; the callback may also raise.
using TXIRTypeCallback = std::function<void(IXIRIdentifierNode& node, int& dataType)>;
// Gives an identifier its value during Evaluate; value is a null value of the node's type.
using TXIRValueCallback = std::function<void(IXIRIdentifierNode& node, IXIRData& value)>;
// Answers a function for a name the function centre does not know (nil: none).
using TXIRFunctionResolver =
    std::function<std::shared_ptr<IXIRFunction>(const std::string& name, void* data)>;

struct TXIRCompileOptions {
  // Two option values some callers pass; they change nothing.
  std::int32_t Option1 = 0;
  std::int32_t Option2 = 0;
  TXIRTypeCallback OnType;
  TXIRFunctionResolver OnFunction;
  void* ResolverData = nullptr;
};

class IXIRParser {
 public:
  virtual ~IXIRParser() = default;

  // The characters that enclose delimited names: pair 1 (usually "[" "]") and pair 2
  // (usually "{" "}"). Without pair 1 a "[" at the start of an operand opens a list.
  virtual void SetFieldBrackets(char open, char close) = 0;
  virtual void SetFieldBrackets2(char open, char close) = 0;

  // Parses, types and binds text; raises EXIRError (with a position) on any error and then
  // holds nothing.
  virtual void Compile(const std::string& text, const TXIRCompileOptions& options = {}) = 0;
  // Parses text and types what it can (the callback is asked for every identifier) without
  // failing on unknown names, functions or types, so that the tree can be walked and
  // printed. Syntax errors still raise. Evaluate after Parse raises.
  virtual void Parse(const std::string& text, const TXIRTypeCallback& onType = nullptr) = 0;
  virtual const std::string& Text() const = 0;

  virtual void SetValueCallback(TXIRValueCallback callback) = 0;
  // Evaluates the compiled text; the result is read through Result().
  virtual void Evaluate() = 0;
  // The value of the last evaluation (a null value of ResultType() before the first).
  virtual std::shared_ptr<IXIRData> Result() const = 0;
  virtual int ResultType() const = 0;

  // nil before a text was parsed.
  virtual IXIRNode* Root() const = 0;
  // The parsed text written back from the tree.
  virtual std::string Print(const TXIRPrintCallback& callback = nullptr) = 0;
  // Calls visitor for every node, parents before children, children in order.
  virtual void WalkNodes(const std::function<void(IXIRNode& node)>& visitor) const = 0;
  // The tokens of text as this parser reads them (names with their "[...]" parts).
  // Raises EXIRError for an unterminated quote or bracket.
  virtual std::vector<TXIRToken> Tokenize(const std::string& text) const = 0;
};

class IXIREngine {
 public:
  virtual ~IXIREngine() = default;
  virtual std::shared_ptr<IXIRParser> CreateParser() = 0;
  virtual std::shared_ptr<IXIRDataTypeCenter> GetDataTypeCenter() const = 0;
  virtual std::shared_ptr<IXIRFunctionCenter> GetFunctionCenter() const = 0;
  // Accept calls of declaration-only functions (IXIRFunction::IsDeclarationOnly).
  virtual void EnableOption(bool enable) = 0;
  virtual bool OptionEnabled() const = 0;
};

}  // namespace zeb
