#pragma once

// The report engine and its loader.
//
// The engine is linked into the program (no engine file is looked up or loaded at run time,
// unlike the model database engine): LUREngineUtils::GetEngine("") answers one process-wide
// engine made on first use; a non-empty path answers a new engine object each time (the path
// names no file to load here). The engine has no designer: a designer's Execute answers false.
// The preview window belongs to the report GUI; CreatePreview answers nil here.

#include <memory>
#include <string>

#include "report/lur_interface.h"

namespace lur {

// The parsed provider text of an export.
struct TLURExportProvider {
  std::string Provider;  // "excelwriter"
  std::string Path;
  std::string Type;  // "new", "append" or "open"
  std::string Option;  // "ignore": kept, nothing reads it
};

// Parses "provider=excelwriter; path=...; option=...; type=new|append|open" (keys in any letter case,
// blanks around parts ignored). Raises ELUREngine on an unknown key, provider or type, or a
// missing path.
TLURExportProvider ParseExportProvider(const std::string& text);

class TLUREngine : public ILUREngine {
 public:
  std::shared_ptr<ILURDataStore> CreateDataStore() override;
  std::shared_ptr<ILURDesigner> CreateDesigner() override;
  std::shared_ptr<ILURMetaData> CreateMetaData(int reserved = 0) override;
  std::shared_ptr<ILURPageBuilder> CreatePageBuilder() override;
  std::shared_ptr<ILURContext> CreateContext() override;
  std::shared_ptr<ILURExporter> CreateExporter() override;
  std::shared_ptr<ILURParameters> CreateParameters() override;
  std::shared_ptr<ILURPreview> CreatePreview(void* parentWindow) override;
};

namespace LUREngineUtils {

std::shared_ptr<ILUREngine> GetEngine(const std::string& path);
// True when the desktop has a default application for .xlsx workbooks.
bool IsExcelInstalled();

}  // namespace LUREngineUtils

}  // namespace lur
