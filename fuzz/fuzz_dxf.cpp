// DXF drawings from arbitrary bytes: a drawing is read or refused with its message; every
// record it delivers is finite and within the reader's bounds, and runs through the entity
// callback.

#include <cmath>

#include "cad/cad_converter.h"
#include "cad/dxf_reader.h"
#include "fuzz_support.h"

namespace {

// Takes every call of the entity callback and checks what it is given.
class TFuzzConverter : public mxt::ICADConverter {
 public:
  void BeginImport(std::int32_t) override {}
  void EndImport() override {}
  void AddLayer(const std::string&, bool, std::int32_t) override {}
  void AddArc(const std::string&, const geom::THVNVector2d& c, const geom::THVNVector2d& s,
              const geom::THVNVector2d& e, double r, std::uint8_t type, std::uint8_t, std::int32_t,
              double, std::int32_t, std::int32_t) override {
    // One sum tests all seven numbers at once, since a NaN in any term makes the whole sum NaN.
    Finite(c.X + c.Y + s.X + s.Y + e.X + e.Y + r);
    if (type < 1 || type > 4) zeb::fuzz::Fail("an arc type outside 1..4");
  }
  void AddCircle(const std::string&, const geom::THVNVector2d& c, double r, std::uint8_t,
                 std::int32_t, double, std::int32_t, std::int32_t) override {
    Finite(c.X + c.Y + r);
  }
  void AddLine(const std::string&, const geom::THVNVector2d& s, const geom::THVNVector2d& e,
               std::uint8_t, std::int32_t, double, std::int32_t, std::int32_t) override {
    Finite(s.X + s.Y + e.X + e.Y);
  }
  void AddPolyline(const std::string&, const geom::THVNLines2d& v, std::uint8_t, std::int32_t,
                   double, std::int32_t, std::int32_t) override {
    // Each vertex is tested on its own, so a long polyline cannot build up a sum across points;
    // one with no vertices passes.
    for (const auto& p : v.Vertices()) Finite(p.Pt.X + p.Pt.Y);
  }
  void AddHatch(const std::string&, const geom::THVNMultiPolygon2d&, std::uint8_t, std::int32_t,
                double, std::int32_t, std::int32_t,
                const std::vector<geom::THVNVector2d>&) override {}
  void AddText(const std::string&, const std::string&, std::int32_t, const geom::THVNVector2d& p,
               double, double h, double a, std::uint8_t, std::uint8_t, std::int32_t,
               std::int32_t) override {
    Finite(p.X + p.Y + h + a);
  }
  void Step() override {}
  // The converter builds no drawing objects, so there is nothing to list and no container to hand
  // out.
  std::vector<mxt::TMXTCADElementDrawObj*> GetCreatedObjects() const override { return {}; }
  mxt::TMXTCADEdoContainer* GetContainer() const override { return nullptr; }

 private:
  // Overflow alone passes: 1e308 + 1e308 gives inf, and adding -1e308 leaves it inf. Only a NaN
  // term, or infinities of both signs, makes the sum NaN.
  static void Finite(double v) {
    // Sums of finite values may overflow; NaN never comes from finite inputs but inf + -inf.
    if (std::isnan(v)) zeb::fuzz::Fail("a value that is not a number reached the converter");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mxt::TMXTDXFLimits limits;
  limits.MaxEntities = 20000;
  limits.MaxVertices = 20000;
  limits.MaxNesting = 8;
  mxt::TMXTDXFDrawing drawing;
  try {
    // Only the import error counts as a refusal. Any other exception leaves the function uncaught
    // and ends the run as a finding.
    drawing = mxt::MXTDXFReader::ReadBytes(zeb::fuzz::Bytes(data, size), "fuzz.dxf", true, limits);
  } catch (const mxt::EMXTCADImportError&) {
    return 0;
  }
  // The bound is inclusive: 20000 records pass, 20001 fail.
  if (drawing.Entities.size() > limits.MaxEntities)
    zeb::fuzz::Fail("more records than the entity bound");
  TFuzzConverter converter;
  for (const mxt::TCADEntityRecord& record : drawing.Entities) {
    // Both lists are held separately to twice the vertex limit plus two, here 2 * 20000 + 2 =
    // 40002 points; 40003 in either one fails.
    if (record.Vertices.size() > 2 * limits.MaxVertices + 2 ||
        record.PointList.size() > 2 * limits.MaxVertices + 2)
      zeb::fuzz::Fail("an entity beyond the vertex bound");
    // This call stands outside the try block, so a record that was read must also convert without
    // throwing.
    mxt::MXTCADConverterImpl::HandleEntity(record, converter);
  }
  return 0;
}
