// parampics: draws the pictures of the parametric section library, each polygon's section
// at its default parameter values, as the chooser shows them.
//
//   parampics <ParamPoly.ZEB model file> <output folder>
//
// For every row of ParamPoly with a file name it writes <file name>.S (the thumbnail) and
// <file name>.G (the large picture), both JPEG. A row whose section cannot be evaluated or
// drawn stops the build with its id and the reason, so no polygon ships without a picture.

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/str_utils.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/plane_seg.h"
#include "geom/polygon.h"
#include "model/core/common_utils.h"
#include "platform/engine_loader.h"
#include "polygon/para_poly.h"

namespace {

// Thumbnail and large picture sizes: the chooser's cells and its preview box.
constexpr int kThumbSize = 140;
constexpr int kLargeSize = 210;
const QColor kFillColor(190, 215, 245);
const QColor kEdgeColor(20, 40, 90);

std::string RowText(const zeb::IZEBRecord& row, const char* field) {
  return row.HasField(field) && !row.IsNull(field) ? row.GetAsString(field) : std::string();
}

// The outline in section coordinates, arcs broken into short chords.
std::vector<std::vector<geom::THVNVector2d>> Outlines(const geom::THVNMultiPolygon2d& shape) {
  std::vector<std::vector<geom::THVNVector2d>> result;
  for (int p = 0; p < shape.GetCount(); ++p) {
    const geom::THVNPolygon2d& polygon = shape.GetItems(p);
    const int n = polygon.Count();
    std::vector<geom::THVNVector2d> points;
    for (int i = 0; i < n; ++i) {
      const geom::THVNVertex2d& v = polygon.Vertex(i);
      const geom::detail::TSeg seg = geom::detail::VertexEdge(v, polygon.Point(i + 1));
      points.push_back(v.Pt);
      if (seg.Arc) {
        std::vector<geom::THVNVector2d> arc;
        const double extent = std::max(polygon.Box().Width(), polygon.Box().Height());
        geom::detail::TessellateArc(seg, extent / 2000, geom::kPi / 90, 1024, arc, false);
        if (!arc.empty()) arc.pop_back();  // the next vertex comes on its own
        points.insert(points.end(), arc.begin(), arc.end());
      }
    }
    result.push_back(std::move(points));
  }
  return result;
}

QImage Draw(const std::vector<std::vector<geom::THVNVector2d>>& outlines, int size) {
  double x1 = 1e300, y1 = 1e300, x2 = -1e300, y2 = -1e300;
  for (const auto& outline : outlines) {
    for (const auto& p : outline) {
      x1 = std::min(x1, p.X);
      y1 = std::min(y1, p.Y);
      x2 = std::max(x2, p.X);
      y2 = std::max(y2, p.Y);
    }
  }
  const double extent = std::max(x2 - x1, y2 - y1);
  if (!(extent > 0) || !std::isfinite(extent)) throw std::runtime_error("the section has no size");
  const double margin = size * 0.1;
  const double scale = (size - 2 * margin) / extent;
  // Centred; y grows upward in the section and downward in the picture.
  const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);
  for (const auto& outline : outlines) {
    for (std::size_t i = 0; i < outline.size(); ++i) {
      const QPointF q(size / 2.0 + (outline[i].X - cx) * scale,
                      size / 2.0 - (outline[i].Y - cy) * scale);
      if (i == 0) {
        path.moveTo(q);
      } else {
        path.lineTo(q);
      }
    }
    path.closeSubpath();
  }
  QImage image(size, size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(kEdgeColor, size >= kLargeSize ? 2.0 : 1.5));
  painter.setBrush(kFillColor);
  painter.drawPath(path);
  painter.end();
  return image;
}

void WritePictures(const std::shared_ptr<zeb::IZEBModel>& model, const zeb::IZEBRecord& row,
                   const std::filesystem::path& folder) {
  const std::string file = base::Trim(RowText(row, "PolyFileName"));
  if (file.empty()) return;
  const std::string section = RowText(row, "SectionPoly");
  if (base::Trim(section).empty()) throw std::runtime_error("no section to draw");
  vde::TMXTParaPoly poly(model);
  poly.LoadPoly(row.GetAsInteger("ParamPolyID"));
  if (!poly.ValidateAll()) throw std::runtime_error("its default values fail their checks");
  std::string evaluated;
  poly.EvaluatePolyText(section, evaluated);
  auto shape = mxt::MXTCommonUtils::PolygonFromText(evaluated);
  if (!shape || shape->GetCount() == 0) throw std::runtime_error("the section is no polygon");
  const auto outlines = Outlines(*shape);
  for (const auto& [size, ext] : {std::pair{kThumbSize, ".S"}, std::pair{kLargeSize, ".G"}}) {
    const std::filesystem::path target = folder / (file + ext);
    if (!Draw(outlines, size).save(QString::fromStdString(target.string()), "JPG", 92)) {
      throw std::runtime_error("cannot write " + target.string());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: parampics <ParamPoly.ZEB> <output folder>\n");
    return 2;
  }
  // The JPEG writer is a Qt plug-in, found through the application's library paths.
  QCoreApplication app(argc, argv);
  const std::string modelFile = argv[1];
  const std::filesystem::path folder = argv[2];
  std::int32_t id = 0;
  try {
    std::filesystem::create_directories(folder);
    auto engine = zeb::ZEBEngineUtils::GetEngine("");
    std::shared_ptr<zeb::IZEBModel> model = engine->CreateModel(false);
    engine->GetLoader()->Load(modelFile, *model);
    model->SetState(zeb::TZEBState::Ready);
    auto table = model->FindTable("ParamPoly");
    if (!table) throw std::runtime_error("no table ParamPoly");
    for (int i = 0; i < table->Count(); ++i) {
      auto row = table->Item(i);
      if (!row) continue;
      id = row->GetAsInteger("ParamPolyID");
      WritePictures(model, *row, folder);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "parampics: %s, polygon %d: %s\n", modelFile.c_str(), id, e.what());
    return 1;
  }
  return 0;
}
