#pragma once
// Drawing on other script files (Uses) and named, parameterised blocks of statements
// (Declare SubModel).

#include <memory>
#include <string>
#include <string_view>

#include "query/yol_object.h"
#include "query/yol_parser.h"

namespace query {

// The file names of a Uses statement, as written; printed one per line.
class TYOLUsesFiles : public TYOLStrings {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override { return YOLClassOf<TYOLUsesFiles>(); }
  bool ItemsOnSeparateLines() const override { return true; }
  // context: the folder the names are taken in. "缺Uses文件" without names, "文件[%s]不存在"
  // for a name whose file is missing.
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
};

// USES file {, file}
class TYOLUsesStatement : public TYOLStatement {
 public:
  TYOLUsesStatement();
  ~TYOLUsesStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLUsesStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 2; }
  TYOLUsesFiles& Files() const { return *FFiles; }

  void Initialize(TYOLMapInfos* map) override;
  // Loads each file and links it to the parent file.
  void CollectIncludes(TYOLIncludeLoader& loader, const std::string& baseDir,
                       const std::string& parentFile) override;
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  std::unique_ptr<TYOLUsesFiles> FFiles;
};

// DECLARE SUBMODEL name [(names)] BEGIN statements END
class TYOLDeclareSubModelStatement : public TYOLStatement {
 public:
  TYOLDeclareSubModelStatement();
  ~TYOLDeclareSubModelStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLDeclareSubModelStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 24; }
  bool KeepsComments() const override { return true; }
  const std::string& SubModelName() const { return FSubModelName; }
  TYOLStrings& Params() const { return *FParams; }
  TYOLStatements& Body() const { return *FBody; }

  void Initialize(TYOLMapInfos* map) override;
  void CollectVariables(std::vector<std::string>& list) const override;
  void CollectFunctions(TYOLNameSet& names) const override;
  void ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) override;
  void RenameVariables(const TYOLNameMap& nameMap) override;
  bool UsesMacros() const override;
  void ExpandIncludes(TYOLIncludeLoader& loader, const std::string& baseDir) override;
  void CollectIncludes(TYOLIncludeLoader& loader, const std::string& baseDir,
                       const std::string& parentFile) override;
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  std::string FSubModelName;
  std::unique_ptr<TYOLStrings> FParams;
  std::unique_ptr<TYOLStatements> FBody;
};

}  // namespace query
