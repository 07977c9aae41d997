#include "CabinetImpulse.h"

#include "Biquad.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <stdexcept>

namespace varngen
{
namespace
{
using Shape = Biquad::Shape;
constexpr double pi = 3.14159265358979323846;
constexpr double speedOfSound = 343.0; // m/s

struct Band
{
    Shape shape;
    double frequency;
    double q;
    double gainDb;
};

/** The driver: its free-air resonance as the enclosure tunes it, and the cone. Above the
    break-up frequency the cone stops moving as one piston: bending waves run out from the voice
    coil, so rings further out radiate later and with their own phase. Where those arrivals meet
    out of phase the response has its notches, and the cone's modes stand up as peaks between
    them; above the top frequency the cone's mass and the dust cap leave a steep fall. */
struct Speaker
{
    double resonanceHz;
    double resonanceQ;
    double breakupHz;
    std::vector<double> ringDelaysMs;   // bending-wave travel to a ring midway out and to the edge
    std::vector<double> ringGains;      // their share of the radiation, sign for its phase
    std::vector<Band> modes;            // cone and surround modes
    double topHz;
};

/** Closed: a sealed box only stiffens the resonance. Open: the rear wave comes round the baffle
    late and inverted, cancels the lows and combs the mids. */
struct Enclosure
{
    bool openBack;
    double rearDelayMs;
    double rearGain;
    Band body;                          // panel and air-volume resonance
};

enum class MicType { dynamic, condenser, ribbon };

/** Where a microphone stands: its distance from the grille, how far off the dust cap towards the
    cone edge (0 centre, 1 edge), and its angle off the cone's axis. */
struct Microphone
{
    MicType type;
    double distanceCm;
    double position;
    double offAxisDegrees;
};

/** A short room: the floor's reflection and a low, quickly dying diffuse tail. */
struct Room
{
    double floorDelayMs;
    double floorGain;
    double tailLevel;
    double tailDecayMs;
};

struct Family
{
    std::string prefix;
    Speaker speaker;
    Enclosure enclosure;
    Microphone micA, micB;
    Room room;
    std::vector<Band> eq1;              // the family's "EQ1" post-EQ
    double phaseyDepth;                 // how strongly "Phasey" reflections comb this family
};

const std::vector<Family>& families()
{
    static const std::vector<Family> table {
        { "BigStadium",
          { 110, 0.8, 1400, { 0.33, 0.72 }, { 0.35, -0.8 },
            { { Shape::peak, 2500, 3.0, 5.0 }, { Shape::peak, 4100, 4.0, 4.0 } }, 4800 },
          { false, 0, 0, { Shape::peak, 120, 1.4, 3.0 } },
          { MicType::dynamic, 2.5, 0.3, 0 }, { MicType::ribbon, 12, 0.6, 15 },
          { 2.9, 0.16, 0.010, 3.0 },
          { { Shape::peak, 2300, 1.2, 5.0 } }, 1.0 },
        { "Modern",
          { 135, 0.7, 1600, { 0.3, 0.68 }, { 0.35, -0.8 },
            { { Shape::peak, 2900, 3.0, 5.5 }, { Shape::peak, 4600, 4.5, 3.0 }, { Shape::peak, 650, 0.9, -4.5 } },
            5000 },
          { false, 0, 0, { Shape::peak, 140, 1.6, 2.0 } },
          { MicType::dynamic, 1.5, 0.2, 0 }, { MicType::condenser, 20, 0.5, 10 },
          { 3.3, 0.14, 0.008, 3.0 },
          { { Shape::peak, 600, 0.9, -4.0 }, { Shape::peak, 3000, 1.0, 1.5 } }, 0.9 },
        { "VintageBright",
          { 115, 0.75, 1700, { 0.29, 0.65 }, { 0.35, -0.8 },
            { { Shape::peak, 3600, 1.5, 10.0 }, { Shape::peak, 5000, 4.0, 3.0 } }, 5200 },
          { false, 0, 0, { Shape::peak, 200, 1.0, 0.0 } },
          { MicType::dynamic, 2.5, 0.1, 0 }, { MicType::ribbon, 15, 0.5, 20 },
          { 2.6, 0.15, 0.010, 3.0 },
          { { Shape::peak, 6500, 1.0, -5.0 } }, 1.0 },
        { "VintageMuffled",
          { 100, 0.8, 1300, { 0.36, 0.8 }, { 0.35, -0.8 },
            { { Shape::peak, 700, 1.0, 2.5 }, { Shape::peak, 1900, 2.5, 3.0 }, { Shape::highShelf, 3000, 0.7, -6.0 } },
            3800 },
          { false, 0, 0, { Shape::peak, 250, 0.9, 2.0 } },
          { MicType::dynamic, 3.0, 0.6, 10 }, { MicType::ribbon, 10, 0.8, 25 },
          { 3.1, 0.15, 0.010, 3.0 },
          { { Shape::lowPass, 2600, 0.7, 0 }, { Shape::highShelf, 2000, 0.7, -4.0 } }, 0.9 },
        { "OpenBack",
          { 100, 0.6, 1500, { 0.32, 0.72 }, { 0.35, -0.8 },
            { { Shape::peak, 3300, 2.5, 4.0 }, { Shape::peak, 1500, 1.5, 1.5 } }, 5200 },
          { true, 1.05, 0.9, { Shape::peak, 180, 1.2, 1.0 } },
          { MicType::dynamic, 2.5, 0.3, 0 }, { MicType::condenser, 25, 0.5, 15 },
          { 2.7, 0.18, 0.012, 3.0 },
          { { Shape::peak, 300, 1.0, -2.0 }, { Shape::peak, 4000, 1.2, 2.0 } }, 1.0 },
        { "Wooly",
          { 115, 0.7, 1200, { 0.38, 0.84 }, { 0.35, -0.8 },
            { { Shape::peak, 380, 1.2, 4.0 }, { Shape::peak, 2200, 2.5, 2.5 }, { Shape::highShelf, 2500, 0.7, -4.0 } },
            4000 },
          { false, 0, 0, { Shape::peak, 140, 1.4, 2.5 } },
          { MicType::ribbon, 5, 0.4, 0 }, { MicType::dynamic, 3, 0.7, 20 },
          { 3.4, 0.15, 0.010, 3.0 },
          { { Shape::highPass, 110, 0.7, 0 }, { Shape::peak, 400, 2.0, 2.5 } }, 0.9 },
        { "Boxy",
          { 125, 0.9, 1500, { 0.29, 0.64 }, { 0.35, -0.8 },
            { { Shape::peak, 500, 1.5, 8.0 }, { Shape::peak, 1200, 1.0, 2.0 }, { Shape::peak, 3000, 3.0, 3.0 } },
            4800 },
          { false, 0, 0, { Shape::peak, 230, 1.5, -2.0 } },
          { MicType::dynamic, 2.0, 0.3, 0 }, { MicType::dynamic, 8, 0.6, 30 },
          { 2.2, 0.2, 0.012, 3.0 },
          { { Shape::lowShelf, 120, 0.7, -3.0 }, { Shape::highShelf, 4000, 0.7, -3.0 } }, 0.9 },
        // A studio monitor: a coaxial full-range driver measured on axis; stiff, light cone with
        // no break-up in the guitar's range.
        { "Genius",
          { 45, 0.7, 0, {}, {}, { { Shape::peak, 120, 1.0, 0.8 }, { Shape::peak, 3000, 1.0, 0.5 } }, 8500 },
          { false, 0, 0, { Shape::lowShelf, 200, 0.7, 1.0 } },
          { MicType::condenser, 30, 0.0, 0 }, { MicType::condenser, 30, 0.0, 8 },
          { 0, 0, 0, 3.0 },
          { { Shape::highShelf, 10000, 0.7, 1.0 } }, 0.5 },
    };
    return table;
}

/** Touches that single cabinets add on top of their family recipe. */
struct Extras
{
    std::vector<Band> bands;
    bool alignMicrophones = false;
};

Extras extrasFor(const std::string& fileName)
{
    static const std::map<std::string, Extras> table {
        { "BigStadium-Base-Skew120.wav", { {}, true } },
        { "BigStadium-Phasey3-Skew120.wav", { { { Shape::peak, 130, 1.0, 2.5 } }, false } },
        { "VintageBright-Phasey3-Skew120.wav", { { { Shape::peak, 2500, 1.0, -4.0 } }, false } },
        { "VintageMuffled-Phasey1.wav", { { { Shape::peak, 250, 2.0, 5.0 } }, false } },
        { "VintageMuffled-Phasey3-Skew120.wav",
          { { { Shape::peak, 150, 1.0, 2.5 }, { Shape::lowPass, 3000, 0.7, 0 } }, false } },
        { "Boxy-Phasey1-Skew80.wav", { { { Shape::peak, 2800, 1.0, 2.0 } }, false } },
    };
    const auto it = table.find(fileName);
    return it != table.end() ? it->second : Extras {};
}

/** Reads the number that follows a marker such as "Skew" in the file name, or fallback. */
int numberAfter(const std::string& name, const std::string& marker, int fallback)
{
    const auto at = name.find(marker);
    if (at == std::string::npos)
        return fallback;
    int value = 0;
    for (auto i = at + marker.size(); i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i)
        value = value * 10 + (name[i] - '0');
    return value;
}

double msToSamples(double ms)
{
    return ms * 0.001 * impulseSampleRate;
}

void run(std::vector<double>& x, Shape shape, double frequency, double q, double gainDb = 0.0)
{
    // A roll-off pushed past the top of the band would turn unstable: keep it below.
    Biquad::make(shape, impulseSampleRate, std::min(frequency, 0.45 * impulseSampleRate), q, gainDb).run(x);
}

/** Bands that belong to the cone's geometry move with the skew; the enclosure's low end stays. */
void applyBands(std::vector<double>& x, const std::vector<Band>& bands, double skew)
{
    for (const auto& band : bands)
        run(x, band.shape, band.frequency >= 300.0 ? band.frequency * skew : band.frequency, band.q, band.gainDb);
}

/** One-pole low-pass (or its complementary high-pass), from rest. */
std::vector<double> onePole(const std::vector<double>& x, double cutoffHz, bool highPass)
{
    const double pole = std::exp(-2.0 * pi * cutoffHz / impulseSampleRate);
    std::vector<double> y(x.size());
    double state = 0.0;
    for (size_t n = 0; n < x.size(); ++n)
    {
        state = (1.0 - pole) * x[n] + pole * state;
        y[n] = highPass ? x[n] - state : state;
    }
    return y;
}

/** Adds gain times source delayed by a fractional number of samples (linear interpolation). */
void addDelayed(std::vector<double>& x, const std::vector<double>& source, double delaySamples, double gain)
{
    const auto whole = static_cast<size_t>(std::floor(delaySamples));
    const double frac = delaySamples - static_cast<double>(whole);
    for (size_t n = whole; n < x.size(); ++n)
    {
        const double a = source[n - whole];
        const double b = n > whole ? source[n - whole - 1] : 0.0;
        x[n] += gain * ((1.0 - frac) * a + frac * b);
    }
}

std::vector<double> delayed(const std::vector<double>& x, double delaySamples)
{
    std::vector<double> y(x.size(), 0.0);
    addDelayed(y, x, delaySamples, 1.0);
    return y;
}

/** xorshift32: the same sequence on every platform and standard library. */
struct Noise
{
    std::uint32_t state;
    double next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    }
};

std::uint32_t seedFrom(const std::string& text)
{
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : text)
        hash = (hash ^ c) * 16777619u;
    return hash == 0 ? 1u : hash;
}

struct Recipe
{
    const Family& family;
    Extras extras;
    bool withEq1;
    int phasey;
    double skew;
    std::string fileName;
};

/** The cone as one microphone hears it: the piston part, plus the rings' late arrivals above
    break-up. The path from each ring to the microphone grows with the microphone's distance
    from the dust cap, so every placement combs the cone's output differently. */
std::vector<double> coneOutput(const Speaker& speaker, const Microphone& mic, double skew)
{
    std::vector<double> impulse(impulseLength, 0.0);
    impulse[0] = 1.0;
    if (speaker.breakupHz <= 0.0)
        return impulse;

    // Below break-up the whole cone moves as a piston; above it the piston's share hands over to
    // the dust cap and the rings (a complementary split: the cap alone would pass everything).
    const double breakupHz = speaker.breakupHz * skew;
    auto x = impulse;
    run(x, Shape::lowPass, breakupHz, 0.7071);
    run(x, Shape::lowPass, breakupHz, 0.7071);
    auto breakup = impulse;
    run(breakup, Shape::highPass, breakupHz, 0.7071);
    run(breakup, Shape::highPass, breakupHz, 0.7071);

    const double distance = std::max(mic.distanceCm, 1.0) * 0.01;
    auto pathDelay = [&](double radius) {
        // The microphone stands position x 13 cm off the centre (a 12-inch cone is about 13 cm
        // in radius), so its path to each radiating ring differs.
        const double lateral = std::abs(radius - 0.13 * mic.position);
        return (std::sqrt(distance * distance + lateral * lateral) - distance) / speedOfSound * impulseSampleRate;
    };
    addDelayed(x, breakup, pathDelay(0.0), 1.0);
    for (size_t r = 0; r < speaker.ringDelaysMs.size(); ++r)
    {
        const double radius = 0.13 * static_cast<double>(r + 1) / static_cast<double>(speaker.ringDelaysMs.size());
        addDelayed(x, breakup, msToSamples(speaker.ringDelaysMs[r] / skew) + pathDelay(radius), speaker.ringGains[r]);
    }
    return x;
}

void applyMicrophone(std::vector<double>& x, const Microphone& mic)
{
    switch (mic.type)
    {
        case MicType::dynamic:
            run(x, Shape::peak, 5200, 1.4, 4.0);          // presence peak
            run(x, Shape::lowPass, 14000, 0.7);
            break;
        case MicType::condenser:
            run(x, Shape::peak, 10000, 1.0, 2.0);
            break;
        case MicType::ribbon:
            run(x, Shape::highShelf, 3000, 0.7, -5.0);
            run(x, Shape::lowPass, 9000, 0.7);
            break;
    }
    // Proximity: a directional microphone close to the source lifts the lows; the lift fades
    // with distance (omnidirectional behaviour is not modelled: every factory mic is directional).
    const double proximityDb = (mic.type == MicType::ribbon ? 6.0 : 4.0) / (1.0 + mic.distanceCm / 3.0);
    run(x, Shape::lowShelf, 180, 0.7, proximityDb);
    // Off the dust cap the cone's edge darkens the top; off axis the microphone itself does.
    run(x, Shape::highShelf, 2500, 0.7, -5.0 * mic.position);
    if (mic.offAxisDegrees > 0.0)
        run(x, Shape::highShelf, 4000, 0.7, -6.0 * mic.offAxisDegrees / 45.0);
}

void applyRoom(std::vector<double>& x, const Room& room, const Microphone& mic, std::uint32_t seed)
{
    if (room.floorGain <= 0.0)
        return;
    // The closer the microphone, the louder the direct sound over the room.
    const double closeness = 1.0 / (1.0 + 10.0 / std::max(mic.distanceCm, 1.0));
    const auto dull = onePole(x, 5000, false);
    addDelayed(x, dull, msToSamples(room.floorDelayMs + mic.distanceCm * 0.01), room.floorGain * (0.5 + closeness));

    Noise noise { seed };
    std::vector<double> tail(x.size(), 0.0);
    const auto start = static_cast<size_t>(msToSamples(room.floorDelayMs + 1.0));
    for (size_t n = start; n < tail.size(); ++n)
        tail[n] = noise.next() * std::exp(-(static_cast<double>(n - start)) / msToSamples(room.tailDecayMs));
    // A small room holds no low modes this early: the tail is thin below a few hundred hertz.
    tail = onePole(tail, 3500, false);
    run(tail, Shape::highPass, 250, 0.7);
    // The tail is heard through the cabinet, so it carries the cabinet's colour.
    std::vector<double> coloured(x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n)
        for (size_t k = 0; k <= n && k < 64; ++k)
            coloured[n] += tail[n - k] * x[k];
    for (size_t n = 0; n < x.size(); ++n)
        x[n] += room.tailLevel * (1.0 + closeness) * coloured[n] * 8.0;
}

std::vector<double> renderMicrophone(const Recipe& recipe, const Microphone& mic, bool isSecondMic)
{
    const auto& family = recipe.family;
    const auto& speaker = family.speaker;
    const auto& enclosure = family.enclosure;

    auto x = coneOutput(speaker, mic, recipe.skew);

    // The driver's resonance in its enclosure: second-order high-pass.
    run(x, Shape::highPass, speaker.resonanceHz, speaker.resonanceQ);
    if (enclosure.openBack)
    {
        // Rear wave: inverted, late by the path round the baffle, dulled by the cabinet's edges.
        const auto rear = onePole(x, 1500, false);
        addDelayed(x, rear, msToSamples(enclosure.rearDelayMs), -enclosure.rearGain);
    }
    run(x, enclosure.body.shape, enclosure.body.frequency, enclosure.body.q, enclosure.body.gainDb);
    applyBands(x, speaker.modes, recipe.skew);

    // Steep fall above the cone's top. The cone's mass sets it more than its geometry, so a
    // skewed cone moves it only a quarter as far as its modes.
    const double top = speaker.topHz * (1.0 + 0.25 * (recipe.skew - 1.0));
    run(x, Shape::lowPass, top, 0.8);
    run(x, Shape::lowPass, top * 1.12, 0.6);
    if (speaker.breakupHz > 0.0)
        run(x, Shape::lowPass, top * 1.3, 0.7);

    if (recipe.withEq1)
        applyBands(x, family.eq1, recipe.skew);
    applyBands(x, recipe.extras.bands, recipe.skew);
    applyMicrophone(x, mic);

    // Phasey: nearby walls. Each microphone sees them at its own distances, so the two combs
    // interleave and the pair sounds wide; the second hears the first with opposite polarity
    // (a reflection off the back of its capsule).
    static const double phaseyGains[3][3] { { 0.5, 0, 0 }, { 0.45, 0.3, 0 }, { 0.4, 0.3, 0.2 } };
    static const double delaysA[3] { 19, 37, 53 };
    static const double delaysB[3] { 27, 45, 71 };
    if (recipe.phasey > 0)
    {
        const int row = std::min(recipe.phasey, 3) - 1;
        // The reflectors are small (a stand, the amp head, a gobo's edge): they send back only
        // wavelengths shorter than themselves, dulled.
        auto dull = onePole(x, 6000, false);
        run(dull, Shape::highPass, 900, 0.7);
        for (int r = 0; r <= row; ++r)
        {
            const double gain = phaseyGains[row][r] * family.phaseyDepth;
            addDelayed(x, dull, isSecondMic ? delaysB[r] : delaysA[r], isSecondMic && (r % 2 == 0) ? -gain : gain);
        }
    }

    applyRoom(x, family.room, mic, seedFrom(recipe.fileName + (isSecondMic ? "B" : "A")));

    // The sound reaches a farther microphone later.
    if (! recipe.extras.alignMicrophones)
        x = delayed(x, mic.distanceCm * 0.01 / speedOfSound * impulseSampleRate);

    // Whatever still rings at the end fades out rather than stopping with a click.
    const int fadeLength = 192;
    for (int i = 0; i < fadeLength; ++i)
    {
        const double t = static_cast<double>(i + 1) / fadeLength;
        x[static_cast<size_t>(impulseLength - fadeLength + i)] *= 0.5 * (1.0 + std::cos(pi * t));
    }
    return x;
}
} // namespace

StereoImpulse designCabinetImpulse(const std::string& fileName)
{
    const Family* family = nullptr;
    for (const auto& candidate : families())
        if (fileName.compare(0, candidate.prefix.size() + 1, candidate.prefix + "-") == 0)
            family = &candidate;
    if (family == nullptr)
        throw std::runtime_error("no cabinet family for " + fileName);

    const Recipe recipe { *family, extrasFor(fileName), fileName.find("EQ1") != std::string::npos,
                          numberAfter(fileName, "Phasey", 0), numberAfter(fileName, "Skew", 100) / 100.0, fileName };

    StereoImpulse ir;
    ir.left = renderMicrophone(recipe, family->micA, false);
    ir.right = renderMicrophone(recipe, family->micB, true);

    double peak = 0;
    for (double s : ir.left)
        peak = std::max(peak, std::abs(s));
    for (double s : ir.right)
        peak = std::max(peak, std::abs(s));
    for (auto* channel : { &ir.left, &ir.right })
        for (auto& s : *channel)
            s /= peak;
    return ir;
}
} // namespace varngen
