/*
 * Supplies the plain objects a report run needs (data store, parameters, context, exporter) and
 * the factory methods that hand them out behind their interfaces. A caller fills a store and
 * parameters, gives them to an exporter together with a template, and calls Export, which has a
 * page builder lay out the pages and then passes them to the workbook writer. The store's
 * relations are a snapshot taken by Prepare, so that call has to come after the sources are added.
 */
#include "report/lur_engine.h"

#include <cstdio>
#include <pugixml.hpp>
#include <sstream>

#include "base/str_utils.h"
#include "report/lur_page_builder.h"
#include "report/lur_template.h"
#include "report/report_workbook.h"

namespace lur {

namespace {

// Keeps the sources in the order they were added, each with the name it was added under, which may
// differ from the source's own name. Lookups run in that order, so the first of two equal names
// wins.
class TLURDataStore : public ILURDataStore {
 public:
  int Count() const override { return static_cast<int>(FItems.size()); }
  std::pair<std::shared_ptr<ILURDataSource>, std::string> Item(int index) const override {
    return FItems.at(index);
  }
  void Add(std::shared_ptr<ILURDataSource> source, const std::string& name, int) override {
    if (!source) throw ELUREngine("报表数据源为空: " + name);
    FItems.emplace_back(std::move(source), name);
  }
  // Derives the relations from the fields' reference table names. The old list is dropped first,
  // so repeated calls do not pile up duplicates. A source added later has no relations until the
  // next call.
  void Prepare() override {
    FRelations.clear();
    for (auto& [child, childName] : FItems)
      for (int f = 0; f < child->FieldCount(); ++f) {
        auto* field = child->GetField(f);
        auto parentName = field->ReferenceTableName();
        if (parentName.empty()) continue;
        for (auto& [parent, name] : FItems) {
          // A reference may give either the parent's own name or the name it was added under. The
          // child itself is not left out, so a source that refers to itself gets a relation to
          // itself.
          if (!base::SameText(parent->Name(), parentName) && !base::SameText(name, parentName))
            continue;
          auto* key = parent->KeyField();
          if (key) FRelations.push_back({childName, field->FieldName(), name, key->FieldName()});
          // The first source that matches settles the field, even if it has no key field and
          // therefore yields no relation. A field thus gives one relation at most.
          break;
        }
      }
  }
  int RelationCount() const override { return static_cast<int>(FRelations.size()); }
  TLURRelation Relation(int index) const override { return FRelations.at(index); }
  std::shared_ptr<ILURDataSource> Find(const std::string& name) const override {
    for (auto& [source, sourceName] : FItems)
      if (base::SameText(sourceName, name)) return source;
    return nullptr;
  }

 private:
  std::vector<std::pair<std::shared_ptr<ILURDataSource>, std::string>> FItems;
  std::vector<TLURRelation> FRelations;
};

class TLURParameter : public ILURParameter {
 public:
  TLURParameter(std::string name, std::uint8_t type) : FName(std::move(name)), FType(type) {}
  const std::string& Name() const override { return FName; }
  std::uint8_t DataType() const override { return FType; }
  const base::Variant& Value() const override { return FValue; }
  void SetAsBoolean(bool value) override { FValue = base::Variant(value); }
  void SetAsInteger(std::int32_t value) override { FValue = base::Variant(value); }
  void SetAsString(const std::string& value) override { FValue = base::Variant(value); }

 private:
  std::string FName;
  std::uint8_t FType;
  base::Variant FValue = base::Variant::Null();
};

class TLURParameters : public ILURParameters {
 public:
  void Clear() override { FItems.clear(); }
  // The items are held by pointer, so the returned reference stays valid while more parameters are
  // added, until Clear. Equal names are not refused; Find then answers the earlier one.
  ILURParameter& Add(const std::string& name, std::uint8_t dataType) override {
    FItems.push_back(std::make_unique<TLURParameter>(name, dataType));
    return *FItems.back();
  }
  int Count() const override { return static_cast<int>(FItems.size()); }
  ILURParameter& Item(int index) const override { return *FItems.at(index); }
  ILURParameter* Find(const std::string& name) const override {
    for (auto& item : FItems)
      if (base::SameText(item->Name(), name)) return item.get();
    return nullptr;
  }
  std::string SaveToXml() const override {
    pugi::xml_document doc;
    auto root = doc.append_child("Parameters");
    for (auto& item : FItems) {
      auto node = root.append_child("Parameter");
      node.append_attribute("name") = item->Name().c_str();
      node.append_attribute("type") = item->DataType();
      // A null value and an empty text are both written as an empty attribute, so the XML does not
      // tell them apart. The temporary string lives until the end of this statement, by which time
      // pugixml has copied it.
      node.append_attribute("value") =
          item->Value().IsNullOrEmpty() ? "" : item->Value().AsString().c_str();
    }
    std::ostringstream out;
    doc.save(out);
    return out.str();
  }

 private:
  std::vector<std::unique_ptr<TLURParameter>> FItems;
};

class TLURContext : public ILURContext {
 public:
  std::string& ReportName() override { return FReportName; }
  std::string& SheetName() override { return FSheetName; }

 private:
  std::string FReportName, FSheetName;
};

// A stand-alone designer that ignores what it is given; its Execute reports that nothing was done.
class TLURDesigner : public ILURDesigner {
 public:
  void SetDataStore(std::shared_ptr<ILURDataStore>) override {}
  void SetTemplate(std::shared_ptr<ILURMetaData>) override {}
  void SetParameters(std::shared_ptr<ILURParameters>) override {}
  void SetThemeName(const std::string&) override {}
  bool Execute() override { return false; }
};

class TLURExporter : public ILURExporter {
 public:
  // Builds the pages and writes them to a workbook. False without a template or when the
  // pages cannot be built; a workbook that cannot be read or written raises.
  bool Export(const std::string& provider) override {
    // Called only for its checks: a bad provider text raises here, before any page is built and
    // even when there is no template. The text itself is passed on to the writer below.
    ParseExportProvider(provider);
    if (!FMeta) return false;
    auto builder = CreateLURPageBuilder();
    builder->SetTemplate(FMeta);
    builder->SetDataStore(FStore);
    builder->SetParameters(FParams);
    builder->SetContext(FContext);
    auto pages = builder->CreatePageContainer();
    if (!builder->Build(*pages)) return false;
    std::string sheetName, title;
    if (FContext) {
      // Without a sheet name the sheet takes the report's name; without a context both names stay
      // empty.
      sheetName = !FContext->SheetName().empty() ? FContext->SheetName() : FContext->ReportName();
      title = FContext->ReportName();
    }
    ExportPagesToWorkbook(*pages, provider, sheetName, title);
    return true;
  }
  void SetContext(std::shared_ptr<ILURContext> context) override { FContext = std::move(context); }
  void SetDataStore(std::shared_ptr<ILURDataStore> store) override { FStore = std::move(store); }
  void SetTemplate(std::shared_ptr<ILURMetaData> meta) override { FMeta = std::move(meta); }
  void SetParameters(std::shared_ptr<ILURParameters> params) override {
    FParams = std::move(params);
  }

 private:
  std::shared_ptr<ILURContext> FContext;
  std::shared_ptr<ILURDataStore> FStore;
  std::shared_ptr<ILURMetaData> FMeta;
  std::shared_ptr<ILURParameters> FParams;
};

}  // namespace

// Splits at semicolons and fills one field per part. For "provider=ExcelWriter; path=a=b.xlsx" it
// answers Provider "excelwriter", Path "a=b.xlsx" and Type "new". A key given twice keeps its last
// value.
TLURExportProvider ParseExportProvider(const std::string& text) {
  TLURExportProvider out;
  std::size_t start = 0;
  // The last part ends at the text's size, which moves start one past it and ends the loop. A
  // closing semicolon only adds an empty part, which is skipped.
  while (start <= text.size()) {
    auto end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    auto part = base::Trim(std::string_view(text).substr(start, end - start));
    start = end + 1;
    if (part.empty()) continue;
    // Only the first equals sign separates, so a value may contain more of them. A semicolon
    // always ends the part, so a path cannot hold one.
    auto eq = part.find('=');
    if (eq == std::string::npos) throw ELUREngine("导出参数无效: " + part);
    auto key = base::Trim(part.substr(0, eq));
    auto value = base::Trim(part.substr(eq + 1));
    if (base::SameText(key, "provider"))
      out.Provider = base::LowerCase(value);
    else if (base::SameText(key, "path"))
      out.Path = value;
    else if (base::SameText(key, "type"))
      out.Type = base::LowerCase(value);
    else if (base::SameText(key, "option"))
      out.Option = value;
    else
      throw ELUREngine("导出参数无效: " + part);
  }
  // Also reached when no provider was given, since the field is then still empty.
  if (out.Provider != "excelwriter") throw ELUREngine("不支持的导出方式: " + out.Provider);
  if (out.Path.empty()) throw ELUREngine("导出参数缺少 path");
  if (out.Type.empty()) out.Type = "new";
  if (out.Type != "new" && out.Type != "append" && out.Type != "open")
    throw ELUREngine("导出参数 type 无效: " + out.Type);
  return out;
}

std::shared_ptr<ILURDataStore> TLUREngine::CreateDataStore() {
  return std::make_shared<TLURDataStore>();
}
std::shared_ptr<ILURDesigner> TLUREngine::CreateDesigner() {
  return std::make_shared<TLURDesigner>();
}
std::shared_ptr<ILURMetaData> TLUREngine::CreateMetaData(int) {
  return std::make_shared<TLURMetaData>();
}
std::shared_ptr<ILURPageBuilder> TLUREngine::CreatePageBuilder() {
  return CreateLURPageBuilder();
}
std::shared_ptr<ILURContext> TLUREngine::CreateContext() {
  return std::make_shared<TLURContext>();
}
std::shared_ptr<ILURExporter> TLUREngine::CreateExporter() {
  return std::make_shared<TLURExporter>();
}
std::shared_ptr<ILURParameters> TLUREngine::CreateParameters() {
  return std::make_shared<TLURParameters>();
}
std::shared_ptr<ILURPreview> TLUREngine::CreatePreview(void*) {
  return nullptr;
}

namespace LUREngineUtils {

std::shared_ptr<ILUREngine> GetEngine(const std::string& path) {
  if (!path.empty()) return std::make_shared<TLUREngine>();
  // GUI thread only, like every report operation.
  static std::shared_ptr<ILUREngine> defaultEngine = std::make_shared<TLUREngine>();
  return defaultEngine;
}

bool IsExcelInstalled() {
  // A fixed command line: nothing outside reaches it.
  FILE* pipe = popen(
      "xdg-mime query default "
      "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet 2>/dev/null",
      "r");
  // When the command cannot be started the answer is simply no.
  if (!pipe) return false;
  std::string answer;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) answer += buffer;
  pclose(pipe);
  // Only the printed text decides, not the exit status: xdg-mime prints the default application's
  // entry, or nothing when there is none.
  return !base::Trim(answer).empty();
}

}  // namespace LUREngineUtils

}  // namespace lur
