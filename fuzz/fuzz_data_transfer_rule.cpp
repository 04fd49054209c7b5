// Data-transfer rules read from arbitrary XML and bound to a pair of small models: a rule
// that does not fit is refused with an exception.

#include "base/exception.h"
#include "base/xml.h"
#include "fuzz_support.h"
#include "platform/data_transfer_rule.h"
#include "platform/data_source_expr.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zeb;
  static const bool engineSet = [] {
    ZEBDataExprs::SetExpressionEngine(fuzz::Engine()->GetExpressionEngine());
    return true;
  }();
  (void)engineSet;
  base::TXmlDocument document;
  try {
    document.LoadFromString(fuzz::Bytes(data, size));
  } catch (const base::Exception&) {
    return 0;
  }
  if (!document.DocumentElement()) return 0;
  TZEBDataTransferRule rule;
  try {
    rule.LoadFromXML(document.DocumentElement());
    rule.Bind(fuzz::SmallModel(), fuzz::SmallModel());
  } catch (const base::Exception&) {
  }
  return 0;
}
