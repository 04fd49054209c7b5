#pragma once

namespace app {

// The dialogs the property sheets' section cells open: a custom section (a polygon) opens in
// "多边形编辑器", a parametric one in "选择参数化图形" or, for sketch-backed polygons, in
// "编辑图形参数".
void InstallPolygonSectionDialogs();

}  // namespace app
