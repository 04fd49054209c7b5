#pragma once

// What the views need from the program at start-up: the shape-font folders of the settings
// (the shipped fonts beside the program by default), filled text through Qt's font engine,
// and the release of that engine whenever the main form closes a project, and the reading of
// the pictures the models' textures are stored as.

#include <cstdint>
#include <vector>

#include "view/scene/scene_object.h"

namespace view::gui {

void InstallViewWiring();

// Reads a picture file's bytes (any format Qt reads) into pixels, bottom row first; false
// when the bytes are no picture.
bool DecodeTextureImage(const std::vector<std::uint8_t>& bytes,
                        view::scene::TGLTextureImage& image);

}  // namespace view::gui
