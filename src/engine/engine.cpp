// The root engine and the factory the library exports.

#include "engine/engine.h"

#include "engine/impl/core.h"
#include "engine/impl/file_hooks.h"
#include "engine/impl/model_file.h"
#include "engine/impl/xir_engine.h"
#include "engine/impl/xir_table.h"

namespace zeb {

namespace {

class TModelLoader : public IZEBModelLoader {
 public:
  void Load(const std::string& fileName, IZEBModel& model, int) override {
    LoadModelFile(fileName, model);
  }
  void LoadTables(const std::string& fileName, IZEBModel& model,
                  const std::vector<std::pair<std::string, std::string>>& tables) override {
    LoadModelFileTables(fileName, model, tables);
  }
  void CheckHead(std::string_view head, std::uint64_t fileSize,
                 const std::string& fileName) override {
    // The header's constant and the model file's own head size are declared apart. Callers cut the
    // head by kHeadSize, so a mismatch must stop the build rather than pass CheckModelFileHead a
    // head of the wrong length.
    static_assert(kHeadSize == kModelFileHeadSize);
    CheckModelFileHead(head, fileSize, fileName);
  }
};

class TModelSaver : public IZEBModelSaver {
 public:
  void Save(const std::string& fileName, IZEBModel& model, bool, bool) override {
    SaveModelFile(fileName, model);
  }
};

class TZEBEngine : public IZEBEngine, public std::enable_shared_from_this<TZEBEngine> {
 public:
  // Runs once, as the only engine is the static one in ZEBCreateEngine, so InstallFilterCompiler
  // has been called before any model can be created through it.
  TZEBEngine() { xir::InstallFilterCompiler(); }
  std::shared_ptr<IZEBModel> CreateModel(bool undoable) override {
    // The model holds the engine weakly and so does not keep it alive. weak_from_this gives a
    // usable pointer only because the engine itself is made by make_shared.
    return std::make_shared<detail::TModel>(weak_from_this(), undoable);
  }
  std::shared_ptr<IZEBModelLoader> GetLoader() override { return std::make_shared<TModelLoader>(); }
  std::shared_ptr<IZEBModelSaver> GetSaver() override { return std::make_shared<TModelSaver>(); }
  std::shared_ptr<IZEBTableXmlWriter> GetXmlWriter() override {
    return detail::MakeTableXmlWriter();
  }
  std::shared_ptr<IZEBTable> CreateTempTable(const std::string& name,
                                             std::shared_ptr<IZEBModel> model) override {
    detail::CheckIdentifier(name, "表名");
    auto schema = std::make_shared<detail::TTableSchema>(TZEBTableKind::Free);
    schema->SetName(name);
    auto* owner = dynamic_cast<detail::TModel*>(model.get());
    // With a model, the table shares its anchor and so sees no model once that model is gone. A
    // null model, or one of another class, fails the cast and gets a new anchor whose Model is
    // null.
    auto anchor = owner ? owner->Anchor() : std::make_shared<detail::TModelAnchor>();
    return detail::TTable::Create(schema, anchor, true);
  }
  std::shared_ptr<IXIREngine> CreateExpressionEngine() override {
    return xir::TXIREngine::Create();
  }
  std::shared_ptr<IXIREngine> GetExpressionEngine() override { return xir::SharedEngine(); }
};

}  // namespace

}  // namespace zeb

extern "C" void ZEBCreateEngine(std::shared_ptr<zeb::IZEBEngine>* engine) {
  // A local static is built on the first call, even when several threads arrive together; later
  // calls hand out the same engine.
  static const std::shared_ptr<zeb::IZEBEngine> instance = std::make_shared<zeb::TZEBEngine>();
  if (engine) *engine = instance;
}
