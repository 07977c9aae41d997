/*
 * Builds the effects page from one table of sections and keeps its controls enabled or dimmed to
 * match the parameters. The constructor walks the table to fill a flat list of controls; the
 * layout and the refresh walk it again and match controls by position, so the list must keep the
 * table's order. The layout also stores the boxes that paint draws and the height the page needs.
 * A refresh that finds a change decides the states, applies them, and sets the title brightness
 * last.
 */
#include "ui/pages/PostFxView.h"

#include "ui/pages/ModulePageKit.h"
#include "ui/pages/PageControls.h"
#include "ui/pages/ParameterSection.h"

#include <algorithm>
#include <array>

namespace Kordo::UI
{
namespace
{
// Columns count from zero, and sections sharing one stack downwards in table order.
// firstSwitchesAll is false where the first control does not govern the rest, so the refresh
// decides those sections' controls one by one.
struct SectionPlacement
{
    int column;
    std::vector<int> breaks; // positions within the section before which a new row starts
    bool firstSwitchesAll = true; // the first control switches the whole module on and off
};

struct FxSection
{
    ParameterSection section;
    SectionPlacement placement;
};

// DELAY 2 is DELAY 1 over its own parameters: same labels, same kinds, IDs "delay2…".
ParameterSection secondDelay(const ParameterSection& first)
{
    ParameterSection second { "DELAY 2", {} };
    // Dropping the first five letters turns delayTime into delay2Time, so each ID in the first
    // section must begin with "delay".
    for (const auto& [id, label] : first.params)
        second.params.emplace_back("delay2" + id.substring(5), label);
    return second;
}

// Section by section, the order of the controls; `updateControlStates` relies on it.
const std::vector<FxSection>& fxTable()
{
    // Built at the first call and kept, so layouts and refreshes walk the same table without
    // building its strings again.
    static const std::vector<FxSection> table = []
    {
        const ParameterSection delay1 {
            // Captions fit a knob's 45 px; the help texts give the full names.
            "DELAY 1",
            { { "delayEnabled", "Enabled" }, { "delayType", "Type" }, { "delayTime", "Time" },
              { "delaySync", "Sync" }, { "delaySyncDivision", "Division" }, { "delayFeedback", "Fdbk" },
              { "delayMix", "Mix" }, { "delayShimmer", "Shim" }, { "delayDiffusion", "Diffuse" },
              { "delayModDepth", "Mod" }, { "delayModRate", "Mod Hz" }, { "delayLowCut", "Low Cut" },
              { "delayHighCut", "Hi Cut" }, { "delayDucking", "Ducking" },
              { "delayCrystalOffset", "Stagger" } }
        };
        // Break positions count from zero and include the switch: the chorus's 4 starts a new row
        // before chorusSyncDivision, its fifth entry.
        return std::vector<FxSection> {
            { { "CHORUS",
                { { "chorusEnabled", "Chorus" }, { "chorusType", "Type" }, { "chorusRate", "Rate" },
                  { "chorusSync", "Sync" }, { "chorusSyncDivision", "Div" }, { "chorusDepth", "Depth" },
                  { "chorusMix", "Mix" } } },
              { 0, { 4 } } },
            { { "FLANGER",
                { { "flangerEnabled", "Flanger" }, { "flangerRate", "Rate" }, { "flangerSync", "Sync" },
                  { "flangerSyncDivision", "Div" }, { "flangerDepth", "Depth" }, { "flangerFeedback", "Fdbk" },
                  { "flangerMix", "Mix" } } },
              { 1, { 4 } } },
            { { "PHASER",
                { { "phaserEnabled", "Phaser" }, { "phaserRate", "Rate" }, { "phaserSync", "Sync" },
                  { "phaserSyncDivision", "Div" }, { "phaserDepth", "Depth" } } },
              { 0, {} } },
            { { "TREMOLO",
                { { "tremoloEnabled", "Tremolo" }, { "tremoloRate", "Rate" }, { "tremoloSync", "Sync" },
                  { "tremoloSyncDivision", "Div" }, { "tremoloDepth", "Depth" } } },
              { 1, {} } },
            { { "GLOBAL MOD ROUTING", { { "modPosition", "Mod (Chorus/Flanger/etc) Pos" } } }, { 0, {}, false } },
            { delay1, { 2, { 5, 10 } } },
            { secondDelay(delay1), { 3, { 5, 10 } } },
            { { "REVERB 1",
                { { "reverbEnabled", "Enabled" }, { "reverbType", "Type" }, { "reverbMix", "Mix" },
                  { "reverbSize", "Size" }, { "reverbDamp", "Damp" }, { "reverbShimmer", "Shim" },
                  { "reverbPreDelay", "PreDly" }, { "reverbPreDelaySync", "Sync" },
                  { "reverbPreDelaySyncDivision", "Division" }, { "reverbModDepth", "Mod" },
                  { "reverbModRate", "Mod Hz" }, { "reverbLowCut", "Low Cut" }, { "reverbHighCut", "Hi Cut" },
                  { "reverbDucking", "Ducking" } } },
              { 2, { 2, 8, 9 } } },
            { { "REVERB 2",
                { { "reverb2Enabled", "Enabled" }, { "reverb2Type", "Type" }, { "reverb2Mix", "Mix" },
                  { "reverb2Size", "Size" }, { "reverb2Damp", "Damp" }, { "reverb2Shimmer", "Shim" },
                  { "reverb2PreDelay", "PreDly" }, { "reverb2PreDelaySync", "Sync" },
                  { "reverb2PreDelaySyncDivision", "Division" }, { "reverb2ModDepth", "Mod" },
                  { "reverb2ModRate", "Mod Hz" }, { "reverb2LowCut", "Low Cut" }, { "reverb2HighCut", "Hi Cut" },
                  { "reverb2Ducking", "Ducking" } } },
              { 3, { 2, 8, 9 } } },
            { { "STEREO & DOUBLER",
                { { "stereoEnabled", "Imaging (M/S & Haas)" }, { "msBalance", "M/S Bal" }, { "msSideAir", "Side Air" },
                  { "widthHaas", "Haas" }, { "widenerEnabled", "Widener" },
                  { "widthSpread", "Spread" }, { "microPitchEnabled", "Doubler" },
                  { "microPitchCents", "Cents" }, { "microPitchDecorrelation", "Decorr" },
                  { "microPitchMix", "Mix" } } },
              { 1, {}, false } },
        };
    }();
    return table;
}

// Must match the table's title exactly. resized compares against it to keep this section's first
// control in the body of the box, even if that control is a button.
const juce::String routingSectionTitle = "GLOBAL MOD ROUTING";

/** A module whose controls past its switch only matter while it is on; the free-running control
    and the tempo division trade places with the sync switch. */
struct SyncedModule
{
    const char* enable;
    const char* sync;
    const char* freeControl;
    const char* division;
};

// For the reverbs, only the pre-delay has a synced counterpart, so their free control is the
// pre-delay time.
constexpr SyncedModule syncedModules[] {
    { "chorusEnabled", "chorusSync", "chorusRate", "chorusSyncDivision" },
    { "flangerEnabled", "flangerSync", "flangerRate", "flangerSyncDivision" },
    { "phaserEnabled", "phaserSync", "phaserRate", "phaserSyncDivision" },
    { "tremoloEnabled", "tremoloSync", "tremoloRate", "tremoloSyncDivision" },
    { "delayEnabled", "delaySync", "delayTime", "delaySyncDivision" },
    { "delay2Enabled", "delay2Sync", "delay2Time", "delay2SyncDivision" },
    { "reverbEnabled", "reverbPreDelaySync", "reverbPreDelay", "reverbPreDelaySyncDivision" },
    { "reverb2Enabled", "reverb2PreDelaySync", "reverb2PreDelay", "reverb2PreDelaySyncDivision" },
};

/** The delay controls that only some delay types use. */
struct DelayIds
{
    const char* enable;
    const char* type;
    const char* shimmer;
    const char* stagger;
    const char* diffusion;
    const char* modDepth;
    const char* modRate;
};

constexpr DelayIds delays[] {
    { "delayEnabled", "delayType", "delayShimmer", "delayCrystalOffset", "delayDiffusion", "delayModDepth",
      "delayModRate" },
    { "delay2Enabled", "delay2Type", "delay2Shimmer", "delay2CrystalOffset", "delay2Diffusion", "delay2ModDepth",
      "delay2ModRate" },
};

// Delay types by index: 1 Analog, 2 Tape, 4 Crystal, 6 Lo-Fi, 7 Multi-Tap.
constexpr int crystalDelay = 4;
constexpr int multiTapDelay = 7;
// Gates the modulation depth and rate knobs; with the other types both are dimmed.
bool modulatesRepeats(int type) { return type == 1 || type == 2 || type == 6; }

// Reverb types 4 "Crystal (Shimmer)" and 5 "Cloud Pad" both shimmer.
bool shimmers(int reverbType) { return (reverbType & ~1) == 4; }

const juce::Colour amber(0xffffb040);

// Layout constants, in pixels.
constexpr int columns = 4;
constexpr int eqHeight = 240;
// The EQ panel starts at 5 and is 240 high, so it ends at 245 and leaves ten pixels above the
// boxes below it.
constexpr int belowEqTop = 255;
constexpr int inset = 15;
constexpr int firstRowOffset = 35;
constexpr int controlGap = 4;
constexpr int rowGap = 2;
constexpr int breakGap = 8;
constexpr int boxBelowRows = 8;
// A box ends 8 pixels below its last row and the next one starts 23 below it, which leaves 15
// pixels between boxes.
constexpr int cursorBelowRows = 23;
constexpr int bottomMargin = 20;
constexpr int headerToggleDistance = 65; // from the column's right edge
constexpr int titleToSwitchGap = 5;

// Cuts the stored value down to a whole index. A parameter the state does not have gives 0, a type
// for which none of the type-dependent controls is active.
int typeOf(juce::AudioProcessorValueTreeState& state, const char* id)
{
    const auto* value = state.getRawParameterValue(id);
    return value != nullptr ? static_cast<int>(value->load()) : 0;
}

// A control's kind is told by the attachment it holds; one with neither a button nor a combo
// attachment is sized as a knob.
bool isToggle(const ParameterControl& c) { return c.buttonAttachment != nullptr; }
bool isCombo(const ParameterControl& c) { return c.comboAttachment != nullptr; }

// Only a combo grows with the column: at a column width of 250 it gets 250 - 30 = 220 pixels,
// while buttons and knobs keep their size.
juce::Point<int> sizeOf(const ParameterControl& c, int columnWidth)
{
    if (isCombo(c))
        return { columnWidth - 2 * inset, 52 };
    if (isToggle(c))
        return { 60, 44 };
    return { 45, 64 };
}
} // namespace

// The processor must outlive the page, because the change watch detaches from its parameters when
// the page is destroyed.
PostFxView::PostFxView(juce::AudioProcessorValueTreeState& state) : parameterChanges(state.processor)
{
    postEqPanel.setup(state, "postEq", "POST EQ", true);
    addAndMakeVisible(postEqPanel);

    // Adds one title per section and one control per parameter, so a section's index finds its
    // title and a running count finds its controls.
    for (const auto& [section, placement] : fxTable())
    {
        auto label = std::make_unique<juce::Label>();
        label->setText(section.title, juce::dontSendNotification);
        label->setFont(juce::Font(14.0f, juce::Font::bold));
        label->setColour(juce::Label::textColourId, amber);
        addAndMakeVisible(*label);
        sectionLabels.push_back(std::move(label));

        for (const auto& [id, caption] : section.params)
        {
            auto control = std::make_unique<ParameterControl>(state, id, caption);
            addAndMakeVisible(*control);
            controls.push_back(std::move(control));
        }
    }
}

PostFxView::~PostFxView() = default;

// Flows each section's controls into rows inside its column. The result depends on the page's
// width and never on its height, so resizing the page to contentHeight afterwards gives the same
// layout again.
void PostFxView::resized()
{
    // Whole-pixel columns: a width of 1002 gives 250 each and leaves two pixels unused at the
    // right.
    const int q = getWidth() / columns;
    postEqPanel.setBounds(5, 5, 2 * q - 10, eqHeight);

    // The EQ covers the two left columns, so their boxes start below it, while the two right
    // columns start at the top.
    std::array<int, columns> columnTop { belowEqTop, belowEqTop, 0, 0 };
    sectionBounds.clear();
    size_t next = 0;
    for (const auto& [section, placement] : fxTable())
    {
        const int sx = placement.column * q;
        const int sy = columnTop[static_cast<size_t>(placement.column)];
        // sectionBounds was cleared above and gains one box per section, so its size is the index
        // of the current section.
        auto& title = *sectionLabels[sectionBounds.size()];
        title.setBounds(sx + inset, sy + 5, q - 2 * inset, 20);

        const int left = sx + inset, right = sx + q - 10;
        int rowY = sy + firstRowOffset, rowH = 0, x = left;
        // p restarts in each section, while next runs on through the flat control list and must
        // advance once per parameter, including for the switch skipped below.
        for (int p = 0; p < static_cast<int>(section.params.size()) && next < controls.size(); ++p, ++next)
        {
            auto& control = *controls[next];
            const auto size = sizeOf(control, q);
            if (p == 0 && isToggle(control) && section.title != routingSectionTitle)
            {
                // The module's switch sits in the box's header.
                control.setBounds(sx + q - headerToggleDistance, sy + 8, 45, 20);
                control.toggleButton.setButtonText("ON");
                // A long title ends before the switch (squeezed by the label if need be) instead
                // of running underneath it at the narrower editor sizes.
                title.setSize(control.getX() - titleToSwitchGap - title.getX(), title.getHeight());
                // The switch takes no room in the rows, so the control after it opens the first
                // row at the left edge.
                continue;
            }
            if (p > 0)
            {
                // A combo fills a row, so it opens a new one unless the current row is still
                // empty. It leaves x one pixel short of right, so whatever follows wraps as well.
                if (isCombo(control) && x != left)
                {
                    rowY += rowH + rowGap;
                    rowH = 0;
                    x = left;
                }
                const auto& breaks = placement.breaks;
                if (std::find(breaks.begin(), breaks.end(), p) != breaks.end())
                {
                    // With x at the left the row is still empty and has no height to add. A combo
                    // that has just left a started row therefore gets 2 + 8 = 10 pixels above it,
                    // and other controls get 8.
                    rowY += x == left ? breakGap : rowH + breakGap;
                    rowH = 0;
                    x = left;
                }
                else if (x + size.x > right)
                {
                    // With a first column 250 wide, right is 240 and knobs start at 15, 64, 113
                    // and 162; a fifth at 211 would end at 256, so it wraps.
                    rowY += rowH + rowGap;
                    rowH = 0;
                    x = left;
                }
            }
            control.setBounds(x, rowY, size.x, size.y);
            x += size.x + controlGap;
            // The tallest control sets the row's height, so a 44-pixel button beside 64-pixel
            // knobs cannot pull the next row up into them.
            rowH = std::max(rowH, size.y);
        }

        // For a box at 0 with a single row of knobs, bottom is 35 + 64 = 99, the box ends at 107
        // and the column goes on at 122.
        const int bottom = rowY + rowH;
        sectionBounds.emplace_back(sx + 5, sy, q - 10, bottom - sy + boxBelowRows);
        columnTop[static_cast<size_t>(placement.column)] = bottom + cursorBelowRows;
    }

    // The longest column decides. Its cursor is already 15 pixels below its last box, so 35 pixels
    // stay free under that box.
    contentHeight = *std::max_element(columnTop.begin(), columnTop.end()) + bottomMargin;
}

// Draws just the boxes the last layout stored; the titles and controls are child components and
// paint themselves on top.
void PostFxView::paint(juce::Graphics& g)
{
    for (const auto& box : sectionBounds)
    {
        const auto r = box.toFloat();
        g.setColour(juce::Colour(0xff151518));
        g.fillRoundedRectangle(r, 6.0f);
        g.setColour(amber.withAlpha(0.6f));
        g.drawRoundedRectangle(r, 6.0f, 1.0f);
        g.setColour(amber.withAlpha(0.3f));
        // The pixel row right above the first row of controls, not through its top.
        g.fillRect(r.getX(), r.getY() + 34.0f, r.getWidth(), 1.0f);
    }
}

ParameterControl* PostFxView::findControl(juce::StringRef parameterId) const
{
    return findControlById(controls, parameterId);
}

void PostFxView::updateControlStates(juce::AudioProcessorValueTreeState& state)
{
    // takeChange uses up the change it reports, so it is called once per refresh and its answer is
    // passed straight on.
    if (! noteControlStateRefresh(parameterChanges.takeChange()))
        return;
    // Deciding only records states. The controls change in apply, so a decision that is replaced a
    // moment later never shows.
    decideControlStates(state);
    activeStates.apply();

    // Last, once every control has its state: a card reads as off while nothing on it acts.
    size_t cardStart = 0;
    // cardStart keeps step with the flat control list: the chorus has seven parameters, so the
    // flanger's controls start at index 7.
    for (size_t s = 0; s < fxTable().size() && s < sectionLabels.size(); ++s)
    {
        const auto count = fxTable()[s].section.params.size();
        setCardTitleLit(*sectionLabels[s], anySettingActive(controls, cardStart, count));
        cardStart += count;
    }
}

// Goes from the general rule to the exceptions. A later decision replaces an earlier one, so the
// sync and type rules must come after the loop over the module switches.
void PostFxView::decideControlStates(juce::AudioProcessorValueTreeState& state)
{
    const auto setActive = [this](juce::Component* control, bool active) { activeStates.set(control, active); };

    // Each module's controls past its switch follow the switch.
    size_t first = 0;
    // Starts one past the switch, which gets no decision here and so stays usable to turn the
    // module on again.
    for (const auto& [section, placement] : fxTable())
    {
        const auto count = section.params.size();
        if (placement.firstSwitchesAll)
        {
            const bool on = isSwitchedOn(state, section.params.front().first.toRawUTF8());
            for (size_t i = first + 1; i < first + count && i < controls.size(); ++i)
                setActive(controls[i].get(), on);
        }
        // Advances past sections without a master switch too; otherwise the sections after them
        // would act on the wrong controls.
        first += count;
    }

    // With the module on, exactly one of the pair is active: the free control while sync is off,
    // the division while it is on. With the module off, both are inactive.
    for (const auto& m : syncedModules)
    {
        const bool enabled = isSwitchedOn(state, m.enable);
        const bool synced = enabled && isSwitchedOn(state, m.sync);
        setActive(findControl(m.freeControl), enabled && ! synced);
        setActive(findControl(m.division), synced);
    }

    // The position matters as soon as one of the four modulation effects is on, so no single
    // switch decides it.
    setActive(findControl("modPosition"), isSwitchedOn(state, "chorusEnabled") || isSwitchedOn(state, "flangerEnabled")
                                              || isSwitchedOn(state, "phaserEnabled") || isSwitchedOn(state, "tremoloEnabled"));

    // While a delay is on, type 4 wakes shimmer, stagger and diffusion, type 7 diffusion alone,
    // and types 1, 2 and 6 the two modulation knobs. Any other type leaves all five dimmed.
    for (const auto& d : delays)
    {
        const bool enabled = isSwitchedOn(state, d.enable);
        const int type = typeOf(state, d.type);
        setActive(findControl(d.shimmer), enabled && type == crystalDelay);
        setActive(findControl(d.stagger), enabled && type == crystalDelay);
        setActive(findControl(d.diffusion), enabled && (type == crystalDelay || type == multiTapDelay));
        setActive(findControl(d.modDepth), enabled && modulatesRepeats(type));
        setActive(findControl(d.modRate), enabled && modulatesRepeats(type));
    }

    // Narrows what the switch loop decided. Clearing the lowest bit maps types 4 and 5 both to 4,
    // while 3 becomes 2 and 6 stays 6.
    setActive(findControl("reverbShimmer"), isSwitchedOn(state, "reverbEnabled") && shimmers(typeOf(state, "reverbType")));
    setActive(findControl("reverb2Shimmer"), isSwitchedOn(state, "reverb2Enabled") && shimmers(typeOf(state, "reverb2Type")));

    // The widener's own switch rests with imaging, and its spread needs both switches on.
    // stereoEnabled and microPitchEnabled get no decision in this method, so each can be switched
    // at any time.
    const bool imaging = isSwitchedOn(state, "stereoEnabled");
    for (const auto* id : { "msBalance", "msSideAir", "widthHaas", "widenerEnabled" })
        setActive(findControl(id), imaging);
    setActive(findControl("widthSpread"), imaging && isSwitchedOn(state, "widenerEnabled"));
    // The doubler shares the card but not the imaging switch: its own switch, which works with
    // imaging off, decides whether its settings do anything.
    const bool doubling = isSwitchedOn(state, "microPitchEnabled");
    for (const auto* id : { "microPitchCents", "microPitchDecorrelation", "microPitchMix" })
        setActive(findControl(id), doubling);
}
} // namespace Kordo::UI
