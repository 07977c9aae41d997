#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace varngen
{
/** 8-bit RGB picture, rows top to bottom, pixels interleaved R, G, B. */
struct RgbImage
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};

/** Baseline sequential JPEG encoder: JFIF, full-resolution YCbCr (no subsampling), the standard
    quantisation tables scaled by quality and the standard Huffman tables. Width and height must
    be multiples of 8. */
class JpegEncoder
{
public:
    explicit JpegEncoder(const RgbImage& image);

    /** The whole file at the given quality (1 .. 100). */
    std::vector<std::uint8_t> encode(int quality) const;

    /** The best quality whose file fits into exactly targetBytes once comment segments fill the
        rest; the padding goes right after the JFIF header. Returns an empty vector if even the
        lowest quality does not fit. */
    std::vector<std::uint8_t> encodeToSize(std::size_t targetBytes) const;

private:
    int width, height;
    std::vector<float> coefficients;  // per component, per block, 64 unquantised DCT terms in natural order
};
} // namespace varngen
