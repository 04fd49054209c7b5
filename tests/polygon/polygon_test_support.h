#pragma once

// Shared pieces of the vector-drawing tests: the item kinds registered, the error boxes
// recorded instead of shown, and the fixtures folder.

#include <memory>
#include <string>

#include "base/dialogs.h"
#include "base/text_measure.h"
#include "polygon/vector_drawing.h"
#include "shared/fixtures_dir.h"

namespace vde::testing {

// Every character is half the height wide: outlines the tests can work out by hand.
class THalfWidthMeasurer : public base::ITextMeasurer {
 public:
  base::TTextFont Font() const override { return FFont; }
  std::int32_t TextWidth(std::string_view utf8) override {
    return static_cast<std::int32_t>(utf8.size()) * kVDTextReferenceHeight / 2;
  }
  std::int32_t TextHeight(std::string_view) override { return kVDTextReferenceHeight; }

 private:
  base::TTextFont FFont;
};

// Registers the kinds and records the error boxes for the life of a test.
class TDrawingTestScope {
 public:
  TDrawingTestScope() {
    RegisterVectorItemClasses();
    SetVectorTextMeasurerSource([this](const base::TTextFont&) { return &FMeasurer; });
    base::SetDialogService(Dialogs);
  }
  ~TDrawingTestScope() {
    base::SetDialogService(nullptr);
    SetVectorTextMeasurerSource({});
  }
  std::shared_ptr<base::TAnsweringDialogService> Dialogs =
      std::make_shared<base::TAnsweringDialogService>();

 private:
  THalfWidthMeasurer FMeasurer;
};

inline std::string PolygonFixture(const std::string& name) {
  return ZebFixturesDir() + "/polygon/" + name;
}

}  // namespace vde::testing

#include <gtest/gtest.h>

#include "polygon/vector_items.h"
#include "polygon/vector_lines.h"

namespace vde::testing {

// Little-endian bytes written by hand, for streams the tests build field by field.
class TBytes {
 public:
  TBytes& U8(int v) {
    FData += static_cast<char>(v);
    return *this;
  }
  TBytes& I16(int v) { return Raw(static_cast<std::int16_t>(v)); }
  TBytes& I32(std::int64_t v) { return Raw(static_cast<std::int32_t>(v)); }
  TBytes& F64(double v) { return Raw(v); }
  TBytes& Text(const std::string& bytes) {
    FData += bytes;
    return *this;
  }
  TBytes& Short(const std::string& bytes) { return U8(static_cast<int>(bytes.size())).Text(bytes); }
  const std::string& Data() const { return FData; }

 private:
  template <class T>
  TBytes& Raw(T v) {
    FData.append(reinterpret_cast<const char*>(&v), sizeof v);
    return *this;
  }
  std::string FData;
};

// A drawing with one item of every kind, on two layers, with notes, block IDs and marks.
inline void FillEveryKind(TVectorDrawing& drawing) {
  using geom::THVNVector2d;
  TLayer* wall = drawing.Layers().Add("墙体");
  auto point = std::make_unique<TVectorPoint>(&drawing, 1, 0x0000FF, THVNVector2d(10, 10), 6, 0);
  point->SetNote("点");
  point->SetBlockTypeID(3);
  point->SetBlockID(4);
  drawing.AddItem(std::move(point));
  auto text = std::make_unique<TVectorText>(&drawing, 2, 0x000000, "截面\r\nB=300", 20, 0.25f,
                                            THVNVector2d(50, 150), "宋体", 1, 2, 0, false, 0x00FFFF,
                                            "参数");
  text->SetLayer(wall);
  drawing.AddItem(std::move(text));
  drawing.AddItem(std::make_unique<TVectorLine>(&drawing, 3, 0x00AA00, 2, 1, 30, -20, kMarkArrow,
                                                kMarkHook, THVNVector2d(0, 0),
                                                THVNVector2d(200, 0)));
  drawing.AddItem(std::make_unique<TVectorArc>(&drawing, 4, 0xAA0000, 0, 0, 12, 12, kMarkCircle,
                                               kMarkTick, THVNVector2d(200, 0),
                                               THVNVector2d(200, 100), 50.5, 2));
  auto hatch = std::make_unique<TVectorHatch>(&drawing);
  hatch->SetID(5);
  hatch->SetColor(0xC0C0C0);
  hatch->SetFillStyle(4);
  geom::THVNPolygon2d outline;
  outline.AddLinePoint({20, 20});
  outline.AddArcPoint({120, 20}, geom::THVNArcType::CCW, 40);  // bulges out to x 133.5
  outline.AddLinePoint({120, 80});
  outline.AddLinePoint({20, 80});
  hatch->SetPolygon(outline);
  drawing.AddItem(std::move(hatch));
  drawing.AddItem(
      std::make_unique<TVectorCircle>(&drawing, 6, 0x808000, THVNVector2d(160, 120), 25, 3, 2));
  auto polyline = std::make_unique<TVectorPolyline>(&drawing, 7, 0x008080);
  geom::THVNLines2d run;
  run.AddLinePoint({0, 200});
  run.AddArcPoint({60, 200}, geom::THVNArcType::CW, 30);
  run.AddLinePoint({60, 260});
  run.AddLinePoint({0, 230.125});
  polyline->SetVertices(run);
  polyline->SetEndMarkStyle(kMarkBar);
  polyline->SetEndMarkSize(-15);
  polyline->SetLineWidth(1);
  drawing.AddItem(std::move(polyline));
}

// Every stored value of two items agrees: kind, IDs, layer, colour, note, the properties by
// index, the handles and the box.
inline void ExpectSameItem(const TVectorDrawingItem& a, const TVectorDrawingItem& b) {
  SCOPED_TRACE("item " + std::to_string(a.ID()));
  EXPECT_EQ(a.ItemType(), b.ItemType());
  EXPECT_EQ(a.ID(), b.ID());
  EXPECT_EQ(a.BlockTypeID(), b.BlockTypeID());
  EXPECT_EQ(a.BlockID(), b.BlockID());
  ASSERT_TRUE(a.Layer() && b.Layer());
  EXPECT_EQ(a.Layer()->ID(), b.Layer()->ID());
  for (int index = 0; index <= 18; ++index) {
    std::string x = "-", y = "-";
    a.GetPropText(index, x);
    b.GetPropText(index, y);
    EXPECT_EQ(x, y) << "property " << index;
  }
  ASSERT_EQ(a.GetHandleCount(), b.GetHandleCount());
  for (int i = 0; i < a.GetHandleCount(); ++i) {
    EXPECT_NEAR(a.GetHandle(i).X, b.GetHandle(i).X, 1e-6) << "handle " << i;
    EXPECT_NEAR(a.GetHandle(i).Y, b.GetHandle(i).Y, 1e-6) << "handle " << i;
  }
  EXPECT_NEAR(a.Box().X1, b.Box().X1, 1e-6);
  EXPECT_NEAR(a.Box().Y1, b.Box().Y1, 1e-6);
  EXPECT_NEAR(a.Box().X2, b.Box().X2, 1e-6);
  EXPECT_NEAR(a.Box().Y2, b.Box().Y2, 1e-6);
}

}  // namespace vde::testing
