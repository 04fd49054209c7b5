#pragma once

namespace app {

// The dialogs the property sheets' section cells open: a custom section (a polygon) opens in
// "多边形编辑器". The parametric polygon dialogs are answered "cancelled" until they are built.
void InstallPolygonSectionDialogs();

}  // namespace app
