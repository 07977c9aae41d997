#pragma once

#include "JpegEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace varngen
{
struct Colour
{
    float r = 0, g = 0, b = 0;

    Colour operator+(Colour o) const { return { r + o.r, g + o.g, b + o.b }; }
    Colour operator*(float k) const { return { r * k, g * k, b * k }; }
    Colour operator*(Colour o) const { return { r * o.r, g * o.g, b * o.b }; }
};

inline Colour grey(float v) { return { v, v, v }; }
inline Colour mix(Colour a, Colour b, float t) { return a * (1.0f - t) + b * t; }

constexpr float pi = 3.14159265358979323846f;

inline float clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }

inline float smoothstep(float edge0, float edge1, float x)
{
    const float t = clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

/** Coverage of a shape from its signed distance in pixels (negative inside), one pixel of
    anti-aliasing. */
inline float inside(float signedDistance) { return clamp01(0.5f - signedDistance); }

inline float fract(float x) { return x - std::floor(x); }

/** Integer hash to [0, 1); the same inputs give the same value on every run. */
inline float hash01(int x, int y, std::uint32_t seed)
{
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8da6b343u ^ static_cast<std::uint32_t>(y) * 0xd8163841u
                    ^ seed * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

inline int wrap(int i, int period) { return ((i % period) + period) % period; }

/** Smooth value noise on a lattice that repeats every `period` cells, so textures built from it
    tile seamlessly when the period divides the picture. */
inline float valueNoise(float x, float y, int period, std::uint32_t seed)
{
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(ix), fy = y - static_cast<float>(iy);
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const int x0 = wrap(ix, period), x1 = wrap(ix + 1, period);
    const int y0 = wrap(iy, period), y1 = wrap(iy + 1, period);
    const float a = hash01(x0, y0, seed), b = hash01(x1, y0, seed);
    const float c = hash01(x0, y1, seed), d = hash01(x1, y1, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

/** Fractal sum of value noise; u, v in [0, 1) across the picture, `cells` lattice cells across
    at the coarsest octave. Result roughly in [0, 1]. */
inline float fbm(float u, float v, int cells, int octaves, std::uint32_t seed)
{
    float sum = 0, amplitude = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o)
    {
        const int period = cells << o;
        sum += amplitude * valueNoise(u * static_cast<float>(period), v * static_cast<float>(period), period,
                                      seed + static_cast<std::uint32_t>(o) * 101u);
        norm += amplitude;
        amplitude *= 0.5f;
    }
    return sum / norm;
}

/** Renders a square picture from a function of the pixel centre (x, y in pixels). */
template <typename PixelFunction>
RgbImage renderPicture(int size, PixelFunction&& shade)
{
    RgbImage image;
    image.width = image.height = size;
    image.pixels.resize(static_cast<std::size_t>(size * size * 3));
    auto* out = image.pixels.data();
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const Colour c = shade(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            *out++ = static_cast<std::uint8_t>(std::lround(clamp01(c.r) * 255.0f));
            *out++ = static_cast<std::uint8_t>(std::lround(clamp01(c.g) * 255.0f));
            *out++ = static_cast<std::uint8_t>(std::lround(clamp01(c.b) * 255.0f));
        }
    return image;
}
} // namespace varngen
