#pragma once

// Small drawn elements for the comparison routines: face elements of a box, optionally placed
// on a parent, and pits whose outline edges carry slope attributes.

#include <memory>
#include <vector>

#include "model/core/takeoff_fixture.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/shape_test_support.h"

namespace vpq::test {

// A face element of the box with the given type, optionally placed on a parent.
inline std::unique_ptr<mxt::test::TTestEDO> FaceEDO(double x1, double y1, double x2, double y2,
                                                    int type,
                                                    mxt::TMXTElementDrawObj* parent = nullptr) {
  auto face = std::make_unique<mxt::TMXTFaceShape>();
  face->SetPropValues(std::make_shared<mxt::test::TMapPropValues>());
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
  outline->Add(geom::THVNPolygon2d::FromBox({x1, y1, x2, y2}));
  face->SetOutline(std::move(outline));
  auto edo = std::make_unique<mxt::test::TTestEDO>();
  edo->Create(parent, std::move(face), std::make_shared<mxt::test::TMapPropValues>());
  edo->SetElementTypeID(type);
  return edo;
}

// The slope attribute of one outline edge, if it has one.
struct TEdgeSlope {
  bool Attribute;
  float Slope;
  double Width;
};

// A pit (type 42) of 4000 x 3000 whose four outline edges carry these attributes.
inline std::unique_ptr<mxt::test::TTestEDO> PitEDO(const std::vector<TEdgeSlope>& edges) {
  auto pit = FaceEDO(0, 0, 4000, 3000, 42);
  auto& face = dynamic_cast<mxt::TMXTFaceShape&>(*pit->GetShape());
  face.SyncEdgeInfoCount();
  for (int i = 0; i < face.GetEdgeInfoCount() && i < static_cast<int>(edges.size()); ++i) {
    if (!edges[i].Attribute) continue;
    auto info = std::make_unique<mxt::TSlopeFactorEdgeInfo>();
    info->SetSlopeFactor(edges[i].Slope);
    info->SetWorkingFaceWidth(edges[i].Width);
    face.SetEdgeInfo(i, std::move(info));
  }
  return pit;
}

}  // namespace vpq::test
