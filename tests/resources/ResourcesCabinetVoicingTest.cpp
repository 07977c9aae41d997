// The 30 factory cabinet responses measured as a guitarist's ears and a measuring microphone
// would: a speaker's low-end roll-off and top-end fall, the dense notches of a miked cone, equal
// loudness on guitar whichever cabinet is picked, and families that sound apart. The figures are
// computed from the embedded bytes; the responses are drawn into one plot in the build tree.
#include "CabinetResponseMeasures.h"
#include "ResourcesImpulseAnalysis.h"
#include "dsp/amp/FactoryCabinetCatalogue.h"
#include "support/PluckedGuitarSignal.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace varn::cabinetmeasures;

namespace
{
struct Cabinet
{
    juce::String resourceName;
    juce::String family;          // the resource name's prefix up to "Base" or "Phasey"
    bool exempt;                  // described as bright, flat, transparent or full-range
    bool openBack;
    std::vector<double> left, right;
    std::vector<double> leftPower, rightPower;
};

std::vector<double> toUnit(const std::vector<int>& codes)
{
    std::vector<double> samples;
    for (int code : codes)
        samples.push_back(code / 8388608.0);
    return samples;
}

const std::vector<Cabinet>& cabinets()
{
    static const std::vector<Cabinet> all = [] {
        std::vector<Cabinet> list;
        for (const auto& entry : getFactoryCabinetCatalogue())
        {
            Cabinet c;
            c.resourceName = entry.resourceName;
            const auto name = entry.resourceName;
            c.family = name.substring(0, std::min(name.indexOf("Base") < 0 ? name.length() : name.indexOf("Base"),
                                                  name.indexOf("Phasey") < 0 ? name.length() : name.indexOf("Phasey")));
            const auto description = entry.description.toLowerCase();
            c.exempt = description.contains("bright") || description.contains("flat")
                       || description.contains("transparen") || description.contains("full-range");
            c.openBack = c.family == "OpenBack";
            const auto ir = varn::resourcestest::decodeNamedImpulse(name.toStdString());
            c.left = toUnit(ir.left);
            c.right = toUnit(ir.right);
            c.leftPower = powerSpectrum(c.left);
            c.rightPower = powerSpectrum(c.right);
            list.push_back(std::move(c));
        }
        return list;
    }();
    return all;
}

/** A distorted guitar as it reaches the cabinet: the plucked strings driven hard into a clipper. */
const std::vector<double>& guitarPower()
{
    static const std::vector<double> power = [] {
        auto guitar = varn::test::PluckedGuitarSignal::make(sampleRate, 4.0);
        for (auto& s : guitar)
            s = std::tanh(20.0f * s);
        return averagePowerSpectrum(guitar);
    }();
    return power;
}

/** Writes the magnitude responses (left microphone, sixth-octave smoothed, relative to 1 kHz)
    as one plot, a colour per family, with a grid every octave and every 10 dB. */
juce::File plotResponses()
{
    const int width = 1400, height = 800, left = 60, top = 20, right = 20, bottom = 40;
    juce::Image image(juce::Image::RGB, width, height, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xff15171a));
    const double lowHz = 20.0, highHz = 20000.0, topDb = 15.0, bottomDb = -60.0;
    auto x = [&](double f) {
        return static_cast<float>(left + (width - left - right) * std::log(f / lowHz) / std::log(highHz / lowHz));
    };
    auto y = [&](double db) {
        return static_cast<float>(top + (height - top - bottom) * (topDb - std::clamp(db, bottomDb, topDb)) / (topDb - bottomDb));
    };
    g.setFont(13.0f);
    for (double f = 31.25; f < highHz; f *= 2.0)
    {
        g.setColour(juce::Colour(0xff33363b));
        g.drawVerticalLine(static_cast<int>(x(f)), y(topDb), y(bottomDb));
        g.setColour(juce::Colours::lightgrey);
        g.drawText(f >= 1000.0 ? juce::String(f / 1000.0, 1) + "k" : juce::String(juce::roundToInt(f)),
                   static_cast<int>(x(f)) - 30, height - bottom + 5, 60, 16, juce::Justification::centred);
    }
    for (double db = bottomDb; db <= topDb; db += 10.0)
    {
        g.setColour(juce::Colour(0xff33363b));
        g.drawHorizontalLine(static_cast<int>(y(db)), x(lowHz), x(highHz));
        g.setColour(juce::Colours::lightgrey);
        g.drawText(juce::String(juce::roundToInt(db)) + " dB", 0, static_cast<int>(y(db)) - 8, left - 6, 16,
                   juce::Justification::centredRight);
    }

    juce::StringArray families;
    for (const auto& c : cabinets())
        families.addIfNotAlreadyThere(c.family);
    for (const auto& c : cabinets())
    {
        const int family = families.indexOf(c.family);
        const auto colour = juce::Colour::fromHSV(static_cast<float>(family) / static_cast<float>(families.size()), 0.75f, 0.95f, 0.8f);
        const double reference = smoothedDb(c.leftPower, 1000.0, 6.0);
        juce::Path path;
        path.startNewSubPath(x(lowHz), y(smoothedDb(c.leftPower, lowHz, 6.0) - reference));
        for (double f = lowHz; f <= highHz; f *= std::pow(2.0, 1.0 / 24.0))
            path.lineTo(x(f), y(smoothedDb(c.leftPower, f, 6.0) - reference));
        g.setColour(colour);
        g.strokePath(path, juce::PathStrokeType(1.3f));
        if (c.resourceName.contains("Base_wav"))
        {
            g.drawText(c.family, width - right - 150, top + 18 * family, 140, 16, juce::Justification::centredRight);
        }
    }

    const auto folder = juce::File(VARN_SNAPSHOT_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile("ResourcesCabinetVoicing_Responses.png");
    juce::FileOutputStream out(file);
    if (out.openedOk())
    {
        out.setPosition(0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream(image, out);
    }
    return file;
}
} // namespace

TEST(ResourcesCabinetVoicing, EveryCabinetHasASpeakersLowAndHighEnd)
{
    ASSERT_EQ(cabinets().size(), 30u);
    int exempt = 0;
    for (const auto& c : cabinets())
    {
        SCOPED_TRACE(c.resourceName);
        ASSERT_EQ(c.left.size(), 1024u);
        if (c.exempt)
        {
            ++exempt;
            continue;
        }
        for (const auto* power : { &c.leftPower, &c.rightPower })
        {
            // A closed box stiffens the speaker's resonance: no flub below it.
            if (! c.openBack)
            {
                EXPECT_LE(relativeToOneKilohertzDb(*power, 50.0), -8.0);
            }
            // A guitar speaker falls steeply above its break-up: no fizz.
            EXPECT_LE(relativeToOneKilohertzDb(*power, 8000.0), -12.0);
            EXPECT_LE(relativeToOneKilohertzDb(*power, 10000.0), -20.0);
        }
    }
    // Entries 27 to 30 (transparent, flat, full-range) and no others.
    EXPECT_EQ(exempt, 4);
}

TEST(ResourcesCabinetVoicing, EveryMikedSpeakerHasTheConesNotches)
{
    for (const auto& c : cabinets())
        if (! c.exempt)
        {
            EXPECT_GE(countNotches(c.leftPower, 1500.0, 6000.0), 3) << c.resourceName << " left";
            EXPECT_GE(countNotches(c.rightPower, 1500.0, 6000.0), 3) << c.resourceName << " right";
        }
}

TEST(ResourcesCabinetVoicing, AllCabinetsAreEquallyLoudOnGuitar)
{
    // The loader scales the louder channel to a fixed energy; the node plays the left one.
    double quietest = 1.0e9, loudest = -1.0e9;
    for (const auto& c : cabinets())
    {
        const double level = loudnessDb(guitarPower(), c.leftPower, std::max(energy(c.left), energy(c.right)));
        quietest = std::min(quietest, level);
        loudest = std::max(loudest, level);
    }
    EXPECT_LE(loudest - quietest, 3.0) << "quietest " << quietest << " dB, loudest " << loudest << " dB";
}

TEST(ResourcesCabinetVoicing, DifferentFamiliesSoundApart)
{
    std::vector<std::vector<double>> curves;
    for (const auto& c : cabinets())
    {
        auto normalised = c.leftPower;
        for (auto& p : normalised)
            p /= energy(c.left);
        curves.push_back(sixthOctaveCurve(normalised));
    }
    for (size_t a = 0; a < curves.size(); ++a)
        for (size_t b = a + 1; b < curves.size(); ++b)
            if (cabinets()[a].family != cabinets()[b].family)
            {
                EXPECT_GE(meanAbsoluteDifferenceDb(curves[a], curves[b]), 2.0)
                    << cabinets()[a].resourceName << " and " << cabinets()[b].resourceName;
            }
}

TEST(ResourcesCabinetVoicing, DrawsTheResponsesIntoOnePlot)
{
    const auto plot = plotResponses();
    EXPECT_GT(plot.getSize(), 10000) << plot.getFullPathName();
}
