#include "ui/shell/HeaderComponent.h"

#include "processor/PluginProcessor.h"
#include "ui/shell/ParameterHelpTexts.h"
#include "services/StandaloneMode.h"

#include <cmath>
#include <utility>
#include <vector>

namespace Kordo::UI
{
namespace
{
const juce::Colour accent(KelvarisLookAndFeel::accent);
const juce::Colour greyButton(0xff555555);

constexpr float meterFloorDb = -60.0f;
constexpr float levelFallPerTick = 0.85f;
constexpr int peakHoldTickCount = 40;
constexpr float peakFallPerTick = 0.98f;
constexpr float clipThresholdDb = -0.1f;
constexpr int clipMarkTicks = 60;
constexpr float balanceSmoothing = 0.2f;

/** Cuts a column of `width` (or what remains) from the left of `area`. */
juce::Rectangle<int> take(juce::Rectangle<int>& area, int width) { return area.removeFromLeft(width); }
} // namespace

HeaderComponent::HeaderComponent(KordoAudioProcessor& owner)
    : processor(owner), tunerDisplay(owner), tempoControl(owner)
{
    for (auto* meter : meters)
        addAndMakeVisible(*meter);
    addAndMakeVisible(balanceMeter);

    logo.onClick = [this] {
        if (onLogoClicked)
            onLogoClicked();
    };
    addAndMakeVisible(logo);
    refreshStatusIndicators();

    tunerButton.setButtonText("TUNER");
    tunerButton.setClickingTogglesState(true);
    tunerButton.setColour(juce::TextButton::buttonColourId, greyButton);
    tunerButton.setColour(juce::TextButton::buttonOnColourId, accent);
    addAndMakeVisible(tunerButton);

    settingsButton.setButtonText(juce::String(juce::CharPointer_UTF8("\xe2\x9a\x99 SETTINGS")));
    settingsButton.setTooltip("Configure Soundcard Audio Hardware Settings");
    settingsButton.setColour(juce::TextButton::buttonColourId, greyButton);
    settingsButton.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    settingsButton.onClick = [this] {
        if (onSettingsClicked)
            onSettingsClicked();
    };
    const bool standalone = runsAsStandaloneApp();
    if (standalone)
        addAndMakeVisible(settingsButton);

    setupKnob(inputKnob, inputCaption, "INPUT");
    setupKnob(masterKnob, masterCaption, "MASTER");
    setupKnob(panKnob, panCaption, "PAN");
    inputKnob.setTooltip(getParameterTooltip("masterInputGain"));
    masterKnob.setTooltip("Final Output Stage (Post-Limiter)");

    limiterButton.setButtonText("LIMITER");
    limiterButton.setClickingTogglesState(true);
    limiterButton.setColour(juce::ToggleButton::textColourId, juce::Colours::white);
    limiterButton.setColour(juce::ToggleButton::tickColourId, accent);
    addAndMakeVisible(limiterButton);

    addChildComponent(tunerDisplay);

    // Runs for clicks and for the attachment's updates alike, so a host switching tunerEnabled
    // swaps the display too.
    tunerButton.onClick = [this] {
        const bool on = tunerButton.getToggleState();
        tunerDisplay.setVisible(on);
        logo.setVisible(! on);
        resized();
    };

    // Record and play start their own mode and release the other button; switched off, either stops.
    auto& looper = processor.engine.getLooper();
    const auto startOrStop = [&looper](void (LoopRecorder::*start)(), juce::TextButton& other) {
        return [&looper, start, &other](bool on) {
            if (! on)
            {
                looper.stopLooper();
                return;
            }
            (looper.*start)();
            other.setToggleState(false, juce::dontSendNotification);
        };
    };
    setupTransportButton(recordButton, juce::String(juce::CharPointer_UTF8("\xe2\x97\x8f")), juce::Colour(0xffff0000),
                         startOrStop(&LoopRecorder::startRecording, playButton));
    setupTransportButton(playButton, juce::String(juce::CharPointer_UTF8("\xe2\x96\xb6")), juce::Colour(0xff008000),
                         startOrStop(&LoopRecorder::startPlayback, recordButton));
    setupTransportButton(stopButton, juce::String(juce::CharPointer_UTF8("\xe2\x96\xa0")), juce::Colour(0xffd3d3d3),
                         [this, &looper](bool) {
                             looper.stopLooper();
                             recordButton.setToggleState(false, juce::dontSendNotification);
                             playButton.setToggleState(false, juce::dontSendNotification);
                         });
    stopButton.setClickingTogglesState(false);

    if (standalone)
        addAndMakeVisible(tempoControl);
}

HeaderComponent::~HeaderComponent() = default;

void HeaderComponent::setupKnob(juce::Slider& knob, juce::Label& caption, const juce::String& text)
{
    knob.setSliderStyle(juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    knob.setTooltip(text);
    addAndMakeVisible(knob);

    caption.setText(text, juce::dontSendNotification);
    caption.setFont(juce::Font(10.5f, juce::Font::bold));
    caption.setColour(juce::Label::textColourId, juce::Colour(0xff808080));
    caption.setJustificationType(juce::Justification::centredTop);
    addAndMakeVisible(caption);
}

void HeaderComponent::setupTransportButton(juce::TextButton& button, const juce::String& text, juce::Colour colour,
                                           std::function<void(bool)> toggleAction)
{
    button.setButtonText(text);
    button.setClickingTogglesState(true);
    button.setColour(juce::TextButton::buttonOnColourId, colour.withAlpha(0.6f));
    button.setColour(juce::TextButton::textColourOnId, juce::Colours::white);
    button.onClick = [&button, action = std::move(toggleAction)] { action(button.getToggleState()); };
    addAndMakeVisible(button);
}

void HeaderComponent::updateMeters(float in, float outL, float outR, float gate, float comp, float lim)
{
    const float values[] { in, outL, outR, gate, comp, lim };
    for (size_t i = 0; i < meters.size(); ++i)
    {
        auto& meter = *meters[i];
        const float v = values[i];
        // NaN and zero both land on the floor, like any value below -60 dB.
        const float dB = v > 0.0f ? std::max(20.0f * std::log10(v), meterFloorDb) : meterFloorDb;
        const float n = (dB - meterFloorDb) / -meterFloorDb;
        const float newLevel = meter.kind == MeterComponent::gainReduction ? 1.0f - n : n;

        meter.level = std::max(newLevel, meter.level * levelFallPerTick);

        if (newLevel > meter.peak)
        {
            meter.peak = newLevel;
            meter.peakHoldTicks = peakHoldTickCount;
        }
        else if (meter.peakHoldTicks > 0)
        {
            --meter.peakHoldTicks;
        }
        else
        {
            meter.peak *= peakFallPerTick;
        }

        // The clip mark stays lit for its ticks, counted here rather than by paints, so a meter
        // that does not need repainting still lets its mark go out on time.
        if (meter.clipTicks > 0)
            --meter.clipTicks;
        if (meter.kind != MeterComponent::gainReduction && dB > clipThresholdDb)
            meter.clipTicks = clipMarkTicks;

        meter.repaintIfMoved();
    }

    const float balance = (outL < 0.0001f || outR < 0.0001f) ? 1.0f
                                                             : 1.0f - std::abs(outL - outR) / (outL + outR + 0.000001f);
    balanceMeter.displayValue += (balance - balanceMeter.displayValue) * balanceSmoothing;
    balanceMeter.repaintIfMoved();

    // The engine turns a full recording into playback by itself; the buttons follow on this tick.
    const int state = processor.engine.getLooper().getState();
    recordButton.setToggleState(state == LoopRecorder::recording, juce::dontSendNotification);
    playButton.setToggleState(state == LoopRecorder::playing, juce::dontSendNotification);

    if (tempoControl.isVisible())
        tempoControl.refreshTempoDisplay();

    refreshStatusIndicators();
}

void HeaderComponent::refreshStatusIndicators()
{
    const auto& checker = processor.updateChecker;
    logo.setUpdateAvailable(checker.updateAvailableFlag.load(), checker.getUpdateInfo().latestVersion);
}

namespace
{
/** A column of the header: the width it takes where the window has room, and the least it can
    do with before its text or drawing would no longer fit. */
struct Column
{
    int natural;
    int least;
};

// The meter block's least: six meters just wide enough for "COMP" under the bar, the balance
// meter for its scale and "PHASE", and the gaps between the groups narrowed.
constexpr int leastMeterWidth = 32;
constexpr int leastBalanceWidth = 60;
constexpr int wideMeterGap = 12, leastWideMeterGap = 6, narrowMeterGap = 2;
constexpr int leastMeterBlock = 6 * leastMeterWidth + leastBalanceWidth + 3 * leastWideMeterGap + 3 * narrowMeterGap;

// Knob block: three knob columns and the LIMITER switch.
constexpr int knobColumn = 80, leastKnobColumn = 50, leastLimiter = 72;

/** The widths the columns take in `available` pixels with at least `rest` left over: their
    natural widths where they fit; otherwise each gives up the same share of what it can spare,
    so the meters never lose their room to the controls around them. */
std::vector<int> fitColumns(const std::vector<Column>& columns, int available, int rest)
{
    std::vector<int> widths;
    int natural = 0, spare = 0;
    for (const auto& c : columns)
    {
        widths.push_back(c.natural);
        natural += c.natural;
        spare += c.natural - c.least;
    }
    const int deficit = std::min(natural + rest - available, spare);
    if (deficit <= 0 || spare <= 0)
        return widths;

    int given = 0;
    for (size_t i = 0; i < columns.size(); ++i)
    {
        const int share = static_cast<int>(static_cast<juce::int64>(deficit) * (columns[i].natural - columns[i].least) / spare);
        widths[i] -= share;
        given += share;
    }
    // What the rounding left over comes from the first columns that can still give.
    for (size_t i = 0; i < columns.size() && given < deficit; ++i)
    {
        const int more = std::min(deficit - given, widths[i] - columns[i].least);
        widths[i] -= more;
        given += more;
    }
    return widths;
}
} // namespace

void HeaderComponent::resized()
{
    auto area = getLocalBounds().reduced(8, 4);

    // The columns from the left: TUNER, SETTINGS, logo or tuner, transport, tempo; then
    // the knob block on the right. A narrow window takes room from these, never from the meters.
    const bool settings = settingsButton.isVisible();
    const bool tuner = tunerDisplay.isVisible();
    const bool tempo = tempoControl.isVisible();
    enum Index { tunerButtonColumn, settingsColumn, displayColumn, transportColumn, tempoColumn, knobsColumn,
                 afterDisplay, afterTransport, afterTempo, columnCount };
    std::vector<Column> columns(columnCount, Column { 0, 0 });
    columns[tunerButtonColumn] = { 70 + 4, 62 + 4 };
    if (settings)
        columns[settingsColumn] = { 85 + 4, 76 + 4 };
    columns[displayColumn] = tuner ? Column { 220, 110 } : Column { 110, 110 };
    columns[afterDisplay] = { 10, 6 };
    columns[transportColumn] = { 105, 90 };
    columns[afterTransport] = { 10, 6 };
    if (tempo)
    {
        columns[tempoColumn] = { 135, 115 };
        columns[afterTempo] = { 10, 6 };
    }
    columns[knobsColumn] = { 3 * knobColumn + 80, 3 * leastKnobColumn + leastLimiter };
    const auto widths = fitColumns(columns, area.getWidth(), leastMeterBlock);
    const auto width = [&widths](Index i) { return widths[static_cast<size_t>(i)]; };

    tunerButton.setBounds(take(area, width(tunerButtonColumn) - 4).reduced(2, 5));
    take(area, 4);

    if (settings)
    {
        settingsButton.setBounds(take(area, width(settingsColumn) - 4).reduced(2, 5));
        take(area, 4);
    }

    if (tuner)
        tunerDisplay.setBounds(take(area, width(displayColumn)).reduced(5, 2));
    else
        logo.setBounds(take(area, width(displayColumn)).reduced(2, 0));

    take(area, width(afterDisplay));
    auto transport = take(area, width(transportColumn));
    const int third = transport.getWidth() / 3;
    for (auto* button : { &recordButton, &playButton, &stopButton })
        button->setBounds(take(transport, third).reduced(2, 12));

    take(area, width(afterTransport));
    if (tempo)
    {
        tempoControl.setBounds(take(area, width(tempoColumn)).reduced(2, 6));
        take(area, width(afterTempo));
    }

    auto knobs = area.removeFromRight(width(knobsColumn));
    const int column = std::min(knobColumn, std::max(0, knobs.getWidth() - leastLimiter) / 3);
    const std::pair<juce::Slider*, juce::Label*> knobColumns[] { { &inputKnob, &inputCaption },
                                                                 { &masterKnob, &masterCaption },
                                                                 { &panKnob, &panCaption } };
    for (const auto& [knob, caption] : knobColumns)
    {
        auto c = take(knobs, column);
        knob->setBounds(c.removeFromTop(std::min(64, c.getHeight())));
        caption->setBounds(c);
    }
    limiterButton.setBounds(knobs.reduced(5, 20));

    layOutMeters(area);
}

void HeaderComponent::layOutMeters(juce::Rectangle<int> block)
{
    const int available = block.getWidth();
    const float m = juce::jlimit(22.0f, 38.0f, static_cast<float>(std::max(available - 36, 100)) / 9.2f);
    const float k = juce::jlimit(75.0f, 135.0f, 3.2f * m);
    int meterWidth = std::max(static_cast<int>(m), leastMeterWidth);
    int balanceWidth = static_cast<int>(k);
    int wideGap = wideMeterGap;

    // Where the block is narrower than the meters at these widths, the balance meter, then the
    // gaps between the groups and last the meters give up room, down to their least; so every
    // meter keeps its bar and its label.
    const auto total = [&] { return 6 * meterWidth + balanceWidth + 3 * wideGap + 3 * narrowMeterGap; };
    if (total() > available)
        balanceWidth = std::max(leastBalanceWidth, balanceWidth - (total() - available));
    if (total() > available)
        wideGap = std::max(leastWideMeterGap, wideGap - (total() - available + 2) / 3);
    if (total() > available)
        meterWidth = std::max(leastMeterWidth, meterWidth - (total() - available + 5) / 6);
    if (total() < available)
        take(block, (available - total()) / 2);

    auto place = [&block](juce::Component& meter, int width, int gapAfter) {
        meter.setBounds(take(block, width).reduced(1, 2));
        take(block, gapAfter);
    };
    place(inMeter, meterWidth, wideGap);
    place(balanceMeter, balanceWidth, wideGap);
    place(gateMeter, meterWidth, narrowMeterGap);
    place(compMeter, meterWidth, narrowMeterGap);
    place(limMeter, meterWidth, wideGap);
    place(leftMeter, meterWidth, narrowMeterGap);
    place(rightMeter, meterWidth, 0);
}
} // namespace Kordo::UI
