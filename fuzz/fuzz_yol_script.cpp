// Script texts through the query language's parser: parse, check, print and parse the print
// again. A script that does not parse or does not check raises EYOLException; nothing else may
// happen, and a script that parses and checks prints to a text that reads back to the same print.

#include "fuzz_support.h"
#include "query/yol_exception.h"
#include "query/yol_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace query;
  const std::string script(zeb::fuzz::Bytes(data, size));
  std::string printed;
  try {
    TYOLMapInfos map;
    const std::unique_ptr<TYOLStatements> statements = TYOLParser::Parse(script, &map, 1);
    printed = statements->GetText(0);
    statements->Check({}, nullptr, &map);
  } catch (const EYOLException&) {
    // A script that does not check may print what reads otherwise (a stray Except or Else in
    // an expression); it only has to fail cleanly.
    return 0;
  }
  std::string again;
  try {
    again = TYOLParser::Parse(printed, nullptr, 1)->GetText(0);
  } catch (const EYOLException& e) {
    zeb::fuzz::Fail("a printed script does not parse: " + e.Message());
  }
  if (again != printed) zeb::fuzz::Fail("a printed script prints differently when read back");
  return 0;
}
