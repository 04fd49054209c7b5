#pragma once

// One side of a generated sample pair opened with its elements, as a takeoff project holds
// it for a comparison: the model, the section objects of its elements, the element container
// (with the system model's dictionaries) and the model's wiring. Tests and benchmarks use
// it; the takeoff project itself comes with its own opening.

#include <memory>
#include <string>
#include <vector>

#include "model/core/zeb_data_source.h"

namespace zeb {
class IZEBEngine;
class IZEBModel;
}  // namespace zeb

namespace mxt {
class TMXTEDOContainer;
class TMXTModelWiring;
}  // namespace mxt

namespace samplegen {

class TSampleSide {
 public:
  // file: a ProjData.ZEB the generator wrote; sysInfo: the shipped system model.
  TSampleSide(zeb::IZEBEngine& engine, const std::string& file, const std::string& sysInfo,
              bool isMain);
  ~TSampleSide();
  TSampleSide(const TSampleSide&) = delete;
  TSampleSide& operator=(const TSampleSide&) = delete;

  const std::shared_ptr<zeb::IZEBModel>& Model() const { return FModel; }
  mxt::TMXTEDOContainer& Container() const { return *FContainer; }
  // What the side's elements are read and made from (a test may give it a private-property
  // schema before it makes elements).
  mxt::TMXTZEBDataSource& Source() { return FSource; }
  // Elements whose section could not be built, with the message.
  const std::vector<std::string>& SectionErrors() const { return FSectionErrors; }

 private:
  std::shared_ptr<zeb::IZEBModel> FModel;
  mxt::TMXTZEBDataSource FSource;
  std::unique_ptr<mxt::TMXTEDOContainer> FContainer;
  std::unique_ptr<mxt::TMXTModelWiring> FWiring;
  std::vector<std::string> FSectionErrors;
};

}  // namespace samplegen
