#include "CabinetImpulse.h"

#include "Biquad.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace varngen
{
namespace
{
using Shape = Biquad::Shape;

struct Band
{
    Shape shape;
    double frequency;
    double q;
    double gainDb;
};

struct Microphone
{
    std::vector<Band> bands;
    int delaySamples;
};

struct Family
{
    std::string prefix;
    std::vector<Band> body;       // speaker and enclosure
    std::vector<Band> eq1;        // the family's "EQ1" post-EQ
    Microphone micA, micB;
    double backWallGain;          // closed cabinets send some energy back through the cone
    double phaseyDepth;           // how strongly "Phasey" reflections comb this family
};

/** Close dynamic on the cone edge, and a ribbon a little further off-axis: darker, with more
    proximity bass and a later arrival. */
const Microphone dynamicClose { { { Shape::peak, 5200, 1.4, 3.0 } }, 0 };
const Microphone ribbonOffAxis { { { Shape::lowShelf, 160, 0.7, 2.5 },
                                   { Shape::highShelf, 3200, 0.7, -6.0 },
                                   { Shape::lowPass, 9000, 0.7, 0 } }, 9 };

const std::vector<Family>& families()
{
    static const std::vector<Family> table {
        { "BigStadium",
          { { Shape::highPass, 62, 1.15, 0 }, { Shape::peak, 95, 1.2, 4.0 },
            { Shape::peak, 420, 1.0, -2.5 }, { Shape::peak, 2600, 1.6, 4.5 },
            { Shape::peak, 7400, 4.0, -7.0 }, { Shape::lowPass, 5600, 0.8, 0 },
            { Shape::lowPass, 6200, 0.7, 0 } },
          { { Shape::peak, 2300, 1.2, 5.0 } },
          dynamicClose, ribbonOffAxis, 0.12, 1.0 },
        { "Modern",
          { { Shape::highPass, 85, 1.3, 0 }, { Shape::peak, 120, 1.6, 3.0 },
            { Shape::peak, 650, 0.9, -4.0 }, { Shape::peak, 3200, 2.0, 6.0 },
            { Shape::peak, 8200, 3.5, -6.0 }, { Shape::lowPass, 6000, 0.9, 0 },
            { Shape::lowPass, 6800, 0.7, 0 } },
          { { Shape::peak, 800, 0.8, -4.0 }, { Shape::lowShelf, 110, 0.7, 1.5 } },
          dynamicClose, ribbonOffAxis, 0.10, 0.9 },
        { "VintageBright",
          { { Shape::highPass, 80, 0.9, 0 }, { Shape::peak, 200, 1.0, 1.0 },
            { Shape::peak, 800, 1.0, -1.5 }, { Shape::peak, 3900, 1.1, 8.0 },
            { Shape::lowPass, 7500, 0.75, 0 }, { Shape::lowPass, 8500, 0.7, 0 } },
          { { Shape::peak, 6500, 1.0, -5.0 } },
          dynamicClose, ribbonOffAxis, 0.08, 1.0 },
        { "VintageMuffled",
          { { Shape::highPass, 75, 0.9, 0 }, { Shape::peak, 250, 0.9, 3.0 },
            { Shape::peak, 700, 1.0, 3.5 }, { Shape::peak, 1800, 1.5, 2.0 },
            { Shape::highShelf, 4500, 0.7, -6.0 }, { Shape::lowPass, 3200, 0.7, 0 },
            { Shape::lowPass, 3600, 0.7, 0 } },
          { { Shape::lowPass, 2400, 0.7, 0 }, { Shape::highShelf, 2000, 0.7, -4.0 } },
          dynamicClose, ribbonOffAxis, 0.10, 0.9 },
        { "OpenBack",
          { { Shape::highPass, 140, 0.6, 0 }, { Shape::highPass, 110, 0.6, 0 },
            { Shape::peak, 1500, 0.9, 1.0 }, { Shape::peak, 3500, 1.2, 3.0 },
            { Shape::highShelf, 6000, 0.7, 2.0 }, { Shape::lowPass, 8500, 0.7, 0 },
            { Shape::lowPass, 9500, 0.7, 0 } },
          { { Shape::peak, 300, 1.0, -2.0 }, { Shape::peak, 4000, 1.2, 2.0 } },
          dynamicClose, ribbonOffAxis, 0.0, 1.0 },
        { "Wooly",
          { { Shape::highPass, 70, 1.0, 0 }, { Shape::peak, 110, 1.0, 5.0 },
            { Shape::peak, 350, 0.8, 4.0 }, { Shape::peak, 2500, 1.2, -2.0 },
            { Shape::lowPass, 3800, 0.7, 0 }, { Shape::lowPass, 4400, 0.7, 0 } },
          { { Shape::highPass, 110, 0.7, 0 }, { Shape::peak, 400, 2.0, 2.5 } },
          dynamicClose, ribbonOffAxis, 0.12, 0.9 },
        { "Boxy",
          { { Shape::highPass, 110, 0.8, 0 }, { Shape::peak, 500, 1.5, 9.0 },
            { Shape::peak, 1200, 1.0, 2.0 }, { Shape::lowPass, 5000, 1.0, 0 },
            { Shape::lowPass, 5600, 0.7, 0 } },
          { { Shape::lowShelf, 120, 0.7, -3.0 }, { Shape::highShelf, 4000, 0.7, -3.0 } },
          dynamicClose, ribbonOffAxis, 0.15, 0.9 },
        { "Genius",
          { { Shape::highPass, 25, 0.6, 0 }, { Shape::peak, 120, 1.0, 0.8 },
            { Shape::peak, 3000, 1.0, 0.5 }, { Shape::lowPass, 19500, 0.6, 0 } },
          { { Shape::highShelf, 10000, 0.7, 1.0 } },
          Microphone { { { Shape::peak, 8000, 1.0, 0.8 } }, 0 },
          Microphone { { { Shape::highShelf, 6000, 0.7, -1.5 } }, 3 },
          0.0, 0.5 },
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
        { "BigStadium-Phasey3-Skew120.wav", { { { Shape::lowShelf, 120, 0.7, 3.0 } }, false } },
        { "VintageBright-Phasey3-Skew120.wav", { { { Shape::peak, 2500, 1.0, -4.0 } }, false } },
        { "VintageMuffled-Phasey1.wav", { { { Shape::peak, 320, 2.0, 4.0 } }, false } },
        { "VintageMuffled-Phasey3-Skew120.wav",
          { { { Shape::lowShelf, 150, 0.7, 3.0 }, { Shape::lowPass, 3000, 0.7, 0 } }, false } },
        { "Boxy-Phasey1-Skew80.wav", { { { Shape::highShelf, 7000, 0.7, 3.0 } }, false } },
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

void applyBands(std::vector<double>& x, const std::vector<Band>& bands, double skew)
{
    for (const auto& band : bands)
    {
        // Skew moves everything the cone's geometry sets: its resonances, break-up and
        // roll-off. The enclosure's low thump and low cut stay where they are.
        const bool moves = band.frequency >= 300.0;
        // A roll-off pushed past the top of the band would turn unstable: keep it below.
        const double frequency = std::min(moves ? band.frequency * skew : band.frequency, 0.42 * impulseSampleRate);
        Biquad::make(band.shape, impulseSampleRate, frequency, band.q, band.gainDb).run(x);
    }
}

/** Adds delayed copies of the response, each dulled by a one-pole low-pass as a reflection off a
    soft surface would be. The gains sum below 1, which keeps the result minimum-phase. */
void addReflections(std::vector<double>& x, const std::vector<int>& delays, const std::vector<double>& gains)
{
    const double pole = std::exp(-2.0 * 3.14159265358979323846 * 6000.0 / impulseSampleRate);
    std::vector<double> dulled(x.size());
    double state = 0;
    for (size_t n = 0; n < x.size(); ++n)
        dulled[n] = state = (1.0 - pole) * x[n] + pole * state;

    for (size_t r = 0; r < delays.size(); ++r)
        for (size_t n = static_cast<size_t>(delays[r]); n < x.size(); ++n)
            x[n] += gains[r] * dulled[n - static_cast<size_t>(delays[r])];
}

std::vector<double> renderMicrophone(const Family& family, const Extras& extras, const Microphone& mic,
                                     bool withEq1, int phasey, double skew, bool isSecondMic)
{
    std::vector<double> x(impulseLength, 0.0);
    x[0] = 1.0;
    applyBands(x, family.body, skew);
    if (withEq1)
        applyBands(x, family.eq1, skew);
    applyBands(x, extras.bands, skew);
    applyBands(x, mic.bands, 1.0);

    std::vector<int> delays;
    std::vector<double> gains;
    if (family.backWallGain > 0)
    {
        delays.push_back(isSecondMic ? 83 : 67);
        gains.push_back(family.backWallGain);
    }
    // The two microphones see the reflections at different distances, so their combs interleave
    // and the pair sounds wide; the second mic also hears them with opposite polarity.
    static const double phaseyGains[3][3] { { 0.5, 0, 0 }, { 0.45, 0.3, 0 }, { 0.4, 0.3, 0.2 } };
    static const int delaysA[3] { 19, 37, 53 };
    static const int delaysB[3] { 27, 45, 71 };
    if (phasey > 0)
    {
        const int row = std::min(phasey, 3) - 1;
        for (int r = 0; r <= row; ++r)
        {
            const double gain = phaseyGains[row][r] * family.phaseyDepth;
            delays.push_back(isSecondMic ? delaysB[r] : delaysA[r]);
            gains.push_back(isSecondMic && (r % 2 == 0) ? -gain : gain);
        }
    }
    if (!delays.empty())
        addReflections(x, delays, gains);

    const int delay = extras.alignMicrophones ? 0 : mic.delaySamples;
    if (delay > 0)
    {
        x.insert(x.begin(), static_cast<size_t>(delay), 0.0);
        x.resize(impulseLength);
    }

    // Whatever still rings at the end fades out rather than stopping with a click.
    const int fadeLength = 192;
    for (int i = 0; i < fadeLength; ++i)
    {
        const double t = static_cast<double>(i + 1) / fadeLength;
        x[static_cast<size_t>(impulseLength - fadeLength + i)] *= 0.5 * (1.0 + std::cos(3.14159265358979323846 * t));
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

    const bool withEq1 = fileName.find("EQ1") != std::string::npos;
    const int phasey = numberAfter(fileName, "Phasey", 0);
    const double skew = numberAfter(fileName, "Skew", 100) / 100.0;
    const auto extras = extrasFor(fileName);

    StereoImpulse ir;
    ir.left = renderMicrophone(*family, extras, family->micA, withEq1, phasey, skew, false);
    ir.right = renderMicrophone(*family, extras, family->micB, withEq1, phasey, skew, true);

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
