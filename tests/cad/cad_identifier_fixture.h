#pragma once

// Drawings built in code for the identifier tests: typed layers, straight lines, arcs and
// texts on the fixture drawing, a view whose selection the test fills, a feedback service
// that records what a run showed, and a border identifier of the column kind (border layers
// of type 3, labels on the first layer of type 4) whose steps a test can steer.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cad/cad_container.h"
#include "cad/cad_fixture.h"
#include "cad/cad_identifier_base.h"
#include "edit/model_view_fakes.h"
#include "geom/curve.h"
#include "geom/polygon.h"

namespace mxt::test {

// A view whose selection set the test fills.
class TIdentifierView : public TFakeEditorService {
 public:
  mutable TFakeSelSet Selection;
  IMXTEDOSelSetService* GetSelSetService() const override { return &Selection; }
};

// Records the cursor and progress calls of a run in order.
class TIdentifierFeedback : public IMXTCadIdentifyFeedback {
 public:
  std::vector<std::string> Calls;
  void SetBusyCursor(bool busy) override { Calls.push_back(busy ? "busy" : "idle"); }
  void BeginProgress(view::scene::IMXTEdoEditorService*, int max,
                     const std::string& hint) override {
    Calls.push_back("begin " + std::to_string(max) + " " + hint);
  }
  void StepProgress(int position, const std::string& hint) override {
    Calls.push_back("step " + std::to_string(position) + " " + hint);
  }
  void EndProgress(view::scene::IMXTEdoEditorService*) override { Calls.push_back("end"); }
};

// Border layers of type 3, the label layer the first of type 4.
class TBorderIdentifier : public TMXTCadIdentifier {
 public:
  using TMXTCadIdentifier::AutoIdentify;
  using TMXTCadIdentifier::TMXTCadIdentifier;
  using TMXTCadIdentifier::WalkLeaderChain;

  bool CanIdentifyAnswer = true;
  bool AcceptAnswer = true;
  // Runs inside Identify, after the base marked the objects.
  std::function<void(TBorderIdentifier&)> OnIdentify;
  int Identifies = 0;

  TMXTCADLayerTypes GetLayerTypes() const override { return CADLayerTypeBit(cadlt::ColumnBorder); }
  void InitLabelLayer() override {
    SetLabelLayer(GetLayers() ? GetLayers()->FindLayerByType(cadlt::ColumnLabel) : nullptr);
  }
  std::string GetAutoPrompt() const override { return "auto prompt"; }
  std::string GetRangeIdentifyPrompt() const override { return "range prompt"; }
  bool CanIdentify() override { return CanIdentifyAnswer; }
  bool AcceptLeaderLine(const geom::THVNCustomLine2d&, bool) override { return AcceptAnswer; }
  void Identify(bool rangeMode, const std::string& text, std::int32_t param) override {
    ++Identifies;
    TMXTCadIdentifier::Identify(rangeMode, text, param);
    if (OnIdentify) OnIdentify(*this);
  }
};

class TCadIdentifierTest : public TCADDrawingTest {
 protected:
  void SetUp() override {
    TCADDrawingTest::SetUp();
    Feedback = std::make_shared<TIdentifierFeedback>();
    SetCadIdentifyFeedback(Feedback);
  }
  void TearDown() override {
    SetCadIdentifyFeedback(nullptr);
    TCADDrawingTest::TearDown();
  }

  TMXTCADLayer* Layer(const std::string& name, std::uint8_t layerType) {
    return Drawing->FindOrCreateLayer(name, layerType);
  }
  // An arc about a centre from a start angle through a signed sweep (radians).
  TMXTCADLineEDO* Arc(const std::string& layer, double cx, double cy, double radius,
                      double startAngle, double sweep) {
    auto shape = std::make_unique<TMXTLineShape>();
    shape->SetLine(std::make_unique<geom::THVNArc2d>(
        geom::THVNArc2d::FromAngles({cx, cy}, radius, startAngle, sweep)));
    return Drawing->AddLine(layer, 0, std::move(shape), 0xFF, 0);
  }
  TMXTCADTextEDO* TurnedText(const std::string& layer, const std::string& text, double x, double y,
                             double angle) {
    return Drawing->AddText(layer, text, CADTextPlace(x, y, angle), 0xFF00, cadva::Bottom,
                            cadha::Left, 3);
  }

  std::unique_ptr<TBorderIdentifier> Border() {
    return TMXTCadIdentifier::Create<TBorderIdentifier>(&View, nullptr, Drawing.get());
  }
  std::unique_ptr<TMXTCadIdentifier> Base() {
    return TMXTCadIdentifier::Create<TMXTCadIdentifier>(&View, nullptr, Drawing.get());
  }

  // The column border the leader tests hang their leaders from: 0..1000 square.
  static geom::THVNPolygon2d Square() {
    return geom::THVNPolygon2d::FromBox(geom::Box2d(0, 0, 1000, 1000));
  }

  TIdentifierView View;
  std::shared_ptr<TIdentifierFeedback> Feedback;
};

}  // namespace mxt::test
