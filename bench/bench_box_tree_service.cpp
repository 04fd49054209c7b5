// Box queries of the element model's spatial index over 100,000 elements (boxes of 800 x 800
// x 3000 mm on a 1 m grid, each the box of an element attached to its row), for query boxes of
// 5 x 5 m at random places (about 25 hits each):
//   Raw        the ids the tree holds
//   Filtered   raw, then each id's row and element checked against the element's box
//   Cached     the same box asked again inside an update bracket
//   Scan       the peer: a linear scan over all 100,000 boxes
// The engine is loaded the way the program loads it (libZEBEngine.so beside this binary).

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "geom/polygon.h"
#include "model/core/box_tree_service.h"
#include "model/core/edo_prop_values.h"
#include "model/core/element_draw_obj.h"
#include "platform/engine_loader.h"

namespace {

using namespace mxt;

constexpr int kSide = 317;  // 100,489 elements
constexpr double kQuery = 5000;

// The least shape an element needs to have a box: a fixed 800 x 800 outline with its lower corner
// at (x, y) and constant elevations of 0 and 3000. Streaming and Assign do nothing and Clone
// returns null, so code that copies or stores shapes cannot work with it.
class TBoxShape : public TMXTShape {
 public:
  TBoxShape(double x, double y) {
    FOutline.Add(geom::THVNPolygon2d::FromBox({x, y, x + 800, y + 800}));
  }
  const geom::THVNMultiPolygon2d* GetSection() const override { return nullptr; }
  const geom::THVNMultiPolygon2d* GetOutline() override { return &FOutline; }
  double GetBottomElev() const override { return 0; }
  double GetTopElev() const override { return 3000; }
  void LoadFromStream(base::TStream&) override {}
  void SaveToStream(base::TStream&) const override {}
  void Assign(const TMXTShape&) override {}
  double GetTopElevAt(const geom::THVNVector2d&) const override { return 3000; }
  double GetBottomElevAt(const geom::THVNVector2d&) const override { return 0; }
  // The plan extent comes from the outline passed in, not from FOutline; only the heights are
  // fixed, and they must agree with GetBottomElev and GetTopElev.
  TMXTBox3d GetBox3d(const geom::THVNMultiPolygon2d& outline) const override {
    auto b = outline.Box();
    return {b.X1, b.Y1, 0, b.X2, b.Y2, 3000};
  }
  std::unique_ptr<TMXTShape> Clone() const override { return nullptr; }
  std::string ClassName() const override { return "TBoxShape"; }

 private:
  geom::THVNMultiPolygon2d FOutline;
};

// The fixed type id 0 and code "Wall" must match the one dictionary row that World() appends.
class TBoxEDO : public TMXTElementDrawObj {
 public:
  std::int32_t GetFloorID() const override { return 1; }
  // Read from the attached row, so it needs Create to have been given the property values first.
  std::int32_t GetEDOID() const override { return GetEDORecord()->ID(); }
  std::string GetTypeCode() const override { return "Wall"; }
  std::int32_t GetElementTypeID() const override { return 0; }
};

// Members are destroyed in reverse order, so Service goes before the elements and the model it was
// built on. Boxes[i] belongs to the element with id i + 1.
struct TWorld {
  std::shared_ptr<zeb::IZEBModel> Model;
  std::vector<std::unique_ptr<TBoxEDO>> Elements;
  std::vector<TMXTBox3d> Boxes;
  std::unique_ptr<TMXTEDOBoxTreeService> Service;
  std::vector<TMXTBox3d> Queries;
};

// Built once, on the first call, and shared by all the benchmarks here. Each calls it ahead of its
// timing loop, so the build is not measured, but any state left in Service carries over to the
// next benchmark.
TWorld& World() {
  static TWorld world = [] {
    TWorld w;
    w.Model = zeb::ZEBEngineUtils::GetEngine("")->CreateModel(false);
    auto db = w.Model->CreateDatabase("Business");
    auto types = db->CreateTable("ElementTypeDict")->Schema();
    types->Fields().Add(zeb::TZEBFieldKind::fkPrimaryKey, "ElementTypeID");
    types->Fields().Add(zeb::TZEBFieldKind::fkNormalData, "Code", zeb::TZEBDataType::dtShortString);
    auto element = db->CreateTable("Element")->Schema();
    element->Fields().Add(zeb::TZEBFieldKind::fkPrimaryKey, "ElementID");
    auto type = element->Fields().Add(zeb::TZEBFieldKind::fkForeignKey, "ElementTypeID");
    // A local copy: the reference to the dictionary table reaches the field only through SetProps.
    auto props = type->Props();
    props.RefTableName = "ElementTypeDict";
    type->SetProps(props);
    auto edo = db->CreateTable("ElementDrawObj")->Schema();
    edo->Fields().Add(zeb::TZEBFieldKind::fkPrimaryKey, "EDOID");
    edo->Fields().Add(zeb::TZEBFieldKind::fkNormalData, "ElementID", zeb::TZEBDataType::dtInteger);
    // All tables and fields are defined before this point, and records are created only after it.
    w.Model->SetState(zeb::TZEBState::Ready);
    auto wall = w.Model->FindTable("Business", "ElementTypeDict")->NewRecord();
    wall->SetID(0);
    wall->SetAsString("Code", "Wall");
    w.Model->FindTable("Business", "ElementTypeDict")->Append(wall);
    auto elements = w.Model->FindTable("Business", "Element");
    auto rows = w.Model->FindTable("Business", "ElementDrawObj");
    w.Service = std::make_unique<TMXTEDOBoxTreeService>(w.Model);
    int id = 0;
    for (int i = 0; i < kSide; ++i)
      for (int j = 0; j < kSide; ++j) {
        // Ids start at 1 and follow the loop order: i = 1, j = 0 gives id 318, whose box starts at
        // (1000, 0). The draw object's row and its element's row share the id.
        ++id;
        auto elementRow = elements->NewRecord();
        elementRow->SetID(id);
        elementRow->SetAsInteger("ElementTypeID", 0);
        // Append's result replaces the local record, so the property values below hold the row the
        // table gave back.
        elementRow = elements->Append(elementRow);
        auto row = rows->NewRecord();
        row->SetID(id);
        row->SetAsInteger("ElementID", id);
        row = rows->Append(row);
        auto e = std::make_unique<TBoxEDO>();
        e->Create(nullptr, std::make_unique<TBoxShape>(i * 1000.0, j * 1000.0),
                  std::make_shared<TMXTZEBEDOPropValues>(row, elementRow));
        w.Boxes.push_back(e->GetBox());
        // The tree and the linear scan get the same box, which keeps their hits comparable.
        w.Service->Insert(w.Boxes.back(), id);
        w.Elements.push_back(std::move(e));
      }
    // A fixed seed gives the same query boxes on each run.
    std::mt19937 random(3);
    // The lower corner stays below 317000 - 5000 = 312000, so no query box reaches past the grid's
    // 317000 extent.
    std::uniform_real_distribution<double> at(0, kSide * 1000.0 - kQuery);
    // The count must stay a power of two, since the benchmarks wrap their index with & 1023.
    for (int q = 0; q < 1024; ++q) {
      const double x = at(random), y = at(random);
      w.Queries.push_back({x, y, 0, x + kQuery, y + kQuery, 3000});
    }
    return w;
  }();
  return world;
}

// Cycles through the query boxes; query 1024 uses box 0 again. Summing the counts gives the mean
// hits per query and makes use of each result.
void BM_Raw(benchmark::State& state) {
  auto& w = World();
  std::size_t q = 0, hits = 0;
  for (auto _ : state) hits += w.Service->Query(w.Queries[q++ & 1023], true)->Count();
  state.counters["hits/query"] = static_cast<double>(hits) / state.iterations();
}
BENCHMARK(BM_Raw);

// Starts from the same first box as the raw run, so the gap between the two times is the cost of
// the checks.
void BM_Filtered(benchmark::State& state) {
  auto& w = World();
  std::size_t q = 0, hits = 0;
  for (auto _ : state) hits += w.Service->Query(w.Queries[q++ & 1023], false)->Count();
  state.counters["hits/query"] = static_cast<double>(hits) / state.iterations();
}
BENCHMARK(BM_Filtered);

void BM_Cached(benchmark::State& state) {
  auto& w = World();
  w.Service->BeginUpdate();
  // Asked once before timing, so that the loop measures only repeats of a box already queried in
  // this bracket.
  w.Service->Query(w.Queries[0], false);
  for (auto _ : state) benchmark::DoNotOptimize(w.Service->Query(w.Queries[0], false));
  // Closes the bracket, as the service is shared with the other benchmarks.
  w.Service->EndUpdate();
}
BENCHMARK(BM_Cached);

void BM_Scan(benchmark::State& state) {
  auto& w = World();
  std::size_t q = 0, hits = 0;
  for (auto _ : state) {
    const TMXTBox3d& query = w.Queries[q++ & 1023];
    // Made anew for each query, so the scan also pays for building its result list.
    std::vector<std::intptr_t> ids;
    // Turns the box's index back into the element's id, which starts at 1.
    for (std::size_t i = 0; i < w.Boxes.size(); ++i)
      if (MXTBoxesMeet(w.Boxes[i], query)) ids.push_back(static_cast<std::intptr_t>(i + 1));
    hits += ids.size();
    benchmark::DoNotOptimize(ids.data());
  }
  state.counters["hits/query"] = static_cast<double>(hits) / state.iterations();
}
BENCHMARK(BM_Scan);

}  // namespace
