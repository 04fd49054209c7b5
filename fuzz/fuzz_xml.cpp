// XML documents from arbitrary text: parsed or refused; a parsed document is walked, and what
// it saves parses again to the same text.

#include "base/exception.h"
#include "base/xml.h"
#include "fuzz_support.h"

namespace {

int Walk(const base::TXmlNode& node, int depth) {
  int seen = 1;
  node.Name();
  node.Text();
  node.Attribute("Name");
  node.AttributeInt("Version", 0);
  node.AttributeFloat("Value", 0);
  node.AttributeBool("Checked", false);
  if (depth > 64) return seen;
  for (const base::TXmlNode& child : node.ChildNodes()) seen += Walk(child, depth + 1);
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  base::TXmlDocument document;
  try {
    document.LoadFromString(zeb::fuzz::Bytes(data, size));
  } catch (const base::Exception&) {
    return 0;
  }
  if (base::TXmlNode root = document.DocumentElement()) Walk(root, 0);
  const std::string saved = document.SaveToString();
  base::TXmlDocument again;
  try {
    again.LoadFromString(saved);
  } catch (const base::Exception& e) {
    zeb::fuzz::Fail(std::string("a saved document does not parse: ") + e.what());
  }
  if (again.SaveToString() != saved) zeb::fuzz::Fail("a saved document changes when saved again");
  return 0;
}
