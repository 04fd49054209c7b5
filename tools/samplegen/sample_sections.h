#pragma once

// Section objects for the rectangular sections (SectionTypeID 0) of a takeoff model: a
// width x height rectangle centred on the origin on each element's Element row, as the
// section builder attaches them when a takeoff project is opened (width and height from
// SectionWidth/SectionHeight, or OpeningWidth/OpeningHeight for openings). Tests and
// benchmarks that open the sample models without a takeoff project use it, so that point
// elements have their outlines. The slots are cleared and the objects freed on destruction:
// open containers on the model after attaching and free them before.

#include <memory>
#include <vector>

namespace zeb {
class IZEBModel;
class IZEBRecord;
}  // namespace zeb

namespace mxt {
class TMXTMultiPolygon2dEx;
}

namespace samplegen {

class TSampleSections {
 public:
  explicit TSampleSections(zeb::IZEBModel& model);
  ~TSampleSections();
  TSampleSections(const TSampleSections&) = delete;
  TSampleSections& operator=(const TSampleSections&) = delete;

  int Count() const { return static_cast<int>(FSections.size()); }

 private:
  std::vector<std::shared_ptr<zeb::IZEBRecord>> FRows;
  std::vector<std::unique_ptr<mxt::TMXTMultiPolygon2dEx>> FSections;
};

}  // namespace samplegen
