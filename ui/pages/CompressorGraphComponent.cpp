/*
 * Plots a compressor's transfer curve, input level across and output level upwards, from its
 * settings alone and not from any audio. The timer callback polls four parameters, copies them
 * into members when one has moved, and requests a repaint. paint reads only those members, so all
 * parts of a frame show the same settings. Curve, shaded area and threshold marker all go through
 * computeOutputLevel and therefore agree.
 */
#include "ui/pages/CompressorGraphComponent.h"

#include <cmath>

namespace Kordo::UI
{
namespace
{
constexpr juce::uint32 accent = 0xffffb040;
constexpr juce::uint32 displayBody = 0xff121215;
constexpr float lowestDb = -60.0f;
constexpr float axisSpanDb = 66.0f; // -60 dB to +6 dB
constexpr float changeWorthDrawing = 0.01f;
// Also the index of the last name in modeNames, so a new mode needs a new name, a larger value
// here and a case in gainReduction.
constexpr int lastMode = 3;

const char* const modeNames[] { "OPTO LA-2A", "FET 1176", "VCA SSL", "TAPE" };

float readOr(const std::atomic<float>* value, float fallback)
{
    return value != nullptr ? value->load(std::memory_order_relaxed) : fallback;
}

/** Gain reduction of a knee of `kneeWidth` dB that starts half its width below the threshold. */
float softKneeReduction(float over, float slope, float kneeWidth)
{
    // k is the distance into the knee: zero or less means no reduction, and kneeWidth or more
    // means the full straight slope.
    const float k = over + kneeWidth * 0.5f;
    if (k <= 0.0f)
        return 0.0f;
    if (k >= kneeWidth)
        return over * slope;
    // The quadratic meets the straight part without a step. With a 12 dB knee and a slope of 0.75,
    // the reduction is 1.125 dB at the threshold and 4.5 dB at 6 dB over, the same as 6 * 0.75.
    return k * k * slope / (2.0f * kneeWidth);
}

float gainReduction(int mode, float over, float ratio)
{
    // The share of each dB over the threshold that is removed: 0.75 at a ratio of 4. Ratios below
    // 1 count as 1 and give no reduction, which also rules out dividing by zero.
    const float slope = 1.0f - 1.0f / juce::jmax(ratio, 1.0f);
    switch (mode)
    {
        case 0: return softKneeReduction(over, slope, 12.0f);
        case 1: return over > 0.0f ? over * slope : 0.0f;
        case 2: return softKneeReduction(over, slope, 6.0f);
        // Starts 6 dB below the threshold and levels off towards 12 * slope. At a ratio of 4 that
        // is 4.2 dB at the threshold and never more than 9 dB.
        default: return over > -6.0f ? 12.0f * slope * std::tanh(juce::jmax(over + 6.0f, 0.0f) / 12.0f) : 0.0f;
    }
}
} // namespace

CompressorGraphComponent::CompressorGraphComponent(juce::AudioProcessorValueTreeState& state)
    : modeValue(state.getRawParameterValue("compMode")), thresholdValue(state.getRawParameterValue("compThreshold")),
      ratioValue(state.getRawParameterValue("compRatio")), makeupValue(state.getRawParameterValue("compGain"))
{
    setOpaque(false);
}

CompressorGraphComponent::~CompressorGraphComponent() { stopTimer(); }

void CompressorGraphComponent::resized() {}

float CompressorGraphComponent::computeOutputLevel(int curveMode, float input, float thresholdDb, float ratioValue,
                                                   float makeupDb)
{
    // In mode 1 with threshold -18, ratio 4 and no makeup, an input of -6 is 12 dB over, loses 9
    // dB and comes out at -15.
    return input - gainReduction(curveMode, input - thresholdDb, ratioValue) + makeupDb;
}

juce::String CompressorGraphComponent::settingsText(float thresholdDb, float ratioValue)
{
    // A threshold of -18 and a ratio of 4 read "-18dB | 4.0:1".
    return juce::String::formatted("%.0fdB | %.1f:1", static_cast<double>(thresholdDb), static_cast<double>(ratioValue));
}

void CompressorGraphComponent::timerCallback()
{
    const int polledMode = juce::jlimit(0, lastMode, static_cast<int>(readOr(modeValue, 1.0f)));
    const float polledThreshold = readOr(thresholdValue, -18.0f);
    const float polledRatio = readOr(ratioValue, 4.0f);
    const float polledMakeup = readOr(makeupValue, 0.0f);

    // Compares with the values last taken over and not with the previous poll, so a slow drift
    // adds up until it is drawn.
    const auto moved = [](float a, float b) { return std::abs(a - b) > changeWorthDrawing; };
    if (polledMode == mode && ! moved(polledThreshold, threshold) && ! moved(polledRatio, ratio)
        && ! moved(polledMakeup, makeupGain))
        return;

    mode = polledMode;
    threshold = polledThreshold;
    ratio = polledRatio;
    makeupGain = polledMakeup;
    repaint();
}

void CompressorGraphComponent::paint(juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced(2.0f);
    const float x0 = area.getX(), y0 = area.getY(), w = area.getWidth(), h = area.getHeight();
    if (w <= 0.0f || h <= 0.0f)
        return;

    // 0 dB falls at 60/66 of the width, about 91 %. yOf counts from the bottom because screen
    // coordinates grow downwards. Neither clamps, so levels outside -60 to +6 dB map outside the
    // frame.
    const auto xOf = [&](float inputDb) { return x0 + w * (inputDb - lowestDb) / axisSpanDb; };
    const auto yOf = [&](float outputDb) { return y0 + h - h * (outputDb - lowestDb) / axisSpanDb; };
    const auto curveAt = [this](float inputDb)
    { return computeOutputLevel(mode, inputDb, threshold, ratio, makeupGain); };
    const juce::Colour amber(accent);

    g.setColour(juce::Colour(displayBody));
    g.fillRoundedRectangle(area, 4.0f);
    g.setColour(amber.withAlpha(0.2f));
    g.drawRoundedRectangle(area, 4.0f, 0.8f);

    g.setColour(juce::Colours::white.withAlpha(0.06f));
    for (const float db : { -48.0f, -36.0f, -24.0f, -12.0f, 0.0f })
    {
        g.drawLine(xOf(db), y0, xOf(db), y0 + h, 0.5f);
        g.drawLine(x0, yOf(db), x0 + w, yOf(db), 0.5f);
    }

    juce::Path unity;
    unity.startNewSubPath(xOf(-60.0f), yOf(-60.0f));
    unity.lineTo(xOf(0.0f), yOf(0.0f));
    g.setColour(juce::Colours::white.withAlpha(0.18f));
    g.strokePath(unity, juce::PathStrokeType(1.0f));

    // Between the uncompressed line and the curve: how much the compressor takes away.
    juce::Path reduction;
    // The outline follows the curve to the right and returns along the uncompressed line. Both
    // include the makeup gain, so the shaded height is the gain reduction alone.
    reduction.startNewSubPath(xOf(-60.0f), yOf(-60.0f + makeupGain));
    for (int k = 0; k <= 50; ++k)
    {
        const float i = -60.0f + 60.0f * static_cast<float>(k) / 50.0f;
        reduction.lineTo(xOf(i), yOf(curveAt(i)));
    }
    for (int k = 50; k >= 0; --k)
    {
        const float i = -60.0f + 60.0f * static_cast<float>(k) / 50.0f;
        reduction.lineTo(xOf(i), yOf(i + makeupGain));
    }
    reduction.closeSubPath();
    g.setColour(amber.withAlpha(0.12f));
    g.fillPath(reduction);

    juce::Path curve;
    curve.startNewSubPath(xOf(-60.0f), yOf(curveAt(-60.0f)));
    // One point per dB up to 0 dB input, where the unity line ends too.
    for (int k = 1; k <= 60; ++k)
    {
        const float i = -60.0f + static_cast<float>(k);
        curve.lineTo(xOf(i), yOf(curveAt(i)));
    }
    g.setColour(amber.withAlpha(0.3f));
    g.strokePath(curve, juce::PathStrokeType(3.0f));
    g.setColour(amber);
    g.strokePath(curve, juce::PathStrokeType(1.5f));

    // Sits on the curve at the threshold. In the soft-knee modes that is already below the
    // uncompressed line, by 1.125 dB in mode 0 at a ratio of 4.
    const juce::Point<float> knee(xOf(threshold), yOf(curveAt(threshold)));
    g.setColour(amber.withAlpha(0.4f));
    g.fillEllipse(juce::Rectangle<float>(9.0f, 9.0f).withCentre(knee));
    g.setColour(juce::Colours::white);
    g.fillEllipse(juce::Rectangle<float>(4.0f, 4.0f).withCentre(knee));

    const int left = static_cast<int>(x0), top = static_cast<int>(y0), right = static_cast<int>(x0 + w);
    g.setColour(amber.withAlpha(0.9f));
    g.setFont(juce::Font(9.0f, juce::Font::bold));
    // Any mode outside the table takes the last name, matching the default case in gainReduction
    // and keeping the index in range.
    g.drawText(modeNames[mode >= 0 && mode < lastMode ? mode : lastMode], left + 4, top + 3, 75, 11,
               juce::Justification::centredLeft, true);
    g.setColour(juce::Colours::white.withAlpha(0.65f));
    g.setFont(juce::Font(8.5f, juce::Font::plain));
    g.drawText(settingsText(threshold, ratio), right - 75, top + 3, 71, 11, juce::Justification::centredRight, true);
}
} // namespace Kordo::UI
