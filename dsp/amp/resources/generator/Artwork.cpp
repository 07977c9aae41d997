/*
 * Paints the amplifier's artwork procedurally: a file name selects a picture, and each picture is
 * a function from a pixel position to a colour that renderPicture evaluates over a square of
 * artworkSize. Material helpers (brushed steel, pebbled vinyl, cloth, perforated sheet) supply
 * surfaces, and signed distances turned into coverage by inside() cut the shapes. Layers are mixed
 * from back to front, so the order of the mix calls decides what hides what. No mutable state is
 * kept here; noise takes fixed seeds, and the cabinets differ only in the CabinetLook they pass to
 * one shared painter.
 */
#include "Artwork.h"

#include "Canvas.h"

#include <stdexcept>

namespace varngen
{
namespace
{
// Radii and box edges below are absolute pixels and do not scale with this value. The cabinet
// boxes are symmetric about x = 512, so they sit in the middle only while artworkSize is 1024.
constexpr float size = static_cast<float>(artworkSize);
constexpr float centre = size * 0.5f;

/** Fine film grain so flat areas do not band. */
float grain(float x, float y, std::uint32_t seed, float amount)
{
    // Truncating to whole pixels gives positions within one pixel the same grain. Subtracting a
    // half lets the grain darken as well as lighten, so it does not lift the average tone.
    return (hash01(static_cast<int>(x), static_cast<int>(y), seed) - 0.5f) * amount;
}

/** Horizontally brushed metal, tileable. */
float brushed(float x, float y, std::uint32_t seed)
{
    const float u = x / size, v = y / size;
    // The stretch comes from unequal scales: 4 noise cells across against 512 down makes streaks
    // 128 times longer than tall, and the second layer adds shorter ones at 16 to 1. The weights
    // sum to 1, so the noise's range is kept.
    const float streaks = valueNoise(u * 4.0f, v * 512.0f, 512, seed) * 0.6f
                        + valueNoise(u * 16.0f, v * 256.0f, 256, seed + 7) * 0.4f;
    return streaks;
}

/** Pebbled vinyl covering: a height field lit from the top left. */
float pebbleLight(float x, float y, std::uint32_t seed, int cells)
{
    const float u = x / size, v = y / size, e = 1.0f / size;
    auto height = [&](float a, float b) { return fbm(a, b, cells, 4, seed); };
    const float h = height(u, v);
    // Forward differences over one pixel estimate the slope, at the price of three fbm evaluations
    // per position. The clamp keeps the factor 1 + light in tolex between 0.4 and 1.6, so relief
    // can never turn a colour negative.
    const float dx = height(u + e, v) - h, dy = height(u, v + e) - h;
    return std::clamp((-dx - dy) * 22.0f + (h - 0.5f) * 0.25f, -0.6f, 0.6f);
}

// Relief multiplies the base, so a dark covering shows proportionally fainter pebbles and pure
// black would show none. The grain is added instead, and stays equally strong on every base.
Colour tolex(float x, float y, Colour base, std::uint32_t seed)
{
    const float light = pebbleLight(x, y, seed, 64);
    return base * (1.0f + light) + grey(grain(x, y, seed + 3, 0.03f));
}

/** Woven grille cloth: over-under threads with a diagonal stripe of a second yarn. */
Colour cloth(float x, float y, Colour yarn, Colour stripeYarn, float pitch, std::uint32_t seed)
{
    const float tx = x / pitch, ty = y / pitch;
    const int cx = static_cast<int>(std::floor(tx)), cy = static_cast<int>(std::floor(ty));
    // Cells alternate like a chessboard: cell (3, 4) sums to 7, odd, so the horizontal thread is
    // on top there. The choice also swaps which axis counts as across the thread and which as
    // along it.
    const bool warpOnTop = ((cx + cy) & 1) == 0;
    const float across = warpOnTop ? fract(tx) : fract(ty);
    const float along = warpOnTop ? fract(ty) : fract(tx);
    const float roundness = std::sin(across * pi);
    const float fibre = 0.85f + 0.15f * valueNoise(along * 6.0f + static_cast<float>(cx * 13), across * 2.0f, 1 << 20, seed);
    // The stripe repeats every 8 threads along x + y: at pitch 8 that is 64 units, of which the
    // first 19.2 are striped. Only cells with the vertical thread on top take the second yarn,
    // which breaks the stripe up as weaving would.
    const bool stripe = fract((x + y) / (pitch * 8.0f)) < 0.3f;
    const Colour thread = stripe && warpOnTop ? stripeYarn : yarn;
    const float gap = smoothstep(0.0f, 0.12f, across) * smoothstep(1.0f, 0.88f, across);
    // Roundness falls to zero at a thread's edges; the added 0.1 keeps a tenth of the yarn's
    // colour in the gaps instead of black.
    return thread * (roundness * fibre * gap * 0.9f + 0.1f) + grey(grain(x, y, seed + 1, 0.04f));
}

// Signed distance: negative inside the circle, zero on its edge, positive outside. A point 400
// from the centre of a circle of radius 380 gives 20.
float circleDistance(float x, float y, float cx, float cy, float radius)
{
    return std::hypot(x - cx, y - cy) - radius;
}

// Signed distance to a rounded box: the half extents shrink by the corner radius, which is
// subtracted again at the end. For edges 60 to 964 and corner 14, hx is 438; midway down the left
// edge qx is 14, so the result is 14 - 14 = 0. The corner must not exceed half the shorter side.
float boxDistance(float x, float y, float left, float top, float right, float bottom, float corner)
{
    const float cx = (left + right) * 0.5f, cy = (top + bottom) * 0.5f;
    const float hx = (right - left) * 0.5f - corner, hy = (bottom - top) * 0.5f - corner;
    const float qx = std::abs(x - cx) - hx, qy = std::abs(y - cy) - hy;
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - corner;
}

/** Metal lit by a soft key light: shade from the surface's angle around a centre. */
float anisotropicSheen(float x, float y, float cx, float cy)
{
    // Depends on direction only, not on distance. The first cosine makes two bright lobes half a
    // turn apart, the second a weaker set of four. The weights keep the result between 0 and 1.
    const float angle = std::atan2(y - cy, x - cx);
    return 0.5f + 0.35f * std::cos(2.0f * (angle + 0.8f)) + 0.15f * std::cos(4.0f * angle);
}

Colour steelBackground(float x, float y)
{
    // The last term lightens the top by 0.08 and fades to nothing at the bottom, as if lit from
    // above.
    const float v = 0.36f + 0.18f * brushed(x, y, 11) + 0.08f * (1.0f - y / size);
    return Colour { v, v * 1.01f, v * 1.04f } + grey(grain(x, y, 5, 0.03f));
}

// Nut, washer, sleeve and hole are painted in order of shrinking size (330, 260, 175, 120), each
// covering the middle of the one before; another order would bury the smaller parts.
RgbImage jackSocket()
{
    return renderPicture(artworkSize, [](float x, float y) {
        Colour c = steelBackground(x, y) * 0.55f;
        const float dx = x - centre, dy = y - centre, r = std::hypot(dx, dy);

        // Hex nut: distance to the nearest of three face pairs.
        float hex = -1e9f;
        for (int k = 0; k < 3; ++k)
        {
            const float a = static_cast<float>(k) * pi / 3.0f;
            // Each face normal is 60 degrees from the next, and the absolute value covers the
            // opposite face too. At dx = 330, dy = 0 the projections are 330, 165 and 165, so the
            // maximum puts that point on a flat; the corners reach about 381.
            hex = std::max(hex, std::abs(dx * std::cos(a) + dy * std::sin(a)));
        }
        const float nutCoverage = inside(hex - 330.0f);
        const float shadow = inside(hex - 350.0f) * 0.5f;
        // The shadow is 20 pixels wider than the nut and is weighted by what the nut leaves
        // uncovered, so it darkens the surrounding plate without leaving a dark fringe under the
        // nut's edge.
        c = c * (1.0f - shadow * (1.0f - nutCoverage));
        // The swapped x and y turn the brushing vertical, setting the nut apart from the
        // horizontally brushed plate.
        const Colour nut = grey(0.55f * anisotropicSheen(x, y, centre, centre) + 0.25f + 0.1f * brushed(y, x, 23));
        c = mix(c, nut, nutCoverage);

        const float washer = inside(r - 260.0f);
        const float ringShade = 0.45f + 0.4f * anisotropicSheen(x, y, centre, centre) * (0.7f + 0.3f * std::sin(r * 0.35f));
        c = mix(c, grey(ringShade), washer);

        const float sleeve = inside(r - 175.0f);
        const float threads = 0.5f + 0.5f * std::sin(r * 1.1f);
        // The sheen is centred 40 pixels up and left of the socket, so the sleeve's highlights do
        // not line up with the washer's.
        c = mix(c, grey(0.3f + 0.35f * threads * anisotropicSheen(x, y, centre - 40, centre - 40)), sleeve);

        const float hole = inside(r - 120.0f);
        const float depth = clamp01(r / 120.0f);
        Colour holeColour = grey(0.02f + 0.08f * depth * depth);
        // A thin ring at radius 70, lit around -2.2 radians, which is the upper left because y
        // grows downwards. Clamping drops the negative half of the cosine, which would otherwise
        // subtract colour.
        const float contact = inside(std::abs(r - 70.0f) - 6.0f) * clamp01(std::cos(std::atan2(dy, dx) + 2.2f));
        holeColour = holeColour + Colour { 0.25f, 0.2f, 0.1f } * contact;
        c = mix(c, holeColour, hole);
        return c + grey(grain(x, y, 9, 0.02f));
    });
}

RgbImage panelSteel()
{
    return renderPicture(artworkSize, [](float x, float y) {
        const float streak = brushed(x, y, 31);
        const float blotch = fbm(x / size, y / size, 4, 3, 37);
        // Taking a half from the blotch lets large patches go darker as well as lighter around the
        // streaks' tone.
        const float v = 0.5f + 0.22f * streak + 0.08f * (blotch - 0.5f);
        return Colour { v * 0.98f, v, v * 1.03f } + grey(grain(x, y, 41, 0.035f));
    });
}

RgbImage rackScrew()
{
    return renderPicture(artworkSize, [](float x, float y) {
        Colour c = steelBackground(x, y);
        const float dx = x - centre, dy = y - centre, r = std::hypot(dx, dy);
        const float headRadius = 380.0f;

        const float shadow = inside(circleDistance(x, y, centre + 25, centre + 30, headRadius + 20));
        // The ramp is zero up to radius 340 and full from 400, so the shadow builds up around the
        // head, which is painted later and hides the part beneath it.
        c = c * (1.0f - 0.55f * shadow * smoothstep(0.0f, 60.0f, r - headRadius + 40));

        // Domed head: light from the upper left on a spherical cap.
        const float nz = std::sqrt(std::max(0.0f, 1.0f - (r / (headRadius * 1.6f)) * (r / (headRadius * 1.6f))));
        // The cap belongs to a sphere of radius 608, so at the head's rim the normal still points
        // outwards by about 0.78, giving a shallow dome. The light vector (-0.5, -0.6, 0.62) is
        // close to unit length, so lambert needs no further scaling.
        const float lambert = clamp01((-dx * 0.5f - dy * 0.6f) / (headRadius * 1.6f) + nz * 0.62f);
        const float spec = std::pow(clamp01(lambert), 24.0f);
        Colour head = grey(0.25f + 0.5f * lambert + 0.1f * brushed(x * 0.5f, y * 0.5f, 43)) + grey(spec * 0.4f);

        // Cross recess, turned a little.
        const float a = 0.35f, ca = std::cos(a), sa = std::sin(a);
        const float ux = dx * ca + dy * sa, uy = -dx * sa + dy * ca;
        // Each max is a bar 420 long and 76 wide, and the min joins the two into a cross, negative
        // inside.
        const float arm = std::min(std::max(std::abs(ux) - 210.0f, std::abs(uy) - 38.0f),
                                   std::max(std::abs(uy) - 210.0f, std::abs(ux) - 38.0f));
        const float recess = inside(arm);
        const float wall = clamp01((ux + uy) / 300.0f + 0.5f);
        head = mix(head, grey(0.05f + 0.18f * wall), recess);
        // Darkens a narrow line along the cross's outline; the last factor holds it off the recess
        // itself.
        head = head * (1.0f - 0.35f * inside(std::abs(arm) - 4.0f) * (1.0f - recess));

        c = mix(c, head, inside(r - headRadius));
        c = c * (1.0f - 0.3f * inside(std::abs(r - headRadius) - 3.0f));
        return c + grey(grain(x, y, 47, 0.02f));
    });
}

RgbImage frontPanelTolex()
{
    return renderPicture(artworkSize, [](float x, float y) { return tolex(x, y, grey(0.085f), 53); });
}

RgbImage knobVintage()
{
    return renderPicture(artworkSize, [](float x, float y) {
        const float dx = x - centre, dy = y - centre, r = std::hypot(dx, dy);
        const float angle = std::atan2(dy, dx);
        Colour c = grey(0.06f + 0.03f * fbm(x / size, y / size, 4, 3, 59));

        const float shadow = inside(circleDistance(x, y, centre + 18, centre + 28, 420.0f));
        c = c * (1.0f - 0.7f * shadow * smoothstep(-60.0f, 10.0f, circleDistance(x, y, centre + 18, centre + 28, 420.0f)));

        // Knurled bakelite skirt.
        const float ridges = 0.5f + 0.5f * std::cos(angle * 72.0f);
        // Peaks at -2.3 radians, the upper left. It also scales the ridges, so the knurling fades
        // on the far side. The 72 ridges are a whole number per turn, so they meet without a seam
        // where the angle wraps.
        const float skirtLight = 0.5f + 0.5f * std::cos(angle + 2.3f);
        Colour skirt = grey(0.05f + 0.1f * ridges * skirtLight + 0.06f * skirtLight);
        c = mix(c, skirt, inside(r - 400.0f));

        // Bevel between skirt and cap.
        const float bevel = inside(std::abs(r - 285.0f) - 14.0f);
        c = mix(c, grey(0.1f + 0.25f * skirtLight), bevel);

        // Spun aluminium cap: concentric rings and a sweeping reflection.
        const float rings = 0.5f + 0.5f * std::sin(r * 0.9f + 3.0f * valueNoise(angle * 8.0f, r * 0.05f, 1 << 20, 61));
        const float sweep = 0.55f + 0.3f * std::cos(2.0f * (angle + 0.7f));
        Colour cap = grey(0.45f + 0.25f * sweep + 0.06f * rings);
        c = mix(c, cap, inside(r - 270.0f));

        // Pointer line at twelve o'clock, across skirt and cap.
        const float pointer = std::max(std::abs(dx) - 9.0f, std::max(dy + 10.0f - 0.0f, -(dy + 395.0f)));
        // The bar spans dy from -395 to -10, but the radius test cuts away the part within 120 of
        // the centre. What shows runs from 120 to 395 and ends just short of the skirt's edge at
        // 400.
        c = mix(c, Colour { 0.95f, 0.93f, 0.85f }, inside(pointer) * (r > 120.0f ? 1.0f : 0.0f));
        return c + grey(grain(x, y, 67, 0.02f));
    });
}

RgbImage pilotLight()
{
    return renderPicture(artworkSize, [](float x, float y) {
        const float dx = x - centre, dy = y - centre, r = std::hypot(dx, dy);
        const float angle = std::atan2(dy, dx);
        Colour c = tolex(x, y, grey(0.07f), 71);

        // Warm glow on the panel around the lamp.
        const float glow = std::exp(-std::max(0.0f, r - 360.0f) / 90.0f);
        // The glow is constant out to radius 360, then drops by a factor e every 90 pixels. The
        // bezel and jewel painted afterwards cover its flat middle, leaving only the halo.
        c = c + Colour { 0.35f, 0.06f, 0.02f } * glow * 0.5f;

        // Chrome bezel with knurled edge.
        const float bezel = inside(r - 380.0f);
        // Knurling is confined to the outer rim; further in, the value 1 leaves the chrome at full
        // sheen.
        const float knurl = r > 350.0f ? 0.5f + 0.5f * std::cos(angle * 90.0f) : 1.0f;
        const Colour chrome = grey(0.3f + 0.55f * anisotropicSheen(x, y, centre, centre) * (0.6f + 0.4f * knurl));
        c = mix(c, chrome, bezel);

        // Faceted jewel, lit from inside.
        const float facet = fract(angle / (2.0f * pi) * 12.0f);
        // Twelve facets of 30 degrees. The cosine has the same value at both ends of a facet, so
        // neighbours join smoothly.
        const float facetLight = 0.85f + 0.15f * std::cos(facet * 2.0f * pi);
        const float ringFacets = 0.92f + 0.08f * std::cos(r * 0.08f);
        const float core = std::exp(-(r * r) / (2.0f * 120.0f * 120.0f));
        Colour jewel = Colour { 0.75f, 0.06f, 0.03f } * facetLight * ringFacets
                     + Colour { 0.25f, 0.35f, 0.15f } * core + Colour { 0.2f, 0.2f, 0.2f } * core * core;
        const float highlight = std::exp(-(std::pow(dx + 110.0f, 2.0f) + std::pow(dy + 120.0f, 2.0f)) / (2.0f * 35.0f * 35.0f));
        jewel = jewel + grey(0.6f * highlight);
        c = mix(c, jewel, inside(r - 300.0f));
        return c + grey(grain(x, y, 73, 0.02f));
    });
}

/** Perforated sheet: staggered round holes on a dark cavity, with bevelled edges. */
Colour perforatedMetal(float x, float y, float pitch, float holeRadius, float sheetTone)
{
    const float row = std::floor(y / (pitch * 0.866f));
    // Rows lie 0.866 of a pitch apart, and odd rows shift by half a pitch, so the nearest holes
    // form equilateral triangles.
    const float offset = (static_cast<int>(row) & 1) != 0 ? pitch * 0.5f : 0.0f;
    const float cx = (std::floor((x - offset) / pitch) + 0.5f) * pitch + offset;
    const float cy = (row + 0.5f) * pitch * 0.866f;
    // Just the hole of the position's own cell is measured, so a radius above about 0.433 of the
    // pitch would be cut off at the row border. Pitch 32 allows about 13.9 and the mesh uses 11.
    const float d = circleDistance(x, y, cx, cy, holeRadius);
    const Colour sheet = grey(sheetTone * (0.8f + 0.4f * brushed(x, y, 79)));
    const float rim = inside(std::abs(d) - 2.0f) * clamp01(((y - cy) - (x - cx)) / holeRadius * 0.7f + 0.5f);
    const Colour cavity = grey(0.02f + 0.04f * clamp01(-d / holeRadius));
    return mix(sheet + grey(rim * 0.25f), cavity, inside(d));
}

RgbImage industrialMesh()
{
    return renderPicture(artworkSize, [](float x, float y) {
        return perforatedMetal(x, y, 32.0f, 11.0f, 0.42f) + grey(grain(x, y, 83, 0.03f));
    });
}

RgbImage premiumTolex()
{
    return renderPicture(artworkSize, [](float x, float y) { return tolex(x, y, Colour { 0.28f, 0.12f, 0.08f }, 89); });
}

RgbImage vintageCloth()
{
    return renderPicture(artworkSize, [](float x, float y) {
        return cloth(x, y, Colour { 0.45f, 0.16f, 0.13f }, Colour { 0.78f, 0.62f, 0.36f }, 8.0f, 97);
    });
}

RgbImage carbonFiber()
{
    return renderPicture(artworkSize, [](float x, float y) {
        const float tow = 32.0f;
        const int i = static_cast<int>(std::floor(x / tow)), j = static_cast<int>(std::floor(y / tow));
        // A two-over, two-under twill: in row 0, columns 0 and 1 run horizontally and 2 and 3
        // vertically. Each further row moves the pattern one tow to the left, which draws the
        // diagonal.
        const bool horizontal = wrap(i + j, 4) < 2;
        const float across = horizontal ? fract(y / tow) : fract(x / tow);
        const float bulge = std::sin(across * pi);
        const float fibres = 0.85f + 0.15f * std::sin(across * 60.0f);
        // Horizontal tows reflect from 0.55 to 1, vertical ones from 0.25 to 0.55; this difference
        // is what makes the weave visible.
        const float sheen = horizontal ? 0.55f + 0.45f * bulge : 0.25f + 0.3f * bulge;
        const float v = 0.05f + 0.2f * sheen * fibres * bulge;
        const float gloss = 0.06f * (1.0f - y / size);
        return Colour { v, v * 1.02f, v * 1.08f } + grey(gloss + grain(x, y, 101, 0.025f));
    });
}

/** The cabinet pictures share one layout: a covered box on a dark backdrop, a grille panel
    framed by piping, speakers showing faintly through the grille, metal corners. */
struct CabinetLook
{
    // Pixel edges, with top smaller than bottom. drawNamed fills this struct by position, so
    // reordering fields would silently reassign its numbers.
    float left, top, right, bottom;   // the box
    float border;                     // covering visible around the grille
    Colour covering;
    // When true, the cloth colours and pitch below go unused, though the positional initialisers
    // still have to supply them.
    bool meshGrille;
    Colour clothYarn, clothStripe;
    float clothPitch;
    Colour piping;
    // Both must be at least 1, since the grille's size is divided by them.
    int speakerColumns, speakerRows;
    float speakerRadius;
    std::uint32_t seed;
};

Colour drawCabinet(const CabinetLook& look, float x, float y)
{
    Colour c = grey(0.05f + 0.05f * (y / size)) + grey(grain(x, y, look.seed, 0.02f));
    // A soft band centred 10 pixels below the box, reaching a twentieth of the box's width past
    // each side. Thirty pixels from its centre line it has fallen to about 0.37.
    const float floorShadow = std::exp(-std::pow((y - look.bottom - 10.0f) / 30.0f, 2.0f))
                            * inside(std::abs(x - (look.left + look.right) * 0.5f) - (look.right - look.left) * 0.55f);
    c = c * (1.0f - 0.6f * floorShadow);

    const float box = boxDistance(x, y, look.left, look.top, look.right, look.bottom, 14.0f);
    // Skips the costly materials outside the box. The 2 pixel margin leaves room for the final mix
    // to soften the edge.
    if (box > 2.0f)
        return c;

    Colour face = tolex(x, y, look.covering, look.seed + 1);
    const float edgeLight = clamp01(1.0f - std::abs(box) / 10.0f);
    face = face + grey(0.12f * edgeLight);

    const float gl = look.left + look.border, gt = look.top + look.border;
    // The lower border is 1.4 times as deep, to make room for the logo plate. With bottom 964 and
    // border 70, the grille ends at 866 and the plate spans 890.5 to 932.5.
    const float gr = look.right - look.border, gb = look.bottom - look.border * 1.4f;
    const float grille = boxDistance(x, y, gl, gt, gr, gb, 6.0f);

    Colour panel = look.meshGrille ? perforatedMetal(x, y, 14.0f, 4.5f, 0.3f)
                                   : cloth(x, y, look.clothYarn, look.clothStripe, look.clothPitch, look.seed + 2);
    // Speakers behind the grille: a darker cone with a lighter surround ring.
    const float cellW = (gr - gl) / static_cast<float>(look.speakerColumns);
    const float cellH = (gb - gt) / static_cast<float>(look.speakerRows);
    // Snaps to the centre of the grid cell holding this position, so one distance serves any
    // number of speakers. A cone wider than its cell is cut at the cell border.
    const float sx = gl + (std::floor((x - gl) / cellW) + 0.5f) * cellW;
    const float sy = gt + (std::floor((y - gt) / cellH) + 0.5f) * cellH;
    const float cone = circleDistance(x, y, sx, sy, look.speakerRadius);
    const float behind = inside(cone) * (0.55f + 0.25f * clamp01(-cone / look.speakerRadius));
    const float surround = inside(std::abs(cone + look.speakerRadius * 0.08f) - look.speakerRadius * 0.05f);
    const float dustCap = inside(circleDistance(x, y, sx, sy, look.speakerRadius * 0.22f));
    // One factor combines the dark cone, a lighter ring between about 0.87 and 0.97 of the radius,
    // and the cap, so the weave stays visible through them.
    panel = panel * (1.0f - 0.45f * behind + 0.35f * surround + 0.15f * dustCap);
    face = mix(face, panel, inside(grille));

    // Piping around the grille.
    face = mix(face, look.piping * (0.8f + 0.2f * std::sin((x + y) * 0.7f)), inside(std::abs(grille + 2.0f) - 4.0f));

    // Blank logo plate on the lower border.
    const float plate = boxDistance(x, y, centre - 90.0f, gb + look.border * 0.35f, centre + 90.0f,
                                    gb + look.border * 0.95f, 8.0f);
    face = mix(face, grey(0.55f + 0.25f * anisotropicSheen(x, y, centre, gb)), inside(plate));

    // Steel corner protectors.
    const float cornerSize = 70.0f;
    for (float cxCorner : { look.left, look.right })
        for (float cyCorner : { look.top, look.bottom })
        {
            // A square reaching 70 pixels each way from the box corner. The part outside the box
            // is discarded by the final mix.
            const float d = std::max(std::abs(x - cxCorner), std::abs(y - cyCorner)) - cornerSize;
            const float dome = clamp01(1.0f - std::hypot(x - cxCorner, y - cyCorner) / (cornerSize * 1.4f));
            face = mix(face, grey(0.35f + 0.45f * dome + 0.1f * brushed(x, y, 103)), inside(d));
        }

    return mix(c, face, inside(box));
}

RgbImage cabinet(const CabinetLook& look)
{
    // The lambda holds a reference to look, a temporary made in drawNamed's return statement, so
    // it must not be kept for use after that statement ends.
    return renderPicture(artworkSize, [&look](float x, float y) { return drawCabinet(look, x, y); });
}

RgbImage drawNamed(const std::string& fileName)
{
    // Kept above zero because tolex multiplies its relief by the base colour.
    const Colour black = grey(0.07f);
    if (fileName == "jack_socket.png") return jackSocket();
    if (fileName == "panel_steel.png") return panelSteel();
    if (fileName == "rack_screw.png") return rackScrew();
    if (fileName == "front_panel_tolex.png") return frontPanelTolex();
    if (fileName == "knob_vintage.png") return knobVintage();
    if (fileName == "pilot_light.png") return pilotLight();
    if (fileName == "industrial_mesh.png") return industrialMesh();
    if (fileName == "premium_tolex.png") return premiumTolex();
    if (fileName == "vintage_cloth.png") return vintageCloth();
    if (fileName == "carbon_fiber.png") return carbonFiber();
    if (fileName == "cab_stadium.png")
        return cabinet({ 60, 60, 964, 964, 70, black, false, grey(0.26f), Colour { 0.6f, 0.6f, 0.62f }, 6.0f,
                         grey(0.85f), 2, 2, 190, 107 });
    if (fileName == "cab_vintage_bright.png")
        return cabinet({ 40, 200, 984, 824, 60, Colour { 0.78f, 0.7f, 0.55f }, false, Colour { 0.74f, 0.68f, 0.55f },
                         Colour { 0.85f, 0.82f, 0.75f }, 7.0f, Colour { 0.85f, 0.72f, 0.4f }, 2, 1, 200, 109 });
    if (fileName == "cab_vintage_muffled.png")
        return cabinet({ 40, 200, 984, 824, 60, Colour { 0.3f, 0.17f, 0.1f }, false, Colour { 0.38f, 0.1f, 0.09f },
                         Colour { 0.5f, 0.35f, 0.2f }, 8.0f, Colour { 0.8f, 0.68f, 0.45f }, 2, 1, 200, 113 });
    if (fileName == "cab_open_back.png")
        return cabinet({ 150, 110, 874, 914, 65, Colour { 0.62f, 0.5f, 0.32f }, false, Colour { 0.58f, 0.44f, 0.3f },
                         Colour { 0.72f, 0.6f, 0.42f }, 9.0f, Colour { 0.3f, 0.2f, 0.12f }, 1, 1, 250, 127 });
    if (fileName == "cab_doom.png")
        return cabinet({ 190, 20, 834, 1004, 50, black, true, grey(0.1f), grey(0.1f), 6.0f, grey(0.25f), 2, 4, 105, 131 });
    if (fileName == "cab_boxy.png")
        return cabinet({ 230, 230, 794, 794, 55, Colour { 0.2f, 0.23f, 0.27f }, false, grey(0.32f),
                         grey(0.55f), 5.0f, grey(0.8f), 1, 1, 170, 137 });
    throw std::runtime_error("no artwork for " + fileName);
}
} // namespace

// Names must match exactly, extension included; an unknown one leaves as std::runtime_error
// carrying the name.
RgbImage drawArtwork(const std::string& fileName)
{
    return drawNamed(fileName);
}
} // namespace varngen
