#pragma once

// The base of the grids' expression parsers: one compiled text with "[ ]" and "{ }" as its
// name delimiters. Create makes the parser from an expression engine, runs Init and then
// Compile; descendants (query conditions, calculated-expression rewriting, grid settings)
// override the three steps. Make builds and creates in one call, so a descendant's
// overrides take part (virtual calls do not reach a descendant from a constructor).

#include <memory>
#include <string>

#include "engine/xir.h"

namespace zeb {

class TZEBCustomExprParser {
 public:
  TZEBCustomExprParser() = default;
  TZEBCustomExprParser(const TZEBCustomExprParser&) = delete;
  TZEBCustomExprParser& operator=(const TZEBCustomExprParser&) = delete;
  // Releases the parser.
  virtual ~TZEBCustomExprParser();

  // engine nil: the shared expression engine of the default platform engine. Raises
  // EXIRError when the text does not compile.
  void Create(std::shared_ptr<IXIREngine> engine, const std::string& text, std::int32_t option1 = 0,
              std::int32_t option2 = 0, TXIRTypeCallback onVariable = nullptr);

  template <class T = TZEBCustomExprParser>
  static std::unique_ptr<T> Make(std::shared_ptr<IXIREngine> engine, const std::string& text,
                                 TXIRTypeCallback onVariable = nullptr, std::int32_t option1 = 0,
                                 std::int32_t option2 = 0) {
    auto parser = std::make_unique<T>();
    parser->Create(std::move(engine), text, option1, option2, std::move(onVariable));
    return parser;
  }

  // The value of the last evaluation and the compiled result type (10 is integer).
  std::shared_ptr<IXIRData> GetResult() const;
  int GetResultType() const;
  const std::shared_ptr<IXIRParser>& Parser() const { return FParser; }

 protected:
  // Sets "[" "]" as the first name-delimiter pair and "{" "}" as the second.
  virtual void Init();
  // Compiles text with the two option values and the identifier callback.
  virtual void Compile(const std::string& text, std::int32_t option1, std::int32_t option2,
                       const TXIRTypeCallback& onVariable);
  // Releases the parser.
  virtual void Done();

  std::shared_ptr<IXIRParser> FParser;
};

}  // namespace zeb
