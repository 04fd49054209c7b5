#include "sample_writer.h"

#include "sample_calc_settings.h"
#include "sample_grades.h"
#include "sample_level.h"
#include "sample_rules.h"
#include "sample_size_marks.h"
#include "sample_workitems.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string_view>
#include <vector>

#include "base/encoding.h"
#include "base/exception.h"
#include "base/format.h"
#include "base/stream.h"
#include "base/variant.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "geom/polygon.h"
#include "model/core/common_utils.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "platform/model_stream.h"
#include "platform/zeb_classes.h"

namespace samplegen {

namespace {

using zeb::TZEBDataType;
using zeb::TZEBFieldKind;

constexpr int kRegionType = 78;
constexpr int kAxisGridType = 74, kAuxAxisType = 75;

// The kind of a floor, which decides the element types it shows: below ground, the ground
// floor, above it.
std::string FloorTypeOf(const TSampleFloor& floor) {
  if (floor.Elevation < 0) return "地下层";
  return floor.Elevation == 0.0 ? "首层" : "标准层";
}
// The detail tables of an axis grid's geometry row, by side: top bay, bottom bay, left depth,
// right depth.
constexpr const char* kAxisSideTables[4] = {"TopBay", "BottomBay", "LeftDepth", "RightDepth"};
// The main region is Element row 0: floor views filter on RegionID = 0. Its drawn object
// takes id 1, the elements follow from 2.
constexpr int kRegionElementID = 0;
constexpr int kRegionEDOID = 1;

// Elevations, the axis offset and the summary type belong to each drawn object (kept in its
// PropData too), and so does every field of a type's property stream where the program's
// layouts list the type (a window's height above its floor, a sump's slopes); the rest of an
// element's properties are shared by its drawn objects.
bool IsPrivateField(const char* code, std::string_view name) {
  if (name.find("Elev") != std::string_view::npos || name == "AxisOffset" || name == "SummaryType")
    return true;
  auto layout = CurrentLayoutTable(code);
  return layout && layout->HasField(std::string(name));
}

bool IsComparedProperty(std::string_view name) {
  for (std::string_view compared : {"Thickness", "Height", "Height1", "Material", "ConcreteGrade",
                                    "SectionWidth", "SectionHeight", "Depth", "BottomWidth"})
    if (name == compared) return true;
  return false;
}

// The captions the property sheets show for the sample's property fields.
const char* CaptionOf(std::string_view name) {
  static const std::pair<const char*, const char*> captions[] = {
      {"AboveFloorHeight", "离地高度"},
      {"Angle", "角度"},
      {"Area", "面积"},
      {"AxisOffset", "轴线偏移"},
      {"BottomElev", "底标高"},
      {"CenterAxisOffset", "中心线距左墙皮距离"},
      {"ClockWise", "顺时针"},
      {"ConcreteGrade", "砼标号"},
      {"EndPtBottomElev", "终点底标高"},
      {"EndPtGradChangeHeight", "终点变坡高度"},
      {"EndPtLenInWall", "终点伸入墙内长度"},
      {"EndPtTopElev", "终点顶标高"},
      {"FrameOffset", "框偏移"},
      {"FrameThickness", "框厚"},
      {"Height", "高度"},
      {"IncludedAngle", "夹角"},
      {"InnerOuterFlag", "内外墙标志"},
      {"InsertPtX", "插入点X"},
      {"InternalRadius", "内半径"},
      {"InsertPtY", "插入点Y"},
      {"Len", "长度"},
      {"Offset", "偏移"},
      {"Material", "材料"},
      {"NeedCalcWaterProof", "计算防水"},
      {"OpeningArea", "洞口面积"},
      {"OpeningHeight", "洞口高度"},
      {"OpeningWidth", "洞口宽度"},
      {"Perimeter", "周长"},
      {"FloorAreaCalcStyle", "计算方式"},
      {"SectionHeight", "截面高度"},
      {"SectionTypeID", "截面类型"},
      {"SectionWidth", "截面宽度"},
      {"StartPtBottomElev", "起点底标高"},
      {"StartPtLenInWall", "起点伸入墙内长度"},
      {"StartPtTopElev", "起点顶标高"},
      {"SpiralAngle", "旋转角度"},
      {"StartRadius", "起点半径"},
      {"StepHeight", "踏步高度"},
      {"Thickness", "厚度"},
      {"TopElev", "顶标高"},
      {"Type", "类型"},
      {"WallWidth", "墙厚"},
      {"Width", "宽度"},
      {"WinWidth", "窗宽度"},
      {"DoorAboveFloorHeight", "门离地高度"},
      {"WinAboveFloorHeight", "窗离地高度"},
      {"WinPosition", "窗位置"}};
  for (const auto& [field, caption] : captions)
    if (name == field) return caption;
  return "";
}

enum class TFieldType { Int, Float, Text, Blob };

struct TFieldInfo {
  const char* Name;
  TFieldType Type;
  // The value a new row of the table starts with (none when null).
  const char* Default = nullptr;
};

// A column type stands from its floor's bottom to its top until the user says otherwise, so
// a type created without a source (as the drawing identifiers create them) is valid.
constexpr const char* kColumnTopDefault = "层顶标高";
constexpr const char* kColumnBottomDefault = "层底标高";

// The unit a property sheet names beside a caption: elevations in metres, areas in square
// and other measures in plain millimetres, angles in degrees; kinds, flags, counts and texts
// have none.
const char* UnitOf(const TFieldInfo& info) {
  const std::string_view name = info.Name;
  if (name.find("Elev") != std::string_view::npos) return "m";
  if (info.Type == TFieldType::Text || info.Type == TFieldType::Blob) return "";
  for (std::string_view plain :
       {"Type", "Type1", "SectionTypeID", "InnerOuterFlag", "NeedCalcWaterProof", "BalconyIsClosed",
        "StepCount", "WinPosition", "Shape", "SlopeInput", "ColumnCapType", "ColumnBaseType",
        "IsEdge", "ClockWise", "FloorAreaCalcStyle"})
    if (name == plain) return "";
  if (name == "Angle" || name == "IncludedAngle" || name == "SpiralAngle") return "度";
  if (name.find("Area") != std::string_view::npos) return "mm2";
  return "mm";
}

struct TTypeInfo {
  int ID;
  const char* Code;
  const char* CNCode;
  const char* Description;
  std::vector<TFieldInfo> Geo;
  std::vector<TFieldInfo> Mxt;
};

constexpr TFieldType kI = TFieldType::Int, kF = TFieldType::Float, kT = TFieldType::Text,
                     kB = TFieldType::Blob;

// Wall face finishes and skirtings: a band along one face of the host wall.
std::vector<TFieldInfo> WallFinishGeo() {
  return {{"Thickness", kI},
          {"AxisOffset", kF},
          {"Width", kF},
          {"Len", kF},
          {"StartPtTopElev", kT},
          {"EndPtTopElev", kT},
          {"StartPtBottomElev", kT},
          {"EndPtBottomElev", kT}};
}

std::vector<TFieldInfo> SkirtGeo() {
  auto fields = WallFinishGeo();
  fields.push_back({"Height", kI});
  return fields;
}

// Beams inlaid in rafts and walls: a section along a line from its tops down.
std::vector<TFieldInfo> BeamGeo() {
  return {{"SectionTypeID", kI},  {"SectionWidth", kI},
          {"SectionHeight", kI},  {"EndPtGradChangeHeight", kI},
          {"AxisOffset", kF},     {"Perimeter", kI},
          {"Area", kI},           {"StartPtTopElev", kT},
          {"EndPtTopElev", kT},   {"StartPtBottomElev", kT},
          {"EndPtBottomElev", kT}};
}

// Excavations and their backfills: a depth over an evaluated bottom, and the working faces and
// slopes recorded with them.
std::vector<TFieldInfo> MassEarthGeo() {
  return {{"BottomElev", kT}, {"Depth", kI}, {"WorkingFaceWidth", kI}, {"SlopeFactor", kF}};
}

std::vector<TFieldInfo> TrenchEarthGeo() {
  return {{"BottomWidth", kI},          {"Depth", kI},
          {"LeftWorkingFaceWidth", kI}, {"RightWorkingFaceWidth", kI},
          {"LeftSlopeFactor", kF},      {"RightSlopeFactor", kF},
          {"AxisOffset", kF},           {"StartPtBottomElev", kT},
          {"EndPtBottomElev", kT}};
}

std::vector<TFieldInfo> PitEarthGeo() {
  return {{"SectionTypeID", kI}, {"SectionWidth", kI}, {"SectionHeight", kI},
          {"BottomElev", kT},    {"Depth", kI},        {"WorkingFaceWidth", kI},
          {"SlopeFactor", kF}};
}

// The layer units of strip foundations and trenches.
std::vector<TFieldInfo> LineUnitGeo() {
  return {{"SectionTypeID", kI}, {"SectionWidth", kI}, {"SectionHeight", kI}, {"Perimeter", kI},
          {"Area", kI},          {"BottomElev", kI},   {"Offset", kF}};
}

const std::vector<TTypeInfo>& Types() {
  static const std::vector<TTypeInfo> types = {
      {0,
       "Wall",
       "Q",
       "墙",
       {{"Thickness", kI},
        {"AxisOffset", kF},
        {"Width", kF},
        {"Len", kF},
        {"Type", kI},
        {"StartPtTopElev", kT},
        {"EndPtTopElev", kT},
        {"StartPtBottomElev", kT},
        {"EndPtBottomElev", kT}},
       {{"Material", kT}, {"ConcreteGrade", kT}, {"InnerOuterFlag", kI}}},
      {4,
       "Door",
       "M",
       "门",
       {{"SectionTypeID", kI},
        {"OpeningWidth", kI},
        {"OpeningHeight", kI},
        {"OpeningArea", kI},
        {"AboveFloorHeight", kF},
        {"FrameThickness", kI},
        {"FrameOffset", kF},
        {"BottomElev", kT},
        {"TopElev", kT}},
       {{"Material", kT}}},
      {5,
       "Window",
       "C",
       "窗",
       {{"SectionTypeID", kI},
        {"OpeningWidth", kI},
        {"OpeningHeight", kI},
        {"OpeningArea", kI},
        {"AboveFloorHeight", kF},
        {"FrameThickness", kI},
        {"FrameOffset", kF},
        {"BottomElev", kT},
        {"TopElev", kT}},
       {{"Material", kT}}},
      {15,
       "Beam",
       "L",
       "梁",
       {{"SectionTypeID", kI},
        // The beam's kind (0 a frame beam, as the sample's KL beams are).
        {"Type1", kI, "0"},
        {"SectionWidth", kI},
        {"SectionHeight", kI},
        {"EndPtGradChangeHeight", kI},
        {"AxisOffset", kF},
        {"Perimeter", kI},
        {"Area", kI},
        {"Width", kF},
        {"StartPtTopElev", kT},
        {"EndPtTopElev", kT},
        {"StartPtBottomElev", kT},
        {"EndPtBottomElev", kT}},
       {{"Material", kT}, {"ConcreteGrade", kT}}},
      {19,
       "Slab",
       "B",
       "板",
       {{"Thickness", kI}, {"TopElev", kT}},
       {{"Material", kT}, {"ConcreteGrade", kT}}},
      {25,
       "Column",
       "Z",
       "柱",
       {{"SectionTypeID", kI},
        {"SectionWidth", kI},
        {"SectionHeight", kI},
        {"Perimeter", kI},
        {"Area", kI},
        {"TopElev", kT, kColumnTopDefault},
        {"BottomElev", kT, kColumnBottomDefault}},
       {{"Material", kT}, {"ConcreteGrade", kT}}},
      {32, "Room", "FJ", "房间", {{"Thickness", kI}, {"TopElev", kT}, {"BottomElev", kT}}, {}},
      {33,
       "FloorFinish",
       "LDM",
       "楼地面",
       {{"Thickness", kI}, {"NeedCalcWaterProof", kI}, {"TopElev", kT}},
       {{"Material", kT}}},
      {34, "Ceiling", "TP", "天棚", {{"Thickness", kI}, {"TopElev", kT}}, {{"Material", kT}}},
      {36, "WallFaceFinish", "QM", "墙面", WallFinishGeo(), {{"Material", kT}}},
      // A skirting stands Height high above its bottom line.
      {38, "Skirt", "TJ", "踢脚", SkirtGeo(), {{"Material", kT}}},
      {39,
       "IsolatedColumnFinish",
       "DLZZX",
       "独立柱装修",
       {{"Thickness", kI}, {"TopElev", kT}, {"BottomElev", kT}},
       {{"Material", kT}}},
      // The fittings: a door-window (a door beside a window under one head), a wall hole,
      // a hung ceiling at a height above its floor and a dado standing Height high on its
      // wall's face.
      {6,
       "DoorWin",
       "MLC",
       "门联窗",
       {{"SectionTypeID", kI},
        {"OpeningWidth", kI},
        {"OpeningHeight", kI},
        {"OpeningArea", kI},
        {"WinWidth", kI},
        {"DoorAboveFloorHeight", kF},
        {"WinAboveFloorHeight", kF},
        {"WinPosition", kI},
        {"FrameThickness", kI},
        {"FrameOffset", kF}},
       {{"Material", kT}}},
      {7,
       "Opening",
       "DK",
       "墙洞",
       {{"SectionTypeID", kI},
        {"OpeningWidth", kI},
        {"OpeningHeight", kI},
        {"OpeningArea", kI},
        {"AboveFloorHeight", kF}},
       {}},
      {35, "HungCeiling", "DD", "吊顶", {{"AboveFloorHeight", kI}}, {{"Material", kT}}},
      // A coping: its section swept along its line, hanging from its tops.
      {70,
       "Coping",
       "YD",
       "压顶",
       {{"SectionTypeID", kI},
        {"SectionWidth", kI},
        {"SectionHeight", kI},
        {"AxisOffset", kF},
        {"StartPtTopElev", kT},
        {"EndPtTopElev", kT}},
       {{"Material", kT}, {"ConcreteGrade", kT}}},
      {37, "Dado", "QQ", "墙裙", SkirtGeo(), {{"Material", kT}}},
      {69,
       "Parapet",
       "NEQ",
       "女儿墙",
       {{"SectionTypeID", kI},
        {"SectionWidth", kI},
        {"SectionHeight", kI},
        {"Thickness", kI},
        {"Height", kI},
        {"AxisOffset", kF},
        {"Width", kF},
        {"Len", kF},
        {"StartPtTopElev", kT},
        {"EndPtTopElev", kT},
        {"StartPtBottomElev", kT},
        {"EndPtBottomElev", kT}},
       {{"Material", kT}, {"ConcreteGrade", kT}}},
      // Plates, foot steps, eaves, roofs, insulating layers and balconies: only the fields
      // their element classes read (the samples' outer works carry most of them).
      {58, "FloorArea", "JZMJ", "建筑面积", {{"BottomElev", kT}, {"FloorAreaCalcStyle", kI}}, {}},
      {59, "Courtyard", "TJING", "天井", {}, {}},
      // The spiral slab and flight: a band of its width about a centre sweeping its angle,
      // climbing between its elevations.
      {21,
       "SpiralSlab",
       "LXB",
       "螺旋板",
       {{"Width", kI},
        {"InternalRadius", kI},
        {"SpiralAngle", kF},
        {"ClockWise", kI},
        {"Thickness", kI},
        {"TopElev", kT},
        {"BottomElev", kT}},
       {{"Material", kT}, {"ConcreteGrade", kT}}},
      {31,
       "SpiralFlight",
       "LXTD",
       "螺旋梯段",
       {{"Width", kI},
        {"InternalRadius", kI},
        {"SpiralAngle", kF},
        {"ClockWise", kI},
        {"StepHeight", kI},
        {"Thickness", kI},
        {"Height", kI},
        {"BottomElev", kT}},
       {{"Material", kT}, {"ConcreteGrade", kT}}},
      // A post-cast strip: a band of its width along its line.
      {63,
       "PostCastStrip",
       "HJD",
       "后浇带",
       {{"Width", kI}},
       {{"Material", kT}, {"ConcreteGrade", kT}}},
      {60, "SiteLeveling", "PZCD", "平整场地", {}, {}},
      {61, "Apron", "SS", "散水", {}, {{"Material", kT}}},
      {62,
       "FootStep",
       "TAIJ",
       "台阶",
       {{"TopElev", kT}, {"Height", kI}, {"StepCount", kI}},
       {{"Material", kT}}},
      {64, "Eave", "TY", "挑檐", {{"TopElev", kT}, {"Thickness", kI}}, {{"Material", kT}}},
      {65, "Canopy", "YP", "雨篷", {{"TopElev", kT}, {"Thickness", kI}}, {{"Material", kT}}},
      {66, "Balcony", "YT", "阳台", {{"BalconyIsClosed", kI}}, {}},
      {67, "Roof", "WM", "屋面", {{"TopElev", kT}}, {{"Material", kT}}},
      {68, "InsulatingLayer", "BWC", "保温层", {{"Thickness", kI}}, {{"Material", kT}}},
      // A pile: a point with a section, hanging from its head elevation; its concrete and its
      // displaced earth kept with it.
      {54,
       "Pile",
       "ZHUANG",
       "桩",
       {{"SectionTypeID", kI},
        {"SectionWidth", kI},
        {"SectionHeight", kI},
        {"Perimeter", kI},
        {"Area", kI},
        {"TopElev", kT},
        {"Height", kI}},
       {{"Material", kT}, {"Volume", kF}, {"EarthVolume", kF}}},
      // The foundations over the piles: caps of layer units (a unit's BottomElev is its
      // offset in mm above the cap's bottom), foundation beams, the raft and the beddings.
      {53,
       "PileCap",
       "CT",
       "桩承台",
       {{"SectionTypeID", kI}, {"Len", kI}, {"Width", kI}, {"BottomElev", kT}, {"Height", kI}},
       {{"Material", kT}}},
      {83,
       "PileCapUnit",
       "CTDY",
       "承台单元",
       {{"SectionTypeID", kI},
        {"SectionWidth", kI},
        {"SectionHeight", kI},
        {"Perimeter", kI},
        {"Area", kI},
        {"BottomElev", kI},
        {"Height", kI},
        {"SectionInfo", kB}},
       {{"Material", kT}}},
      {47,
       "FDBeam",
       "JCL",
       "基础梁",
       {{"SectionTypeID", kI},
        {"SectionWidth", kI},
        {"SectionHeight", kI},
        {"EndPtGradChangeHeight", kI},
        {"AxisOffset", kF},
        {"Perimeter", kI},
        {"Area", kI},
        {"StartPtTopElev", kT},
        {"EndPtTopElev", kT},
        {"SummaryType", kI}},
       {{"Material", kT}}},
      {48, "RaftFD", "FB", "筏板", {{"Thickness", kI}, {"BottomElev", kT}}, {{"Material", kT}}},
      {55,
       "Bedding",
       "DC",
       "垫层",
       {{"SectionTypeID", kI}, {"Shape", kI}, {"Thickness", kI}, {"TopElev", kT}},
       {{"Material", kT}}},
      // The earthwork: excavations with their working faces and slopes, and backfills filled
      // in layers (a layer keeps only its depth).
      {40, "ExcavatedEarth", "DKW", "大开挖土方", MassEarthGeo(), {}},
      {41, "DitchEarth", "JCTF", "基槽土方", TrenchEarthGeo(), {}},
      {42, "PitEarth", "JKTF", "基坑土方", PitEarthGeo(), {}},
      {43, "ExcavatedEarthBackfill", "DKWHT", "大开挖灰土回填", MassEarthGeo(), {{"Material", kT}}},
      {44, "DitchEarthBackfill", "JCHT", "基槽灰土回填", TrenchEarthGeo(), {{"Material", kT}}},
      {45, "PitEarthBackfill", "JKHT", "基坑灰土回填", PitEarthGeo(), {{"Material", kT}}},
      {87,
       "ExcavatedEarthBackfillUnit",
       "DKWHTDY",
       "大开挖回填单元",
       {{"Depth", kF}},
       {{"Material", kT}}},
      {88, "DitchEarthBackfillUnit", "JCHTDY", "基槽回填单元", {{"Depth", kF}}, {{"Material", kT}}},
      {89, "PitEarthBackfillUnit", "JKHTDY", "基坑回填单元", {{"Depth", kF}}, {{"Material", kT}}},
      {46,
       "RoomBackfill",
       "FXHT",
       "房心回填",
       {{"Thickness", kI}, {"TopElev", kT}},
       {{"Material", kT}}},
      {52,
       "IsolatedFD",
       "DJ",
       "独立基础",
       {{"SectionTypeID", kI}, {"Len", kI}, {"Width", kI}, {"BottomElev", kT}, {"Height", kI}},
       {{"Material", kT}}},
      {82,
       "IsolatedFDUnit",
       "DJDY",
       "独基单元",
       {{"SectionTypeID", kI},
        {"SectionWidth", kI},
        {"SectionHeight", kI},
        {"Perimeter", kI},
        {"Area", kI},
        {"BottomElev", kI},
        {"Height", kI},
        {"SectionInfo", kB}},
       {{"Material", kT}}},
      // What stands with the columns and walls: a pier against a wall, a tie column in one
      // (its teeth IndentingWidth deep), a cap under a slab and a base on the raft, the last
      // two of stacked sections by their kind.
      {3,
       "Pier",
       "DZ",
       "墙垛",
       {{"SectionTypeID", kI},
        {"SectionWidth", kI},
        {"SectionHeight", kI},
        {"Len", kF},
        {"Width", kF},
        {"TopElev", kT},
        {"BottomElev", kT}},
       {{"Material", kT}}},
      {26,
       "TieColumn",
       "GZ",
       "构造柱",
       {{"SectionTypeID", kI},
        {"SectionWidth", kI},
        {"SectionHeight", kI},
        {"Perimeter", kI},
        {"Area", kI},
        {"Type", kI},
        {"IndentingWidth", kI},
        {"IndentingHeight", kI},
        {"TopElev", kT, kColumnTopDefault},
        {"BottomElev", kT, kColumnBottomDefault}},
       {{"Material", kT}, {"ConcreteGrade", kT}}},
      {27,
       "ColumnCap",
       "ZM",
       "柱帽",
       {{"ColumnCapType", kI},
        {"SectionWidth1", kI},
        {"SectionHeight1", kI},
        {"SectionWidth2", kI},
        {"SectionHeight2", kI},
        {"SectionWidth3", kI},
        {"SectionHeight3", kI},
        {"Height1", kI},
        {"Height2", kI},
        {"IsEdge", kI},
        {"TopElev", kT}},
       {{"Material", kT}}},
      {28,
       "ColumnBase",
       "ZD",
       "柱墩",
       {{"ColumnBaseType", kI},
        {"SectionWidth1", kI},
        {"SectionHeight1", kI},
        {"SectionWidth2", kI},
        {"SectionHeight2", kI},
        {"Height", kI},
        {"IsEdge", kI},
        {"TopElev", kT},
        {"BottomElev", kT}},
       {{"Material", kT}}},
      // Strip foundations and trenches on their axes, of layer units: a unit's section, its
      // offset in mm above its parent's bottom (BottomElev) and its middle across the axis.
      {51,
       "StripFD",
       "TJJC",
       "条形基础",
       {{"Width", kI},
        {"Height", kI},
        {"AxisOffset", kF},
        {"StartPtBottomElev", kT},
        {"EndPtBottomElev", kT}},
       {{"Material", kT}}},
      {81, "StripFDUnit", "TJDY", "条基单元", LineUnitGeo(), {{"Material", kT}}},
      {80,
       "Trench",
       "DG",
       "地沟",
       {{"Width", kI}, {"Height", kI}, {"AxisOffset", kF}, {"BottomElev", kT}},
       {{"Material", kT}}},
      {84, "TrenchUnit", "DGDY", "地沟单元", LineUnitGeo(), {{"Material", kT}}},
      // A sump in a raft: a section at a point, its bottom slab's top and thickness and its
      // sides' slope.
      {56,
       "Sump",
       "JSK",
       "集水坑",
       {{"SectionTypeID", kI},
        {"SectionWidth", kI},
        {"SectionHeight", kI},
        {"SlabTopElev", kT},
        {"BottomSlabThick", kI},
        {"Angle", kF},
        {"Outside", kI},
        {"BottomWide", kI},
        {"SlopeInput", kI}},
       {{"Material", kT}}},
      {85, "StairWell", "LTJ", "楼梯井", {}, {}},
      // An area stair and a straight flight (the stair fixture draws them); a parametric
      // stair keeps its parameter text and its bottom, from which its parts are placed.
      {29, "Stair", "LT", "楼梯", {{"SectionInfo", kB}, {"BottomElev", kT}}, {}},
      {30,
       "Flight",
       "TD",
       "梯段",
       {{"Height", kF}, {"StepHeight", kF}, {"Thickness", kI}, {"BottomElev", kT}},
       {}},
      {kRegionType, "Region", "QY", "区域", {}, {}},
      {kAxisGridType,
       "AxisGrid",
       "轴网",
       "轴网",
       {{"Type", kI},
        {"Angle", kF},
        {"InsertPtX", kF},
        {"InsertPtY", kF},
        {"StartRadius", kF},
        {"IncludedAngle", kF}},
       {}},
      {kAuxAxisType, "AssitAxis", "辅轴", "辅轴", {}, {}},
      // Lintels over the openings; the insulating wall and its layers (a layer's sizes beside
      // its thickness are its wall's).
      {12,
       "Lintel",
       "GL",
       "过梁",
       {{"SectionTypeID", kI},
        {"SectionWidth", kI},
        {"SectionHeight", kI},
        {"Perimeter", kI},
        {"Area", kI},
        {"StartPtLenInWall", kI},
        {"EndPtLenInWall", kI},
        {"WallWidth", kI},
        {"OpeningWidth", kF},
        {"CenterAxisOffset", kF},
        {"TopElev", kT}},
       {{"Material", kT}, {"ConcreteGrade", kT}}},
      {1,
       "InsulatingWall",
       "BWQ",
       "保温墙",
       {{"Thickness", kI},
        {"AxisOffset", kF},
        {"Width", kF},
        {"Len", kF},
        {"StartPtTopElev", kT},
        {"EndPtTopElev", kT},
        {"StartPtBottomElev", kT},
        {"EndPtBottomElev", kT}},
       {{"Material", kT}}},
      {86, "InsulatingWallUnit", "BWQDY", "保温墙单元", {{"Thickness", kI}}, {{"Material", kT}}},
      // Ribbons along their walls, level or sloped between their own ends.
      {8,
       "RibbonWin",
       "DXC",
       "带形窗",
       {{"FrameThickness", kI},
        {"AxisOffset", kF},
        {"StartPtTopElev", kT},
        {"EndPtTopElev", kT},
        {"StartPtBottomElev", kT},
        {"EndPtBottomElev", kT}},
       {{"Material", kT}}},
      {9,
       "RibbonOpening",
       "DXD",
       "带形洞",
       {{"StartPtTopElev", kT},
        {"EndPtTopElev", kT},
        {"StartPtBottomElev", kT},
        {"EndPtBottomElev", kT}},
       {}},
      // Members inlaid in others: beams of a section along a line, hanging from their tops;
      // a precast slab under its top; a slab hole, its slab's thickness deep, by its section
      // (a rectangle Len along its first edge by Width).
      {16, "EmbedBeam", "AL", "暗梁", BeamGeo(), {{"Material", kT}}},
      {17, "LinkBeam", "LL", "连梁", BeamGeo(), {{"Material", kT}}},
      {18, "TieBeam", "QL", "圈梁", BeamGeo(), {{"Material", kT}}},
      {20, "PrecastSlab", "YB", "预制板", {{"Thickness", kI}, {"TopElev", kT}}, {{"Material", kT}}},
      {24, "SlabHole", "BD", "板洞", {{"SectionTypeID", kI}, {"Width", kI}, {"Len", kI}}, {}},
      // A parametric swing window keeps its parameter text and its height above the floor,
      // from which its parts are placed; an alcove is sized as an opening and recessed by its
      // depth; a roof light is framed in its slab.
      {10, "SwingWin", "PC", "飘窗", {{"SectionInfo", kB}, {"AboveFloorHeight", kF}}, {}},
      // A parametric dormer keeps its parameter text, its roof's slope angle (radians) and its
      // bottom (mm), from which its parts are placed.
      {11,
       "Dormer",
       "LHC",
       "老虎窗",
       {{"SectionInfo", kB}, {"SlabAngle", kF}, {"BottomElev", kF}},
       {}},
      {13,
       "Alcove",
       "BK",
       "壁龛",
       {{"SectionTypeID", kI},
        {"SectionWidth", kI},
        {"SectionHeight", kI},
        {"AboveFloorHeight", kF},
        {"Depth", kI}},
       {{"Material", kT}}},
      {14, "RoofLight", "TC", "天窗", {{"FrameThickness", kI}}, {{"Material", kT}}},
      // The user-defined kinds: a section standing on a point, a section hanging from the tops
      // of a line, an outline its thickness deep under its top.
      {71,
       "CustomPoint",
       "ZDYD",
       "自定义点",
       {{"SectionTypeID", kI},
        {"SectionWidth", kI},
        {"SectionHeight", kI},
        {"Perimeter", kI},
        {"Area", kI},
        {"TopElev", kT},
        {"BottomElev", kT}},
       {{"Material", kT}, {"ConcreteGrade", kT}}},
      {72,
       "CustomLine",
       "ZDYX",
       "自定义线",
       {{"SectionTypeID", kI},
        {"SectionWidth", kI},
        {"SectionHeight", kI},
        {"AxisOffset", kF},
        {"StartPtTopElev", kT},
        {"EndPtTopElev", kT}},
       {{"Material", kT}}},
      {73,
       "CustomFace",
       "ZDYM",
       "自定义面",
       {{"Thickness", kI}, {"TopElev", kT}},
       {{"Material", kT}}},
      // The type of the table-input elements (nothing drawn).
      {79, "Other", "QT", "其他", {}, {}},
      // Size marks keep all their data behind their shape in the drawn object.
      {kSizeMark, "SizeMark", "", "尺寸标注", {}, {}},
  };
  return types;
}

const TTypeInfo* TypeOf(int id) {
  for (const auto& t : Types())
    if (t.ID == id) return &t;
  return nullptr;
}

zeb::TZEBDataType DataTypeOf(TFieldType type) {
  switch (type) {
    case TFieldType::Int:
      return TZEBDataType::dtInteger;
    case TFieldType::Float:
      return TZEBDataType::dtFloat;
    case TFieldType::Blob:
      return TZEBDataType::dtBlob;
    case TFieldType::Text:
      break;
  }
  return TZEBDataType::dtShortString;
}

base::Variant ValueOf(const std::string& text, TFieldType type) {
  switch (type) {
    case TFieldType::Int:
      return base::Variant(static_cast<std::int32_t>(std::lround(std::stod(text))));
    case TFieldType::Float:
      return base::Variant(std::stod(text));
    case TFieldType::Blob:
      return mxt::MXTCommonUtils::TextToBlobDefault(text);
    case TFieldType::Text:
      break;
  }
  return base::Variant(text);
}

class TSchemaBuilder {
 public:
  explicit TSchemaBuilder(zeb::IZEBTableSchema& schema) : FSchema(schema) {}
  TSchemaBuilder& Key(const std::string& name) {
    FSchema.Fields().Add(TZEBFieldKind::fkPrimaryKey, name);
    return *this;
  }
  TSchemaBuilder& Ref(const std::string& name, const std::string& master) {
    auto field = FSchema.Fields().Add(TZEBFieldKind::fkForeignKey, name);
    auto props = field->Props();
    props.RefTableName = master;
    field->SetProps(props);
    return *this;
  }
  TSchemaBuilder& Data(const std::string& name, TZEBDataType type) {
    FSchema.Fields().Add(TZEBFieldKind::fkNormalData, name, type);
    return *this;
  }
  // The caption of the field added last (the property sheets' label).
  TSchemaBuilder& Caption(const std::string& alias) {
    FSchema.Fields().Item(FSchema.Fields().Count() - 1)->SetAlias(alias);
    return *this;
  }
  // A property field with the extended properties the property grids read.
  TSchemaBuilder& Prop(const char* code, const TFieldInfo& info, int order) {
    auto field =
        FSchema.Fields().Add(TZEBFieldKind::fkNormalData, info.Name, DataTypeOf(info.Type));
    field->SetAlias(CaptionOf(info.Name));
    if (info.Default) {
      auto props = field->Props();
      props.HasDefault = true;
      props.DefaultText = info.Default;
      field->SetProps(props);
    }
    const char* unit = UnitOf(info);
    // The properties a comparison weighs are plain values; the others take part in none.
    if (IsComparedProperty(info.Name)) {
      auto props = field->Props();
      props.ValueClass = 1;
      field->SetProps(props);
    }
    field->ExtPropDefs()->SetAsText(std::string("VisibleFlag=True | PublicFlag=") +
                                    (IsPrivateField(code, info.Name) ? "False" : "True") +
                                    " | Unit=" + unit +
                                    " | ReadOnlyFlag=False | OrderNum=" + std::to_string(order));
    return *this;
  }

 private:
  zeb::IZEBTableSchema& FSchema;
};

void CreateSchema(zeb::IZEBModel& model) {
  auto db = model.DatabaseByName("Business");
  if (!db) db = model.CreateDatabase("Business");
  auto table = [&](const std::string& name) {
    return TSchemaBuilder(*db->CreateTable(name)->Schema());
  };
  constexpr auto kText = TZEBDataType::dtShortString;
  constexpr auto kInt = TZEBDataType::dtInteger;
  constexpr auto kFloat = TZEBDataType::dtFloat;
  constexpr auto kBool = TZEBDataType::dtBoolean;
  constexpr auto kBlob = TZEBDataType::dtBlob;
  table("ProjInfo")
      .Key("ID")
      .Data("Description", kText)
      .Data("GroundElev", kFloat)
      .Data("BidMode", kInt)
      .Data("WorkMode", kInt)
      .Data("BillCalcRule", kInt)
      .Data("NormCalcRule", kInt)
      .Data("BQDBID", kInt)
      .Data("NormDBID", kInt)
      .Data("MXTExeVersion", kText)
      .Data("LastWriteDBVersion", kText)
      .Data("LastWriteBuildVersion", kText);
  table("ProjSetting").Key("ID").Data("BQCalcRuleName", kText).Data("NormCalcRuleName", kText);
  table("DBInfo")
      .Key("ID")
      .Data("Version", kText)
      .Data("DBVersion", kText)
      .Data("MXTVersion", kText)
      .Data("MXTProductVersiton", kText);
  table("HelpInfo").Key("ID").Data("SoftwareVersion", kText);
  table("ElementTypeDict")
      .Key("ElementTypeID")
      .Data("Code", kText)
      .Data("CNCode", kText)
      .Data("Description", kText)
      .Data("SectionWidthFieldName", kText)
      .Data("SectionHeightFieldName", kText);
  table("Floor")
      .Key("FloorID")
      .Data("Code", kText)
      .Data("Description", kText)
      .Data("RegionID", kInt)
      .Data("StructuralElevation", kFloat)
      .Data("Height", kFloat)
      .Data("StdFloorCount", kInt)
      .Data("FirstFloorFlag", kBool)
      .Data("StartFloorNo", kInt)
      .Data("FloorType", kText);
  table("Element")
      .Key("ElementID")
      .Ref("ElementTypeID", "ElementTypeDict")
      .Ref("FloorID", "Floor")
      .Data("Description", kText)
      .Caption("名称")
      .Ref("ElementPID", "Element")
      .Ref("ElementParamPID", "Element")
      .Data("ParamSubID", kInt)
      .Data("UnitFlag", kBool)
      .Data("IsParam", kBool)
      .Data("Postfix", kText);
  // The name row of a property sheet takes its caption from the field.
  db->TableByName("Element")->Schema()->Fields().Find("Description")->SetAlias("名称");
  table("ElementDrawObj")
      .Key("EDOID")
      .Ref("ElementID", "Element")
      .Data("FloorID", kInt)
      .Data("EDOPID", kInt)
      .Data("CompositeEDOPID", kInt)
      .Data("OtherInfo", kInt)
      .Data("PropData", kBlob)
      .Data("GeoData", kBlob)
      .Data("DisplayStyleID", kInt);
  for (const auto& type : Types()) {
    auto geo = table(std::string(type.Code) + "_GEO");
    geo.Key("ID").Ref("ElementID", "Element");
    int order = 0;
    for (const auto& f : type.Geo) geo.Prop(type.Code, f, ++order);
    auto mxt = table(std::string(type.Code) + "_MXT");
    mxt.Key("ID").Ref("ElementID", "Element");
    for (const auto& f : type.Mxt) mxt.Prop(type.Code, f, ++order);
  }
  // One row per axis of a side; "ID" is the axis's index in its side, so it is no key.
  for (const char* side : kAxisSideTables)
    table(side)
        .Key("DetailID")
        .Ref("AxisGridID", "AxisGrid_GEO")
        .Data("ID", kInt)
        .Data("AxisDist", kFloat)
        .Data("Level", kInt)
        .Data("AxisNo", kText);
}

// The layout of each type's PropData blobs, one table per type code: the program's own where
// its schema lists the type (the current build writes the streams the program reads), else the
// private fields in the order of the type's _GEO row.
std::shared_ptr<zeb::IZEBModel> CreatePrivateSchema(zeb::IZEBEngine& engine) {
  auto model = engine.CreateModel(false);
  auto db = model->CreateDatabase("EDOPropSchema");
  for (const auto& type : Types()) {
    if (auto shipped = CurrentLayoutTable(type.Code)) {
      auto schema = db->CreateTable(type.Code)->Schema();
      const auto& fields = shipped->Schema()->Fields();
      for (int i = 0; i < fields.Count(); ++i) {
        auto field = fields.Item(i);
        if (field->Kind() == TZEBFieldKind::fkPrimaryKey)
          TSchemaBuilder(*schema).Key(field->Name());
        else
          schema->Fields().Add(TZEBFieldKind::fkNormalData, field->Name(), field->DataType());
      }
      continue;
    }
    std::vector<TFieldInfo> fields;
    for (const auto& f : type.Geo)
      if (IsPrivateField(type.Code, f.Name)) fields.push_back(f);
    if (fields.empty()) continue;
    auto schema = db->CreateTable(type.Code)->Schema();
    TSchemaBuilder(*schema).Key("ID");
    for (const auto& f : fields) TSchemaBuilder(*schema).Data(f.Name, DataTypeOf(f.Type));
  }
  model->SetState(zeb::TZEBState::Ready);
  return model;
}

std::shared_ptr<zeb::IZEBRecord> Append(
    zeb::IZEBModel& model, const std::string& table,
    std::initializer_list<std::pair<const char*, base::Variant>> values, std::int32_t id = -1) {
  auto t = model.FindTable("Business." + table);
  if (!t) throw base::Exception("sample model: no table " + table);
  auto record = t->NewRecord();
  if (id >= 0) record->SetID(id);
  for (const auto& [name, value] : values) record->SetValue(name, value);
  return t->Append(record);
}

std::string ShapeBytes(const TSampleElement& e) {
  base::TMemoryStream stream;
  switch (e.Kind) {
    case TShapeKind::Point: {
      mxt::TMXTPointShape shape;
      shape.SetInsertPoint3d({e.Points.at(0).X, e.Points.at(0).Y, 0});
      shape.SetAngle(e.Angle);
      shape.SaveToStream(stream);
      break;
    }
    case TShapeKind::Line: {
      mxt::TMXTLineShape shape;
      shape.SetLine(std::make_unique<geom::THVNLine2d>(
          geom::THVNVector2d{e.Points.at(0).X, e.Points.at(0).Y},
          geom::THVNVector2d{e.Points.at(1).X, e.Points.at(1).Y}));
      shape.SaveToStream(stream);
      break;
    }
    case TShapeKind::Face: {
      auto polygon = std::make_unique<geom::THVNPolygon2d>();
      for (std::size_t i = 0; i < e.Points.size(); ++i) {
        const geom::THVNVector2d p{e.Points[i].X, e.Points[i].Y};
        const auto arc = e.Arcs.find(static_cast<int>(i));
        if (arc == e.Arcs.end()) {
          polygon->AddLinePoint(p);
          continue;
        }
        const TSampleArc& a = arc->second;
        using geom::THVNArcType;
        polygon->AddArcPoint(p,
                             a.Ccw ? (a.Major ? THVNArcType::CCWMajor : THVNArcType::CCW)
                                   : (a.Major ? THVNArcType::CWMajor : THVNArcType::CW),
                             a.Radius);
      }
      auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
      outline->Add(std::move(polygon));
      mxt::TMXTFaceShape shape;
      shape.SetOutline(std::move(outline));
      if (e.ArchRise > 0 && e.Points.size() == 4) {
        // The vault's crown runs along the first edge, over the outline's middle.
        const auto& p = e.Points;
        const geom::THVNLine2d axis({(p[3].X + p[0].X) / 2, (p[3].Y + p[0].Y) / 2},
                                    {(p[1].X + p[2].X) / 2, (p[1].Y + p[2].Y) / 2});
        // The models are made by kind from the registry the element model fills at start-up.
        static const bool registered = (mxt::TFaceElevInfoFactroy::RegisterFaceElevInfos(), true);
        (void)registered;
        shape.SetElevKind(mxt::fek::Arch);
        auto& arch = static_cast<mxt::TMXTArchElevInfo&>(shape.GetFaceElevInfo());
        arch.SetAxis(&axis);
        arch.SetByRadius(false);
        arch.SetSpanOrRadius(std::hypot(p[2].X - p[1].X, p[2].Y - p[1].Y));
        arch.SetRise(e.ArchRise);
        arch.SetBaseElev(e.ArchBase);
      }
      if (e.Slope > 0) {
        static const bool registered = (mxt::TFaceElevInfoFactroy::RegisterFaceElevInfos(), true);
        (void)registered;
        shape.SetElevKind(mxt::fek::EdgeSlope);
        auto& plane = static_cast<mxt::TMXTEdgeElevInfo&>(shape.GetFaceElevInfo());
        plane.SetEdgeIndex(0);
        plane.SetSlope(e.Slope);
        plane.SetElev(e.SlopeBase);
      }
      if (e.PointElevs.size() == 3) {
        static const bool registered = (mxt::TFaceElevInfoFactroy::RegisterFaceElevInfos(), true);
        (void)registered;
        shape.SetElevKind(mxt::fek::ThreePoints);
        auto& plane = static_cast<mxt::TMXT3PtElevInfo&>(shape.GetFaceElevInfo());
        mxt::TMXTVertexElev* points[] = {&plane.GetPoint1(), &plane.GetPoint2(),
                                         &plane.GetPoint3()};
        for (int i = 0; i < 3; ++i) {
          points[i]->Index = i + 1;
          points[i]->Elevation = e.PointElevs[i];
        }
      }
      shape.SaveToStream(stream);
      break;
    }
  }
  return stream.ToString();
}

const TFieldInfo& FieldOf(const std::vector<TFieldInfo>& fields, const std::string& name,
                          const TTypeInfo& type) {
  for (const auto& f : fields)
    if (name == f.Name) return f;
  throw base::Exception("sample model: " + std::string(type.Code) + " has no field " + name);
}

// The element's private values (the PropData blob); null for a type without private fields.
base::Variant PropDataOf(zeb::IZEBModel& privateSchema, const TTypeInfo& type,
                         const TSampleElement& e) {
  auto table = privateSchema.FindTable(std::string("EDOPropSchema.") + type.Code);
  if (!table) return base::Variant();
  auto record = table->NewRecord();
  for (const auto& [name, text] : e.Geo)
    if (record->HasField(name))
      record->SetValue(name, ValueOf(text, FieldOf(type.Geo, name, type).Type));
  base::TMemoryStream stream;
  zeb::TZEBRecordStreamBuilder::WriteFields(stream, *record, true);
  return mxt::MXTCommonUtils::StreamToBlob(stream);
}

// The element's definition: its Element, _GEO and _MXT rows.
void WriteDefinition(zeb::IZEBModel& model, const TSampleElement& e, std::int32_t elementID,
                     const TTypeInfo& type, std::int32_t unitOfElementID) {
  auto element = Append(model, "Element",
                        {{"ElementTypeID", e.TypeID},
                         {"FloorID", e.FloorID},
                         {"Description", e.Name},
                         {"UnitFlag", unitOfElementID != 0},
                         {"IsParam", false}},
                        elementID);
  if (unitOfElementID) element->SetValue("ElementPID", unitOfElementID);
  auto geo = Append(model, std::string(type.Code) + "_GEO", {{"ElementID", elementID}});
  for (const auto& [name, text] : e.Geo)
    geo->SetValue(name, ValueOf(text, FieldOf(type.Geo, name, type).Type));
  auto mxt = Append(model, std::string(type.Code) + "_MXT", {{"ElementID", elementID}});
  for (const auto& [name, text] : e.Mxt)
    mxt->SetValue(name, ValueOf(text, FieldOf(type.Mxt, name, type).Type));
}

// The building's outline: the plan's extent from the walls' lowest corner (a side drawn
// shifted moves its walls, not its extent), so both sides of a comparison agree.
struct TOutline {
  double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
};

TOutline OutlineOf(const TSamplePlan& plan) {
  TOutline o{1e300, 1e300, 0, 0};
  // The building's walls: a dormer's stand on its roof, beyond them.
  for (const auto& e : plan.Elements)
    if (e.TypeID == 0 && e.ParamSubID < 0)
      for (const auto& p : e.Points) {
        o.X0 = std::min(o.X0, p.X);
        o.Y0 = std::min(o.Y0, p.Y);
      }
  o.X1 = o.X0 + plan.Extent.X;
  o.Y1 = o.Y0 + plan.Extent.Y;
  return o;
}

// Both ends of the wall on one side of the outline.
bool OnOutline(const TOutline& o, const TSampleElement& wall) {
  if (wall.Points.size() < 2) return false;
  const auto& p = wall.Points[0];
  const auto& q = wall.Points[1];
  auto on = [](double u, double v, double line) {
    return std::fabs(u - line) < 1 && std::fabs(v - line) < 1;
  };
  return on(p.X, q.X, o.X0) || on(p.X, q.X, o.X1) || on(p.Y, q.Y, o.Y0) || on(p.Y, q.Y, o.Y1);
}

// A drawn object of the element elementID, with the element's definition unless this is a
// further drawing of an element written before.
void WriteElement(zeb::IZEBModel& model, zeb::IZEBModel& privateSchema, const TSampleElement& e,
                  std::int32_t elementID, std::int32_t parentEDOID, std::int32_t edoID = -1,
                  bool ownDefinition = true, std::int32_t compositeEDOID = 0) {
  const TTypeInfo* type = TypeOf(e.TypeID);
  if (!type) throw base::Exception("sample model: no type " + std::to_string(e.TypeID));
  // A unit's parent drawn object and its parent element share their id (the writer gives
  // every element one id for both).
  if (ownDefinition) WriteDefinition(model, e, elementID, *type, e.Unit ? parentEDOID : 0);
  auto edo = Append(model, "ElementDrawObj",
                    {{"ElementID", elementID},
                     {"FloorID", e.FloorID},
                     {"OtherInfo", 0},
                     {"GeoData", base::Variant::FromBytes(ShapeBytes(e))}},
                    edoID >= 0 ? edoID : elementID);
  if (parentEDOID) edo->SetValue("EDOPID", parentEDOID);
  if (compositeEDOID) edo->SetValue("CompositeEDOPID", compositeEDOID);
  const base::Variant propData = PropDataOf(privateSchema, *type, e);
  if (!propData.IsNull() && !propData.IsEmpty()) edo->SetValue("PropData", propData);
}

// Depth axes are lettered A to Z, then BA, BB ... (the index in base 26).
std::string DepthLabel(std::size_t index) {
  std::string label;
  do {
    label.insert(label.begin(), static_cast<char>('A' + index % 26));
    index /= 26;
  } while (index > 0);
  return label;
}

double Total(const std::vector<double>& spacings) {
  double total = 0;
  for (double s : spacings) total += s;
  return total;
}

// The axis grid of every floor as an axis-grid element (type 74: its geometry row, the four
// side tables, and a drawn object whose GeoData is the point shape at the grid's origin
// followed by one display record per axis), and one auxiliary axis of kind 1 (type 75)
// parallel to axis A, half the first depth above it (GeoData: its line shape, then its
// display record, name, definition and kind).
void WriteAxisGrids(zeb::IZEBModel& model, const TSamplePlan& plan, std::int32_t& next) {
  const TSampleGrid& grid = plan.Grid;
  if (grid.Bays.empty() || grid.Depths.size() < 2) return;
  const std::vector<double>* sides[4] = {&grid.Bays, &grid.Bays, &grid.Depths, &grid.Depths};
  auto nameOf = [](int side, std::size_t index) {
    return side < 2 ? std::to_string(index + 1) : DepthLabel(index);
  };
  const std::string auxName = "1/" + DepthLabel(0);
  for (const auto& floor : plan.Floors) {
    const std::int32_t gridID = next++;
    Append(model, "Element",
           {{"ElementTypeID", kAxisGridType},
            {"FloorID", floor.FloorID},
            {"Description", "轴网-" + floor.Code},
            {"UnitFlag", false},
            {"IsParam", false}},
           gridID);
    auto geo = Append(model, "AxisGrid_GEO",
                      {{"ElementID", gridID},
                       {"Type", 0},
                       {"Angle", 0.0},
                       {"InsertPtX", 0.0},
                       {"InsertPtY", 0.0},
                       {"StartRadius", 0.0},
                       {"IncludedAngle", 0.0}});
    base::TMemoryStream gridData;
    mxt::TMXTPointShape placement;
    placement.SetInsertPoint3d({grid.Origin.X, grid.Origin.Y, 0});
    placement.SaveToStream(gridData);
    base::TBinaryWriter infos(gridData);
    infos.WriteInt32(static_cast<std::int32_t>(2 * (grid.Bays.size() + grid.Depths.size())));
    for (int side = 0; side < 4; ++side)
      for (std::size_t i = 0; i < sides[side]->size(); ++i) {
        Append(model, kAxisSideTables[side],
               {{"AxisGridID", geo->ID()},
                {"ID", static_cast<std::int32_t>(i)},
                {"AxisDist", (*sides[side])[i]},
                {"Level", 1},
                {"AxisNo", nameOf(side, i)}});
        infos.WriteInt32(side * 1000 + static_cast<std::int32_t>(i));  // key
        infos.WriteUInt8(1);                                           // sides follow the grid
        infos.WriteUInt8(1);                                           // own side
        infos.WriteInt32(0);                                           // no segments
      }
    Append(model, "ElementDrawObj",
           {{"ElementID", gridID},
            {"FloorID", floor.FloorID},
            {"OtherInfo", 0},
            {"GeoData", base::Variant::FromBytes(gridData.ToString())}},
           gridID);

    const std::int32_t auxID = next++;
    Append(model, "Element",
           {{"ElementTypeID", kAuxAxisType},
            {"FloorID", floor.FloorID},
            {"Description", auxName},
            {"UnitFlag", false},
            {"IsParam", false}},
           auxID);
    Append(model, "AssitAxis_GEO", {{"ElementID", auxID}});
    const double offset = grid.Depths[1] / 2;
    const double y = grid.Origin.Y + offset;
    base::TMemoryStream auxData;
    mxt::TMXTLineShape line;
    line.SetLine(std::make_unique<geom::THVNLine2d>(
        geom::THVNVector2d{grid.Origin.X, y},
        geom::THVNVector2d{grid.Origin.X + Total(grid.Bays), y}));
    line.SaveToStream(auxData);
    const std::string definition =
        "辅轴类型: 平行辅轴\r\n" +
        base::Format(
            "  基准轴线轴号: %s\r\n  偏移值: %d ; GridID: %d Type: %d Index: %d DispPos: %d",
            {DepthLabel(0), static_cast<std::int32_t>(std::lround(offset)), gridID, 2, 0, 0});
    base::TBinaryWriter tail(auxData);
    tail.WriteInt32(-1);  // key
    tail.WriteUInt8(1);   // sides follow the default
    tail.WriteUInt8(2);   // the opposite side carries the label
    tail.WriteInt32(0);   // no segments
    for (const std::string& text : {auxName, definition}) {
      const std::string bytes = base::Utf8ToGbk(text);
      tail.WriteInt32(static_cast<std::int32_t>(bytes.size()));
      tail.WriteBytes(bytes);
    }
    tail.WriteInt32(1);  // kind: parallel
    Append(model, "ElementDrawObj",
           {{"ElementID", auxID},
            {"FloorID", floor.FloorID},
            {"OtherInfo", 0},
            {"GeoData", base::Variant::FromBytes(auxData.ToString())}},
           auxID);
  }
}

}  // namespace

std::shared_ptr<zeb::IZEBModel> BuildTakeoffModel(zeb::IZEBEngine& engine,
                                                  const std::string& templateFile,
                                                  const TSamplePlan& plan) {
  auto model = engine.CreateModel(false);
  engine.GetLoader()->Load(templateFile, *model);
  model->SetState(zeb::TZEBState::Design);
  CreateSchema(*model);
  CreateWorkItemSchema(*model->DatabaseByName("Business"));
  CreateGradeSchema(*model->DatabaseByName("Business"));
  const TSettingsOwner settings = plan.SideB ? TSettingsOwner::SideB : TSettingsOwner::SideA;
  for (const char* rules : {"BQCalcRule", "NormCalcRule"})
    CreateCalcSettingSchema(*model, rules, settings);
  model->SetState(zeb::TZEBState::Ready);
  for (const char* rules : {"BQCalcRule", "NormCalcRule"}) {
    WriteCalcSettings(*model, rules, settings);
    PlantCalcRules(*model, rules, plan.SideB);
  }

  // Project information: equal on both sides.
  Append(*model, "ProjInfo",
         {{"Description", "样例工程"},
          {"GroundElev", -0.45},
          {"BidMode", 3},
          {"WorkMode", 1},
          {"BillCalcRule", 11},
          {"NormCalcRule", 12},
          {"BQDBID", 1},
          {"NormDBID", 2},
          {"MXTExeVersion", "9.1.0.3100"},
          {"LastWriteDBVersion", "9.144"},
          {"LastWriteBuildVersion", "9.1.0.3100"}},
         1);
  Append(*model, "ProjSetting",
         {{"BQCalcRuleName", "清单规则R9.0"}, {"NormCalcRuleName", "定额规则R9.0"}}, 1);
  Append(*model, "DBInfo",
         {{"Version", kSampleRuleVersion},
          {"DBVersion", "1.0.0"},
          {"MXTVersion", "9.144"},
          {"MXTProductVersiton", "9.1.0.3100"}},
         1);
  Append(*model, "HelpInfo", {{"SoftwareVersion", "9.1.0.3100"}}, 1);
  for (const auto& type : Types())
    Append(*model, "ElementTypeDict",
           {{"Code", type.Code},
            {"CNCode", type.CNCode},
            {"Description", type.Description},
            {"SectionWidthFieldName", "SectionWidth"},
            {"SectionHeightFieldName", "SectionHeight"}},
           type.ID);
  // Floor numbers count up from the ground floor (standard floors count StdFloorCount times)
  // and down from -1 below it; the plan lists the top floor first.
  std::map<int, int> startFloorNo;
  int up = 1, down = -1;
  for (auto it = plan.Floors.rbegin(); it != plan.Floors.rend(); ++it) {
    if (it->Elevation < 0) continue;
    startFloorNo[it->FloorID] = up;
    up += it->StdFloorCount;
  }
  for (const auto& floor : plan.Floors) {
    if (floor.Elevation >= 0) continue;
    startFloorNo[floor.FloorID] = down;
    down -= floor.StdFloorCount;
  }
  for (const auto& floor : plan.Floors)
    Append(*model, "Floor",
           {{"Code", floor.Code},
            {"Description", floor.Description},
            {"RegionID", kRegionElementID},
            {"StructuralElevation", floor.Elevation},
            {"Height", floor.Height},
            {"StdFloorCount", floor.StdFloorCount},
            {"FirstFloorFlag", floor.Elevation == 0.0},
            {"StartFloorNo", startFloorNo[floor.FloorID]},
            {"FloorType", FloorTypeOf(floor)}},
           floor.FloorID);

  // The region every floor belongs to, drawn on the lowest floor around the building.
  const double maxX = plan.Extent.X, maxY = plan.Extent.Y;
  TSampleElement region;
  region.TypeID = kRegionType;
  region.FloorID = plan.Floors.back().FloorID;
  region.Name = "区域1";
  region.Kind = TShapeKind::Face;
  region.Points = {
      {-5000, -5000}, {maxX + 5000, -5000}, {maxX + 5000, maxY + 5000}, {-5000, maxY + 5000}};
  auto privateSchema = CreatePrivateSchema(engine);
  WriteElement(*model, *privateSchema, region, kRegionElementID, 0, kRegionEDOID);

  // The axis grids and their auxiliary axes (two ids a floor) take the ids after the region,
  // the elements the ones after them: an auxiliary axis names its grid's id, so a side that
  // leaves an element out or draws one more keeps the same grids.
  std::int32_t gridNext = kRegionEDOID + 1;
  const bool gridded = !plan.Grid.Bays.empty() && plan.Grid.Depths.size() >= 2;
  std::map<int, std::int32_t> idOfKey;
  std::int32_t next = gridNext + (gridded ? 2 * static_cast<std::int32_t>(plan.Floors.size()) : 0);
  for (const auto& e : plan.Elements) idOfKey[e.Key] = next++;
  const TOutline outline = OutlineOf(plan);
  for (const auto& planned : plan.Elements) {
    TSampleElement e = planned;
    if (e.TypeID == 0 && !e.Mxt.count("InnerOuterFlag"))
      e.Mxt["InnerOuterFlag"] = OnOutline(outline, e) ? "1" : "0";
    WriteElement(*model, *privateSchema, e, idOfKey.at(e.DrawingOf ? e.DrawingOf : e.Key),
                 e.ParentKey ? idOfKey.at(e.ParentKey) : 0, idOfKey.at(e.Key), !e.DrawingOf,
                 e.CompositeKey ? idOfKey.at(e.CompositeKey) : 0);
    if (e.ParamSubID >= 0 && e.CompositeKey && !e.DrawingOf) {
      // A part of a parametric element: its row names the element's and its kind; the
      // element's row is marked parametric.
      auto elements = model->FindTable("Business.Element");
      auto row = elements->ByID(idOfKey.at(e.Key));
      row->SetValue("ElementParamPID", idOfKey.at(e.CompositeKey));
      row->SetValue("ParamSubID", e.ParamSubID);
      elements->ByID(idOfKey.at(e.CompositeKey))->SetValue("IsParam", true);
    }
  }
  WriteAxisGrids(*model, plan, gridNext);
  // The size marks after the elements: they book nothing, so no work item or quantity names
  // them.
  for (const TSampleSizeMark& mark : SizeMarksOf(plan)) {
    const std::int32_t id = next++;
    Append(*model, "Element",
           {{"ElementTypeID", kSizeMark},
            {"FloorID", mark.FloorID},
            {"Description", mark.Name},
            {"UnitFlag", false},
            {"IsParam", false}},
           id);
    Append(*model, "SizeMark_GEO", {{"ElementID", id}});
    Append(*model, "ElementDrawObj",
           {{"ElementID", id},
            {"FloorID", mark.FloorID},
            {"OtherInfo", 0},
            {"GeoData", base::Variant::FromBytes(SizeMarkBytes(mark))}},
           id);
  }
  WriteWorkItems(*model, plan, idOfKey);
  WriteGradeSettings(*model, plan);
  return model;
}

void SaveModel(zeb::IZEBEngine& engine, zeb::IZEBModel& model, const std::string& fileName) {
  namespace fs = std::filesystem;
  const fs::path target(fileName);
  if (target.has_parent_path()) fs::create_directories(target.parent_path());
  const fs::path temp = target.string() + ".part";
  try {
    engine.GetSaver()->Save(temp.string(), model);
    fs::rename(temp, target);
  } catch (...) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    throw;
  }
}

void AppendElement(zeb::IZEBEngine& engine, zeb::IZEBModel& model, const TSampleElement& element,
                   std::int32_t id) {
  auto privateSchema = CreatePrivateSchema(engine);
  WriteElement(model, *privateSchema, element, id, 0, id);
}

}  // namespace samplegen
