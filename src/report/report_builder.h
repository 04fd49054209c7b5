#pragma once

// The report exchange file (".xrf"): a template, its parameters and a copy of the rows of
// every data source, self-contained so the report can be rebuilt elsewhere.
//
// The file is the zlib stream (base::ZCompress) of this UTF-8 XML document:
//
//   <TLURReportBuilder>
//     <MetaData>template XML (ILURXMLStorable::SaveToXml) as text</MetaData>
//     <Params>parameter XML as text</Params>
//     <DataStore>
//       <DataSource Name="entry name" DisplayName="source display name">
//         <Table ...>  the source's rows as a temporary model table, written by the engine's
//                      XML table writer (layout in engine/engine.h)
//       </DataSource>
//       <Relations>                                    only with at least one relation
//         <Relation Parent="" Child="" ParentKey="" ChildKey=""/>
//       </Relations>
//     </DataStore>
//   </TLURReportBuilder>
//
// MetaData and Params are empty without a template or parameters. Table and field names
// with non-ASCII characters cannot name model tables and fields: they become
// "AutoTableName<entry index>" and "AutoFieldName<field index>", the name kept as caption.

#include <memory>
#include <string>

#include "report/lur_interface.h"

namespace zeb {
class IZEBTable;
}

namespace lur {

class TLURReportBuilder {
 public:
  void SetDataStore(std::shared_ptr<ILURDataStore> store) { FDataStore = std::move(store); }
  void SetMetaData(std::shared_ptr<ILURMetaData> meta) { FMetaData = std::move(meta); }
  void SetParams(std::shared_ptr<ILURParameters> params) { FParams = std::move(params); }
  // The uncompressed XML document.
  std::string BuildXml() const;
  // Writes the compressed document atomically. Errors of the engine or the file system
  // propagate; the file is then left as it was.
  void WriteFile(const std::string& fileName) const;
  // The temporary table holding the rows of a source, for entry number index.
  static std::shared_ptr<zeb::IZEBTable> BuildTable(ILURDataSource& source, int index);

 private:
  std::shared_ptr<ILURDataStore> FDataStore;
  std::shared_ptr<ILURMetaData> FMetaData;
  std::shared_ptr<ILURParameters> FParams;
};

namespace LURReportBuilder {

void BuildReportFile(std::shared_ptr<ILURDataStore> store, std::shared_ptr<ILURMetaData> meta,
                     std::shared_ptr<ILURParameters> params, const std::string& fileName);

}  // namespace LURReportBuilder

// What an exchange file holds, read back: the template's and the parameters' XML texts and
// a data store of read-only copies of the sources (fields named as the file names them,
// display names the captions; null values stay null).
struct TLURReportFile {
  std::string MetaDataXml, ParamsXml;
  std::shared_ptr<ILURDataStore> DataStore;
};

// Raises ELUREngine on a file that is not an exchange file.
TLURReportFile ReadReportFile(const std::string& fileName);

}  // namespace lur
