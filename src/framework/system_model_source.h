#pragma once

// The text source of the models the program ships (system dictionaries, option tables,
// default layouts), compiled to model files at build time by tools/zebc. The format is
// described for authors in data/README.md; in short, one statement per line:
//
//   # a comment
//   model Caption="..." Version="1.0"          properties of the model (optional)
//   database DB                                 selects (creating on first use) a database
//   table Options Kind=Property Caption="..."   a new table of the selected database
//   table Copy Like=Options                     a new table with the fields of an earlier one
//   field ID Key                                the record key
//   field FloorID Ref Table=Floor               a key of a record of another table
//   field AutoSave Boolean Default=True         a data field: type, then attributes
//   row AutoSave=True AutoSaveInterval=10       a record by field names
//   columns ID Code Description                 the fields of the following values lines
//   values 1 "A1" "First"                       a record by position (~ leaves a field out)
//
// Several files may contribute to one model: a database named again is reopened, while a
// table defined twice is an error. Tables may refer to tables defined later; rows are added
// only once every file is read, and the model must then pass the engine's reference checks.

#include <memory>
#include <string>
#include <vector>

#include "base/exception.h"

namespace zeb {
class IZEBEngine;
class IZEBModel;
}  // namespace zeb

namespace orva {

// A source that cannot be compiled: the message names the file and line.
class ESystemModelSourceError : public base::Exception {
 public:
  using base::Exception::Exception;
};

class TSystemModelSource {
 public:
  TSystemModelSource();
  ~TSystemModelSource();
  TSystemModelSource(const TSystemModelSource&) = delete;
  TSystemModelSource& operator=(const TSystemModelSource&) = delete;

  // Parses one source text; fileName only names it in messages.
  void AddText(const std::string& text, const std::string& fileName);
  // Reads and parses a file.
  void AddFile(const std::string& path);

  // A new model holding every database, table and row read so far, in ready state.
  std::shared_ptr<zeb::IZEBModel> Build(zeb::IZEBEngine& engine) const;

 private:
  struct TData;
  std::unique_ptr<TData> FData;
};

// Reads the source files in the given order, builds the model and saves it to outputPath
// through the engine's saver (atomically).
void CompileSystemModel(zeb::IZEBEngine& engine, const std::vector<std::string>& sourceFiles,
                        const std::string& outputPath);

}  // namespace orva
