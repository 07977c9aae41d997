#pragma once

#include "JpegEncoder.h"

#include <string>

namespace varngen
{
constexpr int artworkSize = 1024;

/** Draws the picture shipped under the given file name (for example "knob_vintage.png"). */
RgbImage drawArtwork(const std::string& fileName);
} // namespace varngen
