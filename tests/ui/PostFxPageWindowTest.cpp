// The post-effects page in the real editor window: its table of controls, its four-column layout,
// the dimming rules, and the post EQ panel's switch and response curve on screen.
#include "SharedEditorWindow.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace varn::test;
using Kordo::UI::ParameterControl;
using Kordo::UI::PostFxView;

namespace
{
constexpr int pastOneRefresh = 200; // ms: more than two of the editor's 15 Hz refreshes
constexpr int pastOnePanelTick = 100; // ms: about three ticks of the EQ panel's 30 Hz timer

// The tests work on a shared editor, so what one of them changes is still there for the next
// unless it is put back. TearDown does that for the page's controls, the EQ title and the page
// layout.
class PostFxPageWindow : public SharedEditorWindow<4>
{
protected:
    // getDefaultValue and setValueNotifyingHost both use the normalised 0 to 1 range, so the
    // default goes in without conversion. The closing resized() lays the page out again at the
    // editor's size after a test has called setSize on it.
    void TearDown() override
    {
        // Every test starts from the factory default of each control on the page.
        for (const auto& control : page().controls)
            if (auto* parameter = processor().apvts.getParameter(control->parameterId))
                parameter->setValueNotifyingHost(parameter->getDefaultValue());
        page().postEqPanel.title = "POST EQ";
        rig->editor->resized();
    }

    PostFxView& page() { return rig->child<PostFxView>(); }

    // Throws for an unknown ID, because ASSERT macros cannot be used in a function that returns a
    // value. GoogleTest reports the exception as a failure of the running test, with the missing
    // ID in the message.
    ParameterControl& control(const juce::String& id)
    {
        if (auto* found = page().findControl(id))
            return *found;
        throw std::runtime_error(("no control for " + id).toStdString());
    }
};

// What a control is bound through; kindOf derives it from the attachment that is set.
enum Kind
{
    knob,
    toggle,
    choice
};

// One row of the expected table. The pointers are not owned, so they must refer to literals or to
// strings that live as long as the table.
struct Expected
{
    const char* id;
    const char* label;
    Kind kind;
};

struct ExpectedSection
{
    const char* title;
    std::vector<Expected> controls;
};

// Both delays have the same fifteen controls, so one list of suffixes serves them: "delay2" and
// "SyncDivision" give "delay2SyncDivision". Call it once per prefix, since a second call would
// reassign the stored strings and leave the pointers already handed out dangling.
std::vector<Expected> delayControls(const juce::String& prefix)
{
    static const std::vector<Expected> shape {
        { "Enabled", "Enabled", toggle }, { "Type", "Type", choice }, { "Time", "Time", knob },
        { "Sync", "Sync", toggle }, { "SyncDivision", "Division", choice }, { "Feedback", "Fdbk", knob },
        { "Mix", "Mix", knob }, { "Shimmer", "Shim", knob }, { "Diffusion", "Diffuse", knob },
        { "ModDepth", "Mod", knob }, { "ModRate", "Mod Hz", knob }, { "LowCut", "Low Cut", knob },
        { "HighCut", "Hi Cut", knob }, { "Ducking", "Ducking", knob }, { "CrystalOffset", "Stagger", toggle },
    };
    // Names kept alive for the table's lifetime.
    static std::map<juce::String, juce::String> ids;
    std::vector<Expected> out;
    for (const auto& e : shape)
    {
        // Map nodes do not move when further entries are inserted, so a raw pointer taken from a
        // stored string stays good while the map grows. Pointers into a local string would dangle
        // after the return.
        auto& id = ids[prefix + e.id];
        id = prefix + e.id;
        out.push_back({ id.toRawUTF8(), e.label, e.kind });
    }
    return out;
}

// Order matters here. Sections line up by index with the page's sectionLabels and sectionBounds,
// and the rows read from top to bottom line up with its flat controls list: 7 + 7 + 5 + 5 + 1 + 15
// + 15 + 14 + 14 + 10 = 93. A new control has to go in at the same position as on the page.
const std::vector<ExpectedSection>& expectedTable()
{
    static const std::vector<ExpectedSection> table {
        { "CHORUS",
          { { "chorusEnabled", "Chorus", toggle }, { "chorusType", "Type", choice }, { "chorusRate", "Rate", knob },
            { "chorusSync", "Sync", toggle }, { "chorusSyncDivision", "Div", choice }, { "chorusDepth", "Depth", knob },
            { "chorusMix", "Mix", knob } } },
        { "FLANGER",
          { { "flangerEnabled", "Flanger", toggle }, { "flangerRate", "Rate", knob },
            { "flangerSync", "Sync", toggle }, { "flangerSyncDivision", "Div", choice },
            { "flangerDepth", "Depth", knob }, { "flangerFeedback", "Fdbk", knob }, { "flangerMix", "Mix", knob } } },
        { "PHASER",
          { { "phaserEnabled", "Phaser", toggle }, { "phaserRate", "Rate", knob }, { "phaserSync", "Sync", toggle },
            { "phaserSyncDivision", "Div", choice }, { "phaserDepth", "Depth", knob } } },
        { "TREMOLO",
          { { "tremoloEnabled", "Tremolo", toggle }, { "tremoloRate", "Rate", knob }, { "tremoloSync", "Sync", toggle },
            { "tremoloSyncDivision", "Div", choice }, { "tremoloDepth", "Depth", knob } } },
        { "GLOBAL MOD ROUTING", { { "modPosition", "Mod (Chorus/Flanger/etc) Pos", choice } } },
        { "DELAY 1", delayControls("delay") },
        { "DELAY 2", delayControls("delay2") },
        { "REVERB 1",
          { { "reverbEnabled", "Enabled", toggle }, { "reverbType", "Type", choice }, { "reverbMix", "Mix", knob },
            { "reverbSize", "Size", knob }, { "reverbDamp", "Damp", knob }, { "reverbShimmer", "Shim", knob },
            { "reverbPreDelay", "PreDly", knob }, { "reverbPreDelaySync", "Sync", toggle },
            { "reverbPreDelaySyncDivision", "Division", choice }, { "reverbModDepth", "Mod", knob },
            { "reverbModRate", "Mod Hz", knob }, { "reverbLowCut", "Low Cut", knob },
            { "reverbHighCut", "Hi Cut", knob }, { "reverbDucking", "Ducking", knob } } },
        { "REVERB 2",
          { { "reverb2Enabled", "Enabled", toggle }, { "reverb2Type", "Type", choice }, { "reverb2Mix", "Mix", knob },
            { "reverb2Size", "Size", knob }, { "reverb2Damp", "Damp", knob }, { "reverb2Shimmer", "Shim", knob },
            { "reverb2PreDelay", "PreDly", knob }, { "reverb2PreDelaySync", "Sync", toggle },
            { "reverb2PreDelaySyncDivision", "Division", choice },
            { "reverb2ModDepth", "Mod", knob }, { "reverb2ModRate", "Mod Hz", knob },
            { "reverb2LowCut", "Low Cut", knob }, { "reverb2HighCut", "Hi Cut", knob },
            { "reverb2Ducking", "Ducking", knob } } },
        { "STEREO & DOUBLER",
          { { "stereoEnabled", "Imaging (M/S & Haas)", toggle }, { "msBalance", "M/S Bal", knob },
            { "msSideAir", "Side Air", knob }, { "widthHaas", "Haas", knob },
            { "widenerEnabled", "Widener", toggle }, { "widthSpread", "Spread", knob },
            { "microPitchEnabled", "Doubler", toggle }, { "microPitchCents", "Cents", knob },
            { "microPitchDecorrelation", "Decorr", knob }, { "microPitchMix", "Mix", knob } } },
    };
    return table;
}

// Reads the kind from the attachment that exists, not from the widget, so it also proves that the
// control is bound to a parameter. With no attachment at all it records a failure and still
// returns knob, letting the caller finish its loop.
Kind kindOf(const ParameterControl& c)
{
    if (c.buttonAttachment != nullptr)
        return toggle;
    if (c.comboAttachment != nullptr)
        return choice;
    EXPECT_NE(c.sliderAttachment, nullptr) << c.parameterId << " is bound to nothing";
    return knob;
}

// A section has a header switch when its first control is a toggle. GLOBAL MOD ROUTING starts with
// a choice and has none; in STEREO & DOUBLER the imaging switch qualifies, while the widener and
// doubler toggles are ordinary controls in the body.
bool isHeaderSwitch(const ExpectedSection& section, size_t position)
{
    return position == 0 && section.controls[0].kind == toggle;
}
} // namespace

TEST_F(PostFxPageWindow, BuildsNinetyThreeControlsInTableOrderWithSwitchesInTheHeaders)
{
    auto& p = page();
    // Both sizes are asserted because the loops below index the page's lists by the table's
    // positions and would run past the end of a shorter list.
    ASSERT_EQ(p.controls.size(), 93u);
    ASSERT_EQ(p.sectionLabels.size(), expectedTable().size());
    // Runs on across the sections, since the page keeps its controls in one flat list.
    size_t next = 0;
    for (size_t s = 0; s < expectedTable().size(); ++s)
    {
        const auto& section = expectedTable()[s];
        EXPECT_EQ(p.sectionLabels[s]->getText(), section.title);
        for (size_t i = 0; i < section.controls.size(); ++i)
        {
            const auto& expected = section.controls[i];
            const auto& c = *p.controls[next++];
            SCOPED_TRACE(expected.id);
            EXPECT_EQ(c.parameterId, expected.id);
            EXPECT_EQ(kindOf(c), expected.kind);
            if (isHeaderSwitch(section, i))
            {
                // The module switch reads "ON" in the box's header, whatever its state.
                for (const float state : { 1.0f, 0.0f })
                {
                    setParameterValue(processor(), expected.id, state);
                    EXPECT_EQ(c.toggleButton.getToggleState(), state > 0.5f);
                    EXPECT_EQ(c.toggleButton.getButtonText(), "ON");
                }
                const auto box = p.sectionBounds[s];
                // The switch is 45 wide and starts 60 before the box's right edge, which leaves a
                // 15 pixel margin.
                EXPECT_EQ(c.getBounds(), juce::Rectangle<int>(box.getRight() - 60, box.getY() + 8, 45, 20));
            }
            else
            {
                // A toggle carries its caption on the button itself, the other kinds in a separate
                // label.
                EXPECT_EQ(expected.kind == toggle ? c.toggleButton.getButtonText() : c.label.getText(), expected.label);
            }
        }
    }

    // The post EQ is bound to the post EQ parameters and has its switch.
    auto& eq = p.postEqPanel;
    EXPECT_EQ(eq.title, "POST EQ");
    EXPECT_TRUE(eq.showEnableToggle);
    // The flag alone would not show the switch on screen; it must also be a child of the panel.
    EXPECT_EQ(eq.enableToggle.getParentComponent(), &eq);
    EXPECT_EQ(eq.enableToggle.getButtonText(), "ON");
    ASSERT_EQ(eq.bandSliders.size(), 10u);
    EXPECT_EQ(eq.bandSliders.front()->parameterId, "postEq31Hz");
    EXPECT_EQ(eq.bandSliders.back()->parameterId, "postEq16kHz");
    EXPECT_EQ(eq.bandLabels.back()->getText(), "16k");
}

// Checks exact positions at one width, then applies general rules for containment, overlap and
// height at three widths, and finally scrolls the real viewport to its end.
TEST_F(PostFxPageWindow, LaysOutFourColumnsAndReportsTheHeightItNeeds)
{
    // A separate view that the test never sizes, so this is the height it reports before being
    // given any bounds.
    EXPECT_EQ(PostFxView(processor().apvts).contentHeight, 1100);

    auto& p = page();
    // 1090 / 4 gives columns 272 wide. Boxes are inset by 5 on either side, so column 1 starts at
    // 277, column 2 at 549 and column 3 at 821, each box 262 wide. The EQ spans two columns: 2 *
    // 272 - 10 = 534.
    p.setSize(1090, 1000);
    EXPECT_EQ(p.postEqPanel.getBounds(), juce::Rectangle<int>(5, 5, 534, 240));
    ASSERT_EQ(p.sectionBounds.size(), 10u);
    const auto& delay1 = p.sectionBounds[5];
    EXPECT_EQ(delay1.getX(), 544 + 5);
    EXPECT_EQ(delay1.getY(), 0);
    // The title begins 10 inside the box at 549 and is 187 wide, so it ends at 746, 5 pixels short
    // of the switch at 751.
    EXPECT_EQ(p.sectionLabels[5]->getBounds(), juce::Rectangle<int>(559, 5, 187, 20)); // ends before the switch
    EXPECT_EQ(control("delayEnabled").getBounds(), juce::Rectangle<int>(751, 8, 45, 20));
    EXPECT_EQ(p.sectionLabels[4]->getBounds().getWidth(), 242); // no switch in this header
    EXPECT_EQ(control("delayType").getBounds(), juce::Rectangle<int>(559, 35, 242, 52));
    // Columns 0 and 1 start below the post EQ, 2 and 3 at the top.
    EXPECT_EQ(p.sectionBounds[0].getPosition(), juce::Point<int>(5, 255));
    EXPECT_EQ(p.sectionBounds[1].getPosition(), juce::Point<int>(277, 255));
    EXPECT_EQ(p.sectionBounds[6].getPosition(), juce::Point<int>(821, 0));

    // Rules that hold at whatever width the page has: controls stay inside their box, nothing
    // overlaps, and the height follows from the lowest box. The counter for the flat control list
    // is local, so each call starts again from the first control.
    const auto checkLayout = [&]
    {
        int lowest = 0;
        size_t next = 0;
        for (size_t s = 0; s < p.sectionBounds.size(); ++s)
        {
            const auto box = p.sectionBounds[s];
            lowest = std::max(lowest, box.getBottom());
            std::vector<juce::Rectangle<int>> placed;
            for (size_t i = 0; i < expectedTable()[s].controls.size(); ++i)
            {
                const auto bounds = p.controls[next++]->getBounds();
                EXPECT_TRUE(box.contains(bounds)) << p.controls[next - 1]->parameterId;
                // Comparing with the controls already placed covers every pair in the section
                // once. Rectangles that merely touch do not count as intersecting.
                for (const auto& other : placed)
                    EXPECT_FALSE(other.intersects(bounds)) << p.controls[next - 1]->parameterId;
                placed.push_back(bounds);
            }
            // The title stays clear of the switch in its header.
            for (const auto& other : placed)
                EXPECT_FALSE(other.intersects(p.sectionLabels[s]->getBounds())) << expectedTable()[s].title;
            for (size_t t = 0; t < s; ++t)
                EXPECT_FALSE(p.sectionBounds[t].intersects(box)) << expectedTable()[s].title;
            EXPECT_FALSE(box.intersects(p.postEqPanel.getBounds())) << expectedTable()[s].title;
        }
        // The columns end at different heights, so the page's height comes from the lowest box of
        // them all plus a margin of 35.
        EXPECT_EQ(p.contentHeight, lowest + 35);
    };
    checkLayout();

    // Narrowest editor and widest editor: same columns, rows re-broken to fit.
    for (const int width : { 970, 1970 })
    {
        SCOPED_TRACE(width);
        p.setSize(width, 1000);
        checkLayout();
    }
    // Hands the page back to the editor's own layout, which must give it the height it asks for;
    // the scrolling below relies on that.
    rig->editor->resized();
    EXPECT_EQ(p.getHeight(), p.contentHeight);

    // Scrolled to the end, the lowest boxes show whole above the status strip.
    auto& viewport = *p.findParentComponentOfClass<juce::Viewport>();
    // Deliberately beyond the end: the viewport clamps the position to the content height minus
    // its own height, which is the value expected below.
    viewport.setViewPosition(0, p.contentHeight);
    harness->waitUntilPainted();
    harness->snapshot("scrolled_to_end");
    EXPECT_EQ(viewport.getViewPositionY(), p.contentHeight - viewport.getHeight());
    // The window is shared, so the scroll position goes back to the top.
    viewport.setViewPosition(0, 0);
}

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

// Parameter values to set, and the controls that must then be enabled or dimmed. A control in
// neither list is not checked. The ID pointers are not owned.
struct RuleCase
{
    std::string name;
    Settings settings;
    std::vector<const char*> active, dimmed;
};

// Cases run one after the other without a reset in between, so a case has to set every parameter
// its expectations depend on. The IDs point to literals, to the static table or to the static name
// set, and therefore outlive the returned list.
std::vector<RuleCase> ruleCases()
{
    std::vector<RuleCase> cases;
    // A module switched off dims every control after its switch, free and division ones included.
    for (const auto& section : expectedTable())
    {
        // GLOBAL MOD ROUTING has no switch, and in the STEREO section the doubler does not follow
        // the first switch. That leaves eight modules, each tried with sync off and on.
        if (section.controls.front().kind != toggle || juce::String(section.title).startsWith("STEREO"))
            continue;
        for (const float sync : { 0.0f, 1.0f })
        {
            RuleCase c { std::string(section.title) + " off, sync " + std::to_string(int(sync)), {}, {}, {} };
            c.settings.push_back({ section.controls.front().id, 0.0f });
            // Matching the end of the ID finds "chorusSync" and "reverbPreDelaySync" but not
            // "chorusSyncDivision".
            for (const auto& e : section.controls)
                if (juce::String(e.id).endsWith("Sync"))
                    c.settings.push_back({ e.id, sync });
            c.active.push_back(section.controls.front().id);
            for (size_t i = 1; i < section.controls.size(); ++i)
                c.dimmed.push_back(section.controls[i].id);
            cases.push_back(std::move(c));
        }
    }

    // Tempo sync: the free control or the division, never both.
    const std::vector<std::array<const char*, 4>> synced {
        { "chorusEnabled", "chorusSync", "chorusRate", "chorusSyncDivision" },
        { "flangerEnabled", "flangerSync", "flangerRate", "flangerSyncDivision" },
        { "phaserEnabled", "phaserSync", "phaserRate", "phaserSyncDivision" },
        { "tremoloEnabled", "tremoloSync", "tremoloRate", "tremoloSyncDivision" },
        { "delayEnabled", "delaySync", "delayTime", "delaySyncDivision" },
        { "delay2Enabled", "delay2Sync", "delay2Time", "delay2SyncDivision" },
        { "reverbEnabled", "reverbPreDelaySync", "reverbPreDelay", "reverbPreDelaySyncDivision" },
        { "reverb2Enabled", "reverb2PreDelaySync", "reverb2PreDelay", "reverb2PreDelaySyncDivision" },
    };
    // The sync switch itself is expected to stay active both ways, otherwise the user could not
    // switch back.
    for (const auto& [enable, sync, freeControl, division] : synced)
    {
        cases.push_back({ std::string(sync) + " on", { { enable, 1.0f }, { sync, 1.0f } }, { division, sync }, { freeControl } });
        cases.push_back({ std::string(sync) + " off", { { enable, 1.0f }, { sync, 0.0f } }, { freeControl, sync }, { division } });
    }

    // Delay types: which of Shimmer, Crystal Stagger, Diffusion, Mod and Mod Rate they use.
    const char* typeNames[] { "Digital", "Analog", "Tape", "Ping-Pong", "Crystal", "Reverse", "Lo-Fi", "Multi-Tap" };
    // Keyed by the type's index in typeNames, with ID suffixes as values: type 4, "Crystal", uses
    // Shimmer, CrystalOffset and Diffusion, so ModDepth and ModRate must dim.
    const std::map<int, std::vector<const char*>> used {
        { 0, {} }, { 1, { "ModDepth", "ModRate" } }, { 2, { "ModDepth", "ModRate" } }, { 3, {} },
        { 4, { "Shimmer", "CrystalOffset", "Diffusion" } }, { 5, {} }, { 6, { "ModDepth", "ModRate" } },
        { 7, { "Diffusion" } },
    };
    static std::set<std::string> names; // keeps the composed IDs alive
    // Set nodes keep their address, so the returned pointer survives later insertions. Asking for
    // the same name again returns the string already stored.
    const auto idOf = [](const std::string& prefix, const char* suffix) { return names.insert(prefix + suffix).first->c_str(); };
    for (const std::string prefix : { "delay", "delay2" })
        for (const auto& [type, uses] : used)
        {
            RuleCase c { prefix + " " + typeNames[type], { { idOf(prefix, "Enabled"), 1.0f }, { idOf(prefix, "Type"), float(type) } }, {}, {} };
            for (const char* suffix : { "Shimmer", "CrystalOffset", "Diffusion", "ModDepth", "ModRate" })
            {
                // Compared as strings, because two equal literals need not share one address.
                const bool isUsed = std::find_if(uses.begin(), uses.end(), [&](const char* u) { return std::string(u) == suffix; }) != uses.end();
                (isUsed ? c.active : c.dimmed).push_back(idOf(prefix, suffix));
            }
            // Feedback stays active for all eight types, which shows that a type dims single
            // controls and not the whole module.
            c.active.push_back(idOf(prefix, "Feedback"));
            cases.push_back(std::move(c));
        }

    // Reverb types 4 "Crystal (Shimmer)" and 5 "Cloud Pad" shimmer; the others do not.
    for (const std::string prefix : { "reverb", "reverb2" })
        for (int type = 0; type <= 6; ++type)
        {
            // Size is expected to be active for all seven types, as proof that the module is on
            // while Shimmer dims.
            RuleCase c { prefix + " type " + std::to_string(type), { { idOf(prefix, "Enabled"), 1.0f }, { idOf(prefix, "Type"), float(type) } }, { idOf(prefix, "Size") }, {} };
            (type == 4 || type == 5 ? c.active : c.dimmed).push_back(idOf(prefix, "Shimmer"));
            cases.push_back(std::move(c));
        }

    // The placement of the modulation effects matters while any of them is on.
    const char* modEnables[] { "chorusEnabled", "flangerEnabled", "phaserEnabled", "tremoloEnabled" };
    cases.push_back({ "all modulation off", { { modEnables[0], 0.0f }, { modEnables[1], 0.0f }, { modEnables[2], 0.0f }, { modEnables[3], 0.0f } }, {}, { "modPosition" } });
    for (const char* on : modEnables)
    {
        RuleCase c { std::string(on) + " alone", {}, { "modPosition" }, {} };
        // All four switches are set in every case, since one left on by an earlier case would keep
        // modPosition active. Comparing pointers is enough here: both come from the same array.
        for (const char* e : modEnables)
            c.settings.push_back({ e, e == on ? 1.0f : 0.0f });
        cases.push_back(std::move(c));
    }

    // Imaging: the spread needs the widener too. The doubler shares the card but follows its own
    // switch, imaging on or off.
    const std::vector<const char*> imaging { "msBalance", "msSideAir", "widthHaas", "widenerEnabled" };
    const std::vector<const char*> doubler { "microPitchCents", "microPitchDecorrelation", "microPitchMix" };
    // Takes its first list by value and appends to that copy, so imaging and doubler can be reused
    // for the cases below.
    const auto join = [](std::vector<const char*> a, const std::vector<const char*>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    cases.push_back({ "imaging on, widener off, doubler off",
                      { { "stereoEnabled", 1.0f }, { "widenerEnabled", 0.0f }, { "microPitchEnabled", 0.0f } },
                      join(imaging, { "microPitchEnabled" }), join({ "widthSpread" }, doubler) });
    cases.push_back({ "imaging, widener and doubler on",
                      { { "stereoEnabled", 1.0f }, { "widenerEnabled", 1.0f }, { "microPitchEnabled", 1.0f } },
                      join(join(imaging, { "widthSpread", "microPitchEnabled" }), doubler), {} });
    // The widener's own switch belongs to the imaging group: it dims with imaging off even though
    // its value is on. The doubler's controls are unaffected.
    cases.push_back({ "imaging off, widener on, doubler on",
                      { { "stereoEnabled", 0.0f }, { "widenerEnabled", 1.0f }, { "microPitchEnabled", 1.0f } },
                      join(doubler, { "microPitchEnabled" }), join(imaging, { "widthSpread" }) });
    // The widener is not set here and keeps the value 1 from the case before; with imaging off the
    // spread must dim regardless.
    cases.push_back({ "imaging and doubler off", { { "stereoEnabled", 0.0f }, { "microPitchEnabled", 0.0f } },
                      { "microPitchEnabled" }, join(join(imaging, { "widthSpread" }), doubler) });
    return cases;
}
} // namespace

// Runs the rule table with direct calls to updateControlStates, then checks once that the editor
// applies the same rules without being asked.
TEST_F(PostFxPageWindow, DimsWhatTheCurrentSwitchesAndTypesLeaveWithoutEffect)
{
    auto& p = page();
    for (const auto& c : ruleCases())
    {
        SCOPED_TRACE(c.name);
        for (const auto& [id, value] : c.settings)
            setParameterValue(processor(), id, value);
        // Called directly so that no case has to wait for the editor's timer.
        p.updateControlStates(processor().apvts);
        for (const auto* id : c.active)
        {
            // Both properties are checked because they are separate: a disabled control could
            // still be drawn at full strength, and a faint one could still react.
            EXPECT_TRUE(control(id).isEnabled()) << id;
            EXPECT_FLOAT_EQ(control(id).getAlpha(), 1.0f) << id;
        }
        for (const auto* id : c.dimmed)
        {
            EXPECT_FALSE(control(id).isEnabled()) << id;
            EXPECT_FLOAT_EQ(control(id).getAlpha(), 0.4f) << id;
        }
    }

    // The editor's own refresh applies the rules: a delay switched off by the host dims on screen.
    setParameterValue(processor(), "delayEnabled", 1.0f);
    // Waiting for the enabled state first makes sure the dimming seen afterwards comes from the
    // switch-off and is not left over.
    WindowHarness::pumpUntil([&] { return control("delayFeedback").isEnabled(); });
    EXPECT_TRUE(control("delayFeedback").isEnabled());
    setParameterValue(processor(), "delayEnabled", 0.0f);
    WindowHarness::pumpUntil([&] { return ! control("delayFeedback").isEnabled(); });
    EXPECT_FLOAT_EQ(control("delayFeedback").getAlpha(), 0.4f);
    // The module's own switch must stay bright, or the delay would look impossible to turn on
    // again.
    EXPECT_FLOAT_EQ(control("delayEnabled").getAlpha(), 1.0f);
}

// Follows the curve through four states: flat, boosted at 1 kHz, switched off and switched on
// again. Probe positions are computed from the panel's size with the same geometry the drawing is
// expected to use.
TEST_F(PostFxPageWindow, PostEqDrawsItsCurveFromTheBandsAndFadesWhenSwitchedOff)
{
    auto& eq = page().postEqPanel;
    const int w = eq.getWidth(), h = eq.getHeight();
    // The height fixes the probe rows. The curve box starts at 46 and is 240 - 110 = 130 high, so
    // the 0 dB line lies at 46 + 65 = 111 and the area probe at 141.
    ASSERT_EQ(h, 240);
    const juce::Colour amber(0xffffb040), box(0xff141418);
    const int zeroLine = 46 + (h - 110) / 2;
    const int areaY = zeroLine + 30; // inside the filled area under a flat curve
    // Ten bands divide the inner width into eleven gaps, so band k, counted from 1, sits at 10 + k
    // * (w - 20) / 11. At a width of 534 the third band comes out at x = 150.
    const int flatX = static_cast<int>(10 + 3.0f * (w - 20) / 11);

    setParameterValue(processor(), "postEqEnabled", 1.0f);
    // The panel picks up parameter changes on its own timer, so it needs a tick before the repaint
    // can show the new value.
    WindowHarness::pump(pastOnePanelTick);
    harness->waitUntilPainted();
    harness->snapshot("flat");
    harness->expectPixel(eq, PixelProbe { "flat curve on the 0 dB line", { flatX, zeroLine }, amber, 24 });
    harness->expectPixel(eq, PixelProbe { "area under the curve", { flatX, areaY }, over(amber.withAlpha(0.2f), box), 6 });
    // 20 pixels above the line, where a flat curve leaves the plain box colour.
    harness->expectPixel(eq, PixelProbe { "above the flat curve", { flatX, zeroLine - 20 }, box, 6 });

    // +12 dB at 1 kHz lifts the sixth point by 0.36 of the box height.
    setParameterValue(processor(), "postEq1kHz", 12.0f);
    WindowHarness::pump(pastOnePanelTick);
    harness->waitUntilPainted();
    harness->snapshot("boost");
    const int peakX = static_cast<int>(10 + 6.0f * (w - 20) / 11);
    // 0.36 * 130 = 46.8, so the peak lies at 111 - 46.8 = 64.2, rounded to 64.
    const int peakY = static_cast<int>(std::lround(zeroLine - 0.36 * (h - 110)));
    EXPECT_EQ(eq.curvePoint(5, 12.0f).toInt(), juce::Point<int>(peakX, peakY));
    harness->expectPixel(eq, PixelProbe { "1 kHz point at +12 dB", { peakX, peakY }, amber, 24 });
    // The same row as the "above the flat curve" probe, 91, now lies below the peak at 64 and must
    // show the fill.
    harness->expectPixel(eq, PixelProbe { "filled under the peak", { peakX, zeroLine - 20 }, over(amber.withAlpha(0.2f), box), 6 });

    // Switched off with its own button: bands and captions dim within a tick, the drawing fades.
    harness->click(eq.enableToggle);
    // Reads the parameter back to prove that the click went through the button's binding and did
    // not just change its look.
    EXPECT_EQ(getParameterValue(processor(), "postEqEnabled"), 0.0f);
    WindowHarness::pumpUntil([&] { return ! eq.bandSliders.back()->isEnabled(); });
    // The wait above looks at the last slider alone; the loop then covers all ten bands and their
    // captions.
    for (size_t k = 0; k < eq.bandSliders.size(); ++k)
    {
        EXPECT_FALSE(eq.bandSliders[k]->isEnabled());
        EXPECT_FLOAT_EQ(eq.bandSliders[k]->getAlpha(), 0.4f);
        EXPECT_FALSE(eq.bandLabels[k]->isEnabled());
        EXPECT_FLOAT_EQ(eq.bandLabels[k]->getAlpha(), 0.4f);
    }
    EXPECT_EQ(eq.enableToggle.getButtonText(), "ON");
    harness->waitUntilPainted();
    harness->snapshot("off");
    // Fill and line fade by the same factor as the controls: 0.2 * 0.4 = 0.08 for the area, and
    // 0.4 for the curve. The probes use the third band, which is still at 0 dB, so the line has
    // not moved there.
    harness->expectPixel(eq, PixelProbe { "faint area", { flatX, areaY }, over(amber.withAlpha(0.08f), box), 6 });
    harness->expectPixel(eq, PixelProbe { "faint curve", { flatX, zeroLine }, over(amber.withAlpha(0.4f), box), 24 });

    harness->click(eq.enableToggle);
    WindowHarness::pumpUntil([&] { return eq.bandSliders[5]->isEnabled(); });
    EXPECT_TRUE(eq.bandSliders[5]->isEnabled());
    EXPECT_FLOAT_EQ(eq.bandLabels[5]->getAlpha(), 1.0f);
}

// Counts lit pixels to the right of the title: a plain title must be followed by a suffix, one
// that already contains the band count must not.
TEST_F(PostFxPageWindow, PostEqTitleGetsTheBandCountOnlyOnce)
{
    auto& eq = page().postEqPanel;
    // Has to match the font the panel draws its title with, since the measured width decides where
    // the search for the suffix begins.
    const juce::Font titleFont(16.0f, juce::Font::bold);
    // Counts fairly bright, nearly grey pixels. The dark box fails on brightness, and amber fails
    // on hue, with red 255 against blue 64.
    const auto dimText = [](juce::Colour c) { return c.getBrightness() > 0.35f && std::abs(c.getRed() - c.getBlue()) < 30; };
    // The panel as it paints itself: another suite's leftover window (a tooltip, say) may cover
    // this corner of the screen, so the title is read from the panel's own rendering.
    const auto litAfterTitle = [&](const juce::String& title)
    {
        // At scale 1.0 one image pixel equals one panel pixel, so the coordinates below can be
        // used directly.
        const auto image = eq.createComponentSnapshot(eq.getLocalBounds(), false, 1.0f);
        // Starts a little past the end of the title, so the title's own letters are not counted as
        // a suffix.
        const int x0 = static_cast<int>(titleFont.getStringWidthFloat(title)) + 23;
        int lit = 0;
        // Both limits are capped by the image size, so no pixel is read outside a small panel.
        for (int y = 6; y < std::min(31, image.getHeight()); ++y)
            for (int x = x0; x < std::min(x0 + 100, image.getWidth()); ++x)
                lit += dimText(image.getPixelAt(x, y)) ? 1 : 0;
        return lit;
    };

    // Switched off, the whole title is drawn faint; the suffix is looked for with the EQ on.
    eq.enableToggle.setToggleState(true, juce::sendNotificationSync);
    for (const auto& [title, expectSuffix] : { std::pair<juce::String, bool> { "POST EQ", true },
                                               std::pair<juce::String, bool> { "POST EQ (10-Band)", false } })
    {
        SCOPED_TRACE(title);
        // The next snapshot paints the new title, so no wait is needed here; TearDown restores the
        // usual one.
        eq.title = title;
        const int lit = litAfterTitle(title);
        if (expectSuffix)
            EXPECT_GT(lit, 20);
        else
            EXPECT_EQ(lit, 0);
    }
}
