#pragma once

// The framework base of a project kept in a takeoff container (".MXT9") through the
// project file manager: the model "ProjData.ZEB" and the member files packed on save.
// Takeoff projects are opened read-only by the comparison; the save path serves the
// takeoff side that shares these classes.
//
// Creation is two-phase (construct, then Open) so that a derived project's file manager
// and hooks take part. Load failures go to OnLoadError and do not raise from Open.

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace zeb {
class IZEBModel;
}

namespace orva {

class IORVAProjectFileService;
class TORVAProjectFileMgr;

class IORVAProject {
 public:
  virtual ~IORVAProject() = default;
  virtual bool IsNew() const = 0;
  virtual bool NeedsSave() const = 0;
  virtual std::string GetFileName() const = 0;
  virtual bool IsModified() const = 0;
  virtual std::string GetDescription() const = 0;
  virtual TORVAProjectFileMgr* GetFileMgr() const = 0;
  virtual void Save() = 0;
  virtual void SaveAs(const std::string& fileName) = 0;
  virtual std::shared_ptr<zeb::IZEBModel> GetModel() const = 0;
  // A log file a derived project packs with the members; "" in the base.
  virtual std::string GetLogFileName() const = 0;
  virtual void SetModified(bool value) = 0;
  virtual void Close() = 0;
};

class TORVAProject : public IORVAProject {
 public:
  TORVAProject();
  ~TORVAProject() override;
  TORVAProject(const TORVAProject&) = delete;
  TORVAProject& operator=(const TORVAProject&) = delete;

  // Unpacks the container (unpack only holds its place), replaces "ProjData.ZEB" by
  // templateFile when one is given, and loads the model unless one was set before.
  void Open(const std::string& fileName, bool isNew, bool unpack,
            std::shared_ptr<IORVAProjectFileService> packer, const std::string& templateFile);

  bool IsNew() const override { return FIsNew; }
  bool NeedsSave() const override { return IsNew() || IsModified(); }
  std::string GetFileName() const override;
  bool IsModified() const override { return FModified; }
  std::string GetDescription() const override;
  TORVAProjectFileMgr* GetFileMgr() const override { return FFileMgr.get(); }
  void Save() override { SaveAs(GetFileName()); }
  // Backs up the old container, writes the model into the work folder, lists the standard
  // members (missing ones are skipped when packing) and packs.
  void SaveAs(const std::string& fileName) override;
  std::shared_ptr<zeb::IZEBModel> GetModel() const override { return FModel; }
  std::string GetLogFileName() const override { return {}; }
  void SetModified(bool value) override { FModified = value; }
  void Close() override;

  // The names of the quantity store's part files of fileName (8), with or without folder.
  static std::vector<std::string> QtyPartFileNames(const std::string& fileName, bool withoutFolder);

 protected:
  virtual void BeforeSave() {}
  // A load failure; the derived project decides how it is reported.
  virtual void OnLoadError(std::exception_ptr /*error*/) {}
  // The model the project's file is about to be loaded into (empty).
  virtual void PrepareModelLoad(zeb::IZEBModel& /*model*/) {}
  // Drops the model and frees the file manager, which removes the work folder.
  virtual void CloseModels();

  std::unique_ptr<TORVAProjectFileMgr> FFileMgr;
  std::shared_ptr<zeb::IZEBModel> FModel;

 private:
  bool FIsNew = false;
  bool FModified = false;
  bool FClosed = false;
};

}  // namespace orva
