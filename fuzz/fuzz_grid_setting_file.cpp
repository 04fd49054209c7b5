// Grid settings files from anyone: the reader either fills the setting or refuses with an
// exception, and whatever it read writes out and reads back to the same text and setting.

#include "base/exception.h"
#include "base/stream.h"
#include "base/xml.h"
#include "fuzz_support.h"
#include "ui/grids/db_grid_layout.h"
#include "ui/grids/db_grid_setting_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace grids;
  base::TXmlDocument document;
  try {
    document.LoadFromString(zeb::fuzz::Bytes(data, size));
  } catch (const base::Exception&) {
    return 0;
  }
  TZEBDBGridLayout setting;
  try {
    TZEBDBGridSettingXMLReader::ReadDocument(document, setting);
  } catch (const base::Exception&) {
    return 0;
  }
  // A setting that was read is a setting the writer can keep.
  base::TXmlDocument written;
  TZEBDBGridSettingXMLWriter::WriteDocument(written, setting);
  TZEBDBGridLayout again;
  try {
    TZEBDBGridSettingXMLReader::ReadDocument(written, again);
  } catch (const base::Exception& e) {
    zeb::fuzz::Fail(std::string("a written setting does not read back: ") + e.what());
  }
  base::TXmlDocument rewritten;
  TZEBDBGridSettingXMLWriter::WriteDocument(rewritten, again);
  if (rewritten.SaveToString() != written.SaveToString())
    zeb::fuzz::Fail("a written setting reads back changed");
  // Once written, a setting reads back whole (the first write may drop what it leaves out by
  // design: margins and images of an otherwise default format). The binary form refuses what
  // it cannot hold (texts over 255 bytes) alike for both.
  TZEBDBGridLayout third;
  TZEBDBGridSettingXMLReader::ReadDocument(rewritten, third);
  auto streamed = [](const TZEBDBGridLayout& layout) {
    base::TMemoryStream out;
    try {
      layout.SaveToStream(out);
    } catch (const base::Exception& e) {
      return std::string("refused: ") + e.what();
    }
    return out.ToString();
  };
  if (streamed(again) != streamed(third)) zeb::fuzz::Fail("the binary forms differ");
  return 0;
}
