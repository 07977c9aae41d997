/*
 * Lays out a page of two stacked cards and fades the lower one unless one particular target
 * profile is chosen. The constructor creates the controls from a table, and the layout then finds
 * them by parameter ID, so their order in the table does not affect their place. The layout also
 * records the card areas that paint fills and the height the page needs. A refresh that finds a
 * change switches the whole acoustic card on or off together.
 */
#include "ui/pages/ProfilerView.h"

#include "ui/pages/PageControls.h"

#include <cmath>

namespace Kordo::UI
{
namespace
{
struct Entry
{
    const char* id;
    const char* label;
};

// The profiler card's four controls, then the acoustic card's ten; also the order of `controls`.
constexpr Entry profilerTable[] {
    { "srcProfile", "Source Guitar" },
    { "targetProfile", "Target Character" },
    { "profileDepth", "Morph Depth" },
    { "cableCapacitance", "Cable Cap" },
    { "acousticPickupType", "Pickup Position" },
    { "acousticDeColoration", "De-Color" },
    { "acousticPickSnap", "Pick Snap" },
    { "acousticBodyPump", "Body Pump" },
    { "acousticWoodResonance", "Wood Res" },
    { "acousticNotchFreq", "Notch Freq" },
    { "acousticNotchEnabled", "Anti-Feedback" },
    { "acousticPhaseInvert", "Phase Invert" },
    { "acousticPiezoMicBlend", "Body / Neck Blend" },
    { "acousticBoostDb", "Acoustic Boost" },
};

// Compared with the rounded value of targetProfile, so it must follow that choice if its position
// in the parameter's list moves.
constexpr int acousticSimIndex = 7;
constexpr float dimmedAlpha = 0.35f;
const juce::Colour amber(0xffffb040);
const juce::Colour cyan(0xff06b6d4);

// Layout constants, in pixels.
constexpr int pageMargin = 20;
constexpr int maxColumnWidth = 740;
constexpr int cardPadding = 20;
constexpr int knobHeight = 64;
constexpr int choiceHeight = 52;
constexpr int titleHeight = 35;

// The colours of one card and its grain: grainDots single-pixel dots, scattered by a generator
// started from grainSeed.
struct CardLook
{
    juce::Colour fill;
    juce::int64 grainSeed;
    int grainDots;
    juce::Colour grain;
    juce::Colour outline;
    juce::Colour rule;
};

// The grain is drawn from a generator seeded the same at every paint, so the texture never moves.
void paintCard(juce::Graphics& g, juce::Rectangle<int> card, const CardLook& look)
{
    // A page no wider than its two margins gives cards of width 0, which are skipped.
    if (card.getWidth() <= 0 || card.getHeight() <= 0)
        return;
    const auto r = card.toFloat();
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    g.setColour(look.fill);
    g.fillRoundedRectangle(r, 6.0f);

    juce::Random grain(look.grainSeed);
    g.setColour(look.grain);
    for (int i = 0; i < look.grainDots; ++i)
    {
        // Drawn in two statements because C++ does not fix the order in which call arguments are
        // evaluated, and swapped draws would change the texture. Both lie from 0 up to but not
        // including 1, so each dot starts inside the card.
        const float u = grain.nextFloat();
        const float v = grain.nextFloat();
        g.fillRect(x + u * w, y + v * h, 1.0f, 1.0f);
    }

    g.setColour(juce::Colours::white.withAlpha(0.07f));
    g.drawHorizontalLine(card.getY(), x, x + w);
    g.setColour(look.outline);
    g.drawRoundedRectangle(r, 6.0f, 1.0f);
    g.setColour(look.rule);
    // On the upper card, whose top is at 20, the rule falls at 58, nine pixels above the first row
    // at 67.
    g.drawHorizontalLine(card.getY() + 38, x + 10.0f, x + w - 10.0f);
}

void styleTitle(juce::Label& label, const juce::String& text, juce::Colour colour)
{
    label.setText(text, juce::dontSendNotification);
    label.setFont(juce::Font(14.0f, juce::Font::bold));
    label.setColour(juce::Label::textColourId, colour);
}

/** Places the controls bound to `ids` side by side, each `width` wide, from `x`. */
void placeRow(const ProfilerView& page, std::initializer_list<const char*> ids, int x, int y, int width, int height)
{
    // k advances only for a control that was found, so an unknown ID leaves no gap in the row.
    int k = 0;
    for (const auto* id : ids)
        if (auto* control = page.findControl(id))
            control->setBounds(x + k++ * width, y, width, height);
}
} // namespace

ProfilerView::ProfilerView(juce::AudioProcessorValueTreeState& state)
    : parameterState(state), parameterChanges(state.processor)
{
    profilerTitle = std::make_unique<juce::Label>();
    styleTitle(*profilerTitle, "PICKUP PROFILER", amber);
    addAndMakeVisible(*profilerTitle);
    acousticTitle = std::make_unique<juce::Label>();
    styleTitle(*acousticTitle, "ACOUSTIC SOUNDBOARD ENGINE & PREAMP", cyan);
    addAndMakeVisible(*acousticTitle);

    acousticEqPanel = std::make_unique<GraphicEqPanel>();
    acousticEqPanel->setup(state, "acousticEq", "ACOUSTIC GRAPHIC EQ", false);
    addAndMakeVisible(*acousticEqPanel);

    for (const auto& entry : profilerTable)
    {
        auto control = std::make_unique<ParameterControl>(state, entry.id, entry.label);
        addAndMakeVisible(*control);
        controls.push_back(std::move(control));
    }
}

ProfilerView::~ProfilerView() = default;

void ProfilerView::resized()
{
    const auto bounds = getLocalBounds();
    const int x0 = bounds.getX(), y0 = bounds.getY();
    // The column is centred and stops growing at 740. A page 1000 wide has 960 usable, so side is
    // 110, the cards start at 130 and their content, 700 wide, at 150. A page 500 wide gives cards
    // of 460 starting at the margin.
    const int usable = juce::jmax(bounds.getWidth() - 2 * pageMargin, 0);
    const int cw = juce::jmin(usable, maxColumnWidth);
    const int side = (usable - cw) / 2;
    const int px = x0 + pageMargin + side;
    const int ix = px + cardPadding;
    const int iw = cw - 2 * cardPadding;

    profilerArea = { px, y0 + 20, cw, 195 };
    profilerTitle->setBounds(ix, y0 + 28, iw, titleHeight);
    // 55 is the padding on both sides plus the 15-pixel gap between the choices. At full width
    // each gets 685 / 2 = 342, and the second ends at 699 of the 700 available.
    const int halfChoice = (cw - 55) / 2;
    placeRow(*this, { "srcProfile" }, ix, y0 + 67, halfChoice, choiceHeight);
    placeRow(*this, { "targetProfile" }, ix + halfChoice + 15, y0 + 67, halfChoice, choiceHeight);
    placeRow(*this, { "profileDepth", "cableCapacitance" }, ix, y0 + 133, iw / 2, knobHeight);

    // Starts 20 pixels below the upper card, which ends at 215. The height must cover the last
    // row, which ends at 625 + 64 = 689 while the card ends at 707.
    acousticArea = { px, y0 + 235, cw, 472 };
    acousticTitle->setBounds(ix, y0 + 243, iw, titleHeight);
    placeRow(*this, { "acousticPickupType" }, ix, y0 + 282, iw, choiceHeight);
    placeRow(*this, { "acousticDeColoration", "acousticPickSnap", "acousticBodyPump", "acousticWoodResonance" }, ix,
             y0 + 350, iw / 4, knobHeight);
    acousticEqPanel->setBounds(ix, y0 + 430, iw, 185);
    placeRow(*this,
             { "acousticNotchFreq", "acousticNotchEnabled", "acousticPhaseInvert", "acousticPiezoMicBlend",
               "acousticBoostDb" },
             ix, y0 + 625, iw / 5, knobHeight);

    // The vertical positions are fixed, so this comes to 737 at any width.
    contentHeight = acousticArea.getBottom() + 30;
}

void ProfilerView::paint(juce::Graphics& g)
{
    paintCard(g, profilerArea,
              { juce::Colour(0xff18181b), 42, 300, juce::Colours::white.withAlpha(0.02f), amber.withAlpha(0.35f),
                amber.withAlpha(0.18f) });
    paintCard(g, acousticArea,
              { juce::Colour(0xff141f23), 88, 400, juce::Colour(0xff00ffff).withAlpha(0.02f), cyan.withAlpha(0.4f),
                cyan.withAlpha(0.2f) });
}

ParameterControl* ProfilerView::findControl(juce::StringRef parameterId) const
{
    return findControlById(controls, parameterId);
}

void ProfilerView::updateControlStates(juce::AudioProcessorValueTreeState& state)
{
    // Without a new change the states set last time still hold, so the rest can be skipped.
    if (! noteControlStateRefresh(parameterChanges.takeChange()))
        return;
    const auto* target = state.getRawParameterValue("targetProfile");
    // Rounded, not cut off, so a stored 6.9999 still counts as 7. A missing parameter leaves the
    // acoustic card inactive.
    const bool active = target != nullptr && std::lround(target->load()) == acousticSimIndex;
    const float alpha = active ? 1.0f : dimmedAlpha;

    // The heading has nothing to operate, so it only fades with its card.
    acousticTitle->setAlpha(alpha);
    // Disabling the panel also covers the components inside it, since JUCE treats a child of a
    // disabled component as disabled.
    acousticEqPanel->setEnabled(active);
    acousticEqPanel->setAlpha(alpha);
    for (const auto& control : controls)
    {
        // The ID's prefix decides which card a control follows, so a new acoustic control needs it
        // too. The other controls stay enabled, among them the target choice that wakes the
        // acoustic card.
        const bool acoustic = control->parameterId.startsWith("acoustic");
        control->setEnabled(acoustic ? active : true);
        control->setAlpha(acoustic ? alpha : 1.0f);
    }
}
} // namespace Kordo::UI
