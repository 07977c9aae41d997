// The editor's timer and its callbacks, driven tick by tick on a real processor without a window.
#include "EditorTestRig.h"

#include "tests/processor/ParamsTestProcessor.h"

#include "ui/shell/CustomImpulseResponse.h"

#include <gtest/gtest.h>

#include <vector>

using varn::test::EditorTestRig;

TEST(EditorTicks, FirstTickFeedsOnlyTheMetersThenEverySecondRefreshesOnlyThePageOnScreen)
{
    EditorTestRig rig;
    auto& editor = *rig.editor;
    editor.holdTicks(); // no message loop has run, so no tick has happened yet

    // By tab: 1 profiler, 2 synth, 3 rig, 4 fx, 5 cabinet, 6 mod.
    const Kordo::UI::ControlStateRefreshLog* pages[] { &rig.child<Kordo::UI::ProfilerView>(),
                                                      &rig.child<Kordo::UI::SynthPanel>(),
                                                      &rig.child<Kordo::UI::RigView>(),
                                                      &rig.child<Kordo::UI::PostFxView>(),
                                                      &rig.child<Kordo::UI::CabinetView>(),
                                                      &rig.child<Kordo::UI::ModMatrixPanel>() };
    // Returns a copy of the counters in the order of pages, so entry 0 belongs to tab 1. Comparing
    // whole vectors also catches a refresh of a page that is not on screen.
    const auto refreshes = [&] {
        std::vector<int> counts;
        for (const auto* page : pages)
            counts.push_back(page->controlStateUpdates);
        return counts;
    };
    auto& inputMeter = rig.child<Kordo::UI::HeaderComponent>().getMeter(0);
    const auto statusBefore = rig.statusLine().getText();

    rig.processor->engine.meters.inputLevel.store(0.5f);
    editor.timerCallback();
    // The comparison is strict: a stored level of 0.5 has to read higher than 0.5 on the meter
    // after a single tick.
    EXPECT_GT(inputMeter.level, 0.5f);
    EXPECT_EQ(rig.statusLine().getText(), statusBefore);
    // The editor opens on the chat page, which has no module page to refresh.
    for (int tick = 1; tick <= 6; ++tick)
        editor.timerCallback();
    // Seven ticks have run by now, three of them second ticks, and still no module page has been
    // refreshed.
    EXPECT_EQ(refreshes(), std::vector<int>(std::size(pages), 0));

    for (int tab = 1; tab <= 6; ++tab)
    {
        SCOPED_TRACE("tab " + std::to_string(tab));
        // Taken before the switch, so that the refresh made by opening the page is counted as
        // well.
        const auto before = refreshes();
        // The page shows its states from its first frame, then follows every second tick.
        rig.navigation().setActiveTab(tab);
        auto expected = before;
        // Tab 0, the chat page, has no entry in pages, hence the offset of one.
        expected[static_cast<size_t>(tab - 1)] += 1;
        EXPECT_EQ(refreshes(), expected);
        for (int tick = 0; tick < 6; ++tick)
            editor.timerCallback();
        // Any six ticks in a row hold three second ticks, whether the tab was opened after an odd
        // or an even one. With the opening refresh the page gains four.
        expected[static_cast<size_t>(tab - 1)] += 3;
        EXPECT_EQ(refreshes(), expected) << "only the page on screen is refreshed";
    }
}

// A page at rest decides nothing at its refreshes: no parameter has moved, so every state it would
// decide stands as it is. The refresh after a change decides again, and the control shows it.
TEST(EditorTicks, APageDecidesItsStatesOnlyAtTheRefreshAfterAParameterMoved)
{
    EditorTestRig rig;
    auto& editor = *rig.editor;
    editor.holdTicks();
    using Tab = Kordo::UI::NavigationComponent::Tab;
    // On each page, moving the governing parameter has to flip the enabled state of the dependent
    // control.
    const struct
    {
        Tab tab;
        const char* governing;
        float oneValue, otherValue; // the one it takes unless it stands there
        const char* dependent;
    } cases[] { { Tab::profiler, "targetProfile", 7.0f, 0.0f, "acousticDeColoration" },
                { Tab::synth, "synthEnabled", 1.0f, 0.0f, "synthMix" },
                { Tab::rig, "compEnabled", 1.0f, 0.0f, "compThreshold" },
                { Tab::fx, "chorusEnabled", 1.0f, 0.0f, "chorusMix" },
                { Tab::cabinet, "cabType", 0.0f, 1.0f, "cabTilt" },
                { Tab::mod, "modLfo1Sync", 1.0f, 0.0f, "modLfo1Rate" } };

    const auto pages = rig.tabPages();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.governing);
        rig.navigation().setActiveTab(c.tab);
        auto* shown = pages[static_cast<size_t>(c.tab)];
        // Scrolled pages sit inside a viewport and have to be unwrapped; a direct page such as the
        // mod matrix fails the cast and is used as it is.
        if (auto* viewport = dynamic_cast<juce::Viewport*>(shown))
            shown = viewport->getViewedComponent();
        auto* page = dynamic_cast<Kordo::UI::ControlStateRefreshLog*>(shown);
        ASSERT_NE(page, nullptr);
        auto* control = varn::test::findChild<Kordo::UI::ParameterControl>(
            *shown, [&](Kordo::UI::ParameterControl& p) { return p.parameterId == c.dependent; });
        ASSERT_NE(control, nullptr);

        // Read after the tab was opened, because opening refreshes the page by itself. The first
        // counter tells how often states were worked out, the second how often a refresh ran.
        const int decided = page->controlStateDecisions;
        const int refreshed = page->controlStateUpdates;
        for (int tick = 0; tick < 6; ++tick)
            editor.timerCallback();
        EXPECT_EQ(page->controlStateUpdates, refreshed + 3);
        EXPECT_EQ(page->controlStateDecisions, decided) << "a page at rest decided its states again";

        const bool wasActive = control->isEnabled();
        const float now = rig.processor->apvts.getRawParameterValue(c.governing)->load();
        // Picks whichever value the parameter does not hold now, since setting the same value
        // again would move nothing: compEnabled at 1 goes to 0, and at any other value goes to 1.
        varn::test::setParameterValue(*rig.processor, c.governing, now == c.oneValue ? c.otherValue : c.oneValue);
        editor.timerCallback();
        editor.timerCallback();
        // Two ticks always contain one refresh, so the change is decided exactly once. The next
        // pair of ticks shows that the decision is not repeated.
        EXPECT_EQ(page->controlStateDecisions, decided + 1);
        EXPECT_NE(control->isEnabled(), wasActive) << c.dependent << " did not follow " << c.governing;
        editor.timerCallback();
        editor.timerCallback();
        EXPECT_EQ(page->controlStateDecisions, decided + 1) << "the change was decided twice";
    }
}

namespace
{
/** Notes, in order, the path and cabinet changes a processor would see. */
struct CabinetChangeLog final : juce::ValueTree::Listener, juce::AudioProcessorValueTreeState::Listener
{
    // Listens to the tree for the path and to the parameter for the cabinet. A state without
    // cabType, as in the test of the bare state below, is followed through its tree alone.
    explicit CabinetChangeLog(juce::AudioProcessorValueTreeState& s) : state(s)
    {
        state.state.addListener(this);
        if (state.getParameter("cabType") != nullptr)
            state.addParameterListener("cabType", this);
    }
    // Both registrations hold a plain pointer to this object, so they have to go before it does.
    ~CabinetChangeLog() override
    {
        state.state.removeListener(this);
        state.removeParameterListener("cabType", this);
    }
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override
    {
        // A tree listener also hears changes in child trees, so the check against the root keeps
        // out properties that belong to nested nodes.
        if (tree == state.state && property.toString() == "cabFilePath")
            events.push_back("path " + tree[property].toString());
    }
    void parameterChanged(const juce::String&, float value) override
    {
        // What the processor would read from the tree when the choice arrives.
        events.push_back("cabType " + juce::String(juce::roundToInt(value)) + " with path "
                         + state.state["cabFilePath"].toString());
    }

    // A reference, not a copy: the state has to outlive the log, whose destructor still uses it.
    juce::AudioProcessorValueTreeState& state;
    std::vector<juce::String> events;
};

// Writes a mono WAV of 256 samples at 48 kHz and 24 bits, silent but for a 1.0 at the first
// sample. The folder must already exist.
juce::File writeImpulseFile(const juce::File& folder)
{
    auto file = folder.getChildFile("My Cab.wav");
    juce::AudioBuffer<float> impulse(1, 256);
    impulse.clear();
    impulse.setSample(0, 0, 1.0f);
    juce::WavAudioFormat wav;
    // The writer takes over the stream. Its destruction on return completes the WAV header and
    // closes the file, so the caller gets a finished file.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(file), 48000.0, 1, 24, {}, 0));
    writer->writeFromAudioSampleBuffer(impulse, 0, impulse.getNumSamples());
    return file;
}
} // namespace

TEST(EditorCabinetFile, ThePathIsInTheStateBeforeTheCabinetTurnsCustom)
{
    EditorTestRig rig;
    // Only the unique name is wanted here, and it is turned into a folder. A folder with content
    // is not removed by the TemporaryFile itself, hence the recursive delete at the end.
    const juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory());
    const auto file = writeImpulseFile(folder.getFile());

    CabinetChangeLog log(rig.processor->apvts);
    auto& cabinet = rig.child<Kordo::UI::CabinetView>();
    cabinet.customFileChosen(folder.getFile().getChildFile("missing.wav"));
    EXPECT_TRUE(log.events.empty()) << "a file that does not exist changed the rig";

    cabinet.customFileChosen(file);
    const auto path = file.getFullPathName();
    // Stops the test before the indexing below when fewer events arrived.
    ASSERT_EQ(log.events.size(), 2u);
    EXPECT_EQ(log.events[0], "path " + path);
    // The order is the point: a listener told of the cabinet choice looks up the path in the tree,
    // so switching first would give it the old path.
    EXPECT_EQ(log.events[1], "cabType 31 with path " + path);
    EXPECT_EQ(varn::test::getParameterValue(*rig.processor, "cabType"), 31.0f);

    // The next window's cabinet page starts from that file.
    rig.open();
    // Opening replaced the editor, so the cabinet reference above is dangling from here on. The
    // path is read from the processor's state, which outlives each window.
    EXPECT_EQ(rig.processor->apvts.state["cabFilePath"].toString(), path);
    folder.getFile().deleteRecursively();
}

TEST(EditorCabinetFile, AStateWithoutTheCabinetChoiceOnlyTakesThePath)
{
    // A parameter set without cabType: just one switch.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID { "tunerEnabled", 1 }, "Tuner", false));
    ParamsTestProcessor owner(std::move(layout));
    auto& bare = owner.state;

    CabinetChangeLog log(bare);
    // The path is taken as given, without a look at the disk; turning down a missing file is left
    // to customFileChosen, as the test above shows.
    Kordo::UI::useCustomImpulseResponse(bare, "/tmp/anything.wav");
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0], "path /tmp/anything.wav");
}

TEST(NavigationBar, ActiveTabBeforeAnyCallbackOnlyMarksTheButtons)
{
    // No onTabChanged is set yet, so setActiveTab has to cope with an empty callback.
    Kordo::UI::NavigationComponent navigation;
    navigation.setSize(960, 38);
    ASSERT_EQ(navigation.getNumChildComponents(), 8);

    const char* texts[] { "AI / GLOBAL", "PROFILER", "SYNTH", "RIG", "FX", "CABINET", "MOD", "ROUTING" };
    navigation.setActiveTab(Kordo::UI::NavigationComponent::rig);
    for (int tab = 0; tab < 8; ++tab)
    {
        auto& button = *dynamic_cast<juce::TextButton*>(navigation.getChildComponent(tab));
        EXPECT_EQ(button.getButtonText(), texts[tab]);
        EXPECT_EQ(button.getToggleState(), tab == 3) << texts[tab];
        EXPECT_EQ(button.findColour(juce::TextButton::buttonColourId),
                  tab == 3 ? juce::Colour(0xffffb040).withAlpha(0.3f) : juce::Colour(0xff2e2e36))
            << texts[tab];
        // The width is shared equally, 960 / 8 = 120 for each tab, with 2 px left free on every
        // side: tab 3 starts at 362 and measures 116 x 34.
        EXPECT_EQ(button.getBounds(), juce::Rectangle<int>(tab * 120 + 2, 2, 116, 34)) << texts[tab];
    }

    // A click lights its own button and reports, also when that tab is already lit.
    std::vector<int> reported;
    navigation.onTabChanged = [&reported](Kordo::UI::NavigationComponent::Tab t) { reported.push_back(t); };
    auto& fx = *dynamic_cast<juce::TextButton*>(navigation.getChildComponent(4));
    fx.triggerClick();
    fx.triggerClick();
    // triggerClick only posts a message, so nothing is reported until the message loop has run.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(reported, (std::vector<int> { 4, 4 }));
    // The second click must leave the button lit: it selects a tab and does not toggle it off.
    EXPECT_TRUE(fx.getToggleState());
}
