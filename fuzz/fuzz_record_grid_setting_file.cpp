// Record-grid settings files from anyone: the reader either fills the setting or refuses with
// an exception, and a setting it filled copies itself through its byte form unchanged.

#include "base/exception.h"
#include "base/stream.h"
#include "base/xml.h"
#include "fuzz_support.h"
#include "ui/grids/db_grid_setting_xml.h"
#include "ui/grids/record_grid_setting.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace grids;
  base::TXmlDocument document;
  try {
    document.LoadFromString(zeb::fuzz::Bytes(data, size));
  } catch (const base::Exception&) {
    return 0;
  }
  TZEBRecordGridSetting setting;
  try {
    TZEBRecordGridSettingXMLReader::ReadDocument(document, setting);
  } catch (const base::Exception&) {
    return 0;
  }
  if (setting.FieldSettings().GetCount() != setting.GetRowCount() * setting.GetColCount())
    zeb::fuzz::Fail("the cell matrix does not match its counts");
  base::TMemoryStream first;
  try {
    setting.SaveToStream(first);
  } catch (const base::Exception&) {
    return 0;  // texts the byte form cannot hold
  }
  TZEBRecordGridSetting copy;
  copy.Assign(setting);
  base::TMemoryStream second;
  copy.SaveToStream(second);
  if (first.ToString() != second.ToString()) zeb::fuzz::Fail("a read setting copies changed");
  return 0;
}
