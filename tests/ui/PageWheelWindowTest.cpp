// A wheel turned over a scrolling page, as a player scrolls to find a card: the page moves and its
// knobs, switches and boxes pass under the still pointer, and none of them takes a notch meant
// for the page, also when the page reaches its end with notches still coming. The wheel goes in
// through the window's peer, each notch time-stamped by the test, so how the notches group into
// gestures never depends on how fast the machine delivers them.
#include "EditorTestRig.h"

#include "support/ProcessorRigs.h"
#include "ui/shell/PageViewport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

using varn::test::EditorTestRig;
using varn::test::WindowHarness;

namespace
{
using Tab = Kordo::UI::NavigationComponent::Tab;

struct ScrollingPage
{
    const char* name;
    Tab tab;
};
const ScrollingPage scrollingPages[] { { "profiler", Tab::profiler }, { "synth", Tab::synth }, { "rig", Tab::rig },
                                       { "fx", Tab::fx },             { "cabinet", Tab::cabinet } };

/** One gesture: so many notches, so far apart (in the events' own time). */
struct Gesture
{
    int notches;
    int spacingMs;
};
// A few notches at a leisurely pace, a long flick, and between.
const Gesture gestures[] { { 6, 100 }, { 15, 30 }, { 10, 60 } };
// What X gives the framework for one notch of a real wheel.
constexpr float notchDelta = 50.0f / 256.0f;
// Longer than any rest between two gestures of one player.
constexpr int restBetweenGesturesMs = 5000;
constexpr int pointerColumns = 7;

/** Every parameter's value, in the processor's order. */
std::vector<float> parameterValues(juce::AudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back(parameter->getValue());
    return values;
}

/** The names of the parameters whose values differ. */
juce::String changedParameters(juce::AudioProcessor& processor, const std::vector<float>& before)
{
    juce::StringArray changed;
    const auto now = parameterValues(processor);
    for (size_t i = 0; i < now.size() && i < before.size(); ++i)
        if (now[i] != before[i])
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(processor.getParameters()[static_cast<int>(i)]))
                changed.add(withId->paramID + " " + juce::String(before[i]) + " -> " + juce::String(now[i]));
    return changed.joinIntoString(", ");
}

/** Whether a wheel notch at this place, starting a gesture, would go to a control rather than
    to the page: a knob or fader that acts now (a dimmed one hands the wheel on). */
bool takesTheWheel(juce::Component* under)
{
    for (auto* c = under; c != nullptr; c = c->getParentComponent())
    {
        if (dynamic_cast<juce::Viewport*>(c) != nullptr)
            return false;
        if (auto* slider = dynamic_cast<juce::Slider*>(c))
            return slider->isEnabled() && slider->isScrollWheelEnabled();
    }
    return false;
}

/** Any control on the page: a knob or fader, or anything else a notch could pass over. */
bool overAnyControl(juce::Component* under)
{
    for (auto* c = under; c != nullptr; c = c->getParentComponent())
    {
        if (dynamic_cast<juce::Viewport*>(c) != nullptr)
            return false;
        if (dynamic_cast<juce::Slider*>(c) != nullptr || dynamic_cast<juce::ComboBox*>(c) != nullptr)
            return true;
    }
    return false;
}

/** The first knob that acts now and lies whole in the view, in the view's coordinates. */
Kordo::UI::AutomationSlider* firstKnobInView(juce::Viewport& viewport)
{
    Kordo::UI::AutomationSlider* found = nullptr;
    varn::test::findChild<Kordo::UI::AutomationSlider>(*viewport.getViewedComponent(), [&](Kordo::UI::AutomationSlider& knob) {
        const auto inView = viewport.getLocalArea(&knob, knob.getLocalBounds());
        if (! knob.isShowing() || ! knob.isEnabled() || ! viewport.getLocalBounds().contains(inView))
            return false;
        found = &knob;
        return true;
    });
    return found;
}
/** The text of the first choice box that acts and lies whole in the view: the box listens to
    its text, so a notch over it is handed to the page twice, by the text and by the box. */
juce::Label* firstChoiceTextInView(juce::Viewport& viewport)
{
    juce::Label* found = nullptr;
    varn::test::findChild<juce::ComboBox>(*viewport.getViewedComponent(), [&](juce::ComboBox& box) {
        const auto inView = viewport.getLocalArea(&box, box.getLocalBounds());
        if (! box.isShowing() || ! box.isEnabled() || ! viewport.getLocalBounds().contains(inView))
            return false;
        for (auto* child : box.getChildren())
            if ((found = dynamic_cast<juce::Label*>(child)) != nullptr)
                return true;
        return false;
    });
    return found;
}

/** A point of the view's upper half over no control at all, where a notch is the page's. */
std::optional<juce::Point<int>> pageBackground(juce::Viewport& viewport)
{
    auto& page = *viewport.getViewedComponent();
    for (int y = 2; y < viewport.getViewHeight() / 2; y += 4)
        for (int x = 2; x < viewport.getViewWidth(); x += 4)
            if (! overAnyControl(page.getComponentAt(page.getLocalPoint(&viewport, juce::Point<int> { x, y }))))
                return juce::Point<int> { x, y };
    return std::nullopt;
}
} // namespace

// Down from the top and up from the bottom, each gesture from every pointer column long enough to
// carry the page to its end and past it: not one parameter moves on any scrolling page.
TEST(PageWheelWindow, AGestureThatScrollsAPageTurnsNoControlUnderThePointer)
{
    EditorTestRig rig;
    rig.editor->setSize(1000, 750);
    WindowHarness harness(*rig.editor);
    const auto pages = rig.tabPages();
    auto& processor = *rig.processor;

    for (const auto& scrolling : scrollingPages)
    {
        SCOPED_TRACE(scrolling.name);
        harness.click(rig.tabButton(static_cast<int>(scrolling.tab)));
        auto* viewport = dynamic_cast<juce::Viewport*>(pages[static_cast<size_t>(scrolling.tab)]);
        ASSERT_NE(viewport, nullptr);
        auto& page = *viewport->getViewedComponent();
        const int end = page.getHeight() - viewport->getViewHeight();
        ASSERT_GT(end, 0) << "the page scrolls at the smallest size";

        int gesturesOverControls = 0;
        for (const auto& gesture : gestures)
            for (const bool down : { true, false })
                for (int column = 0; column < pointerColumns; ++column)
                {
                    viewport->setViewPosition(0, down ? 0 : end);
                    const int x = (2 * column + 1) * viewport->getViewWidth() / (2 * pointerColumns);
                    // The gesture starts over the page, not over a control: a control under the
                    // pointer when the wheel starts takes the wheel, as it should.
                    juce::Point<int> pointer { x, viewport->getViewHeight() / 3 };
                    while (pointer.y < viewport->getViewHeight()
                           && takesTheWheel(page.getComponentAt(page.getLocalPoint(viewport, pointer))))
                        ++pointer.y;
                    if (pointer.y >= viewport->getViewHeight())
                        continue;

                    const auto before = parameterValues(processor);
                    juce::MouseWheelDetails notch {};
                    notch.deltaY = down ? -notchDelta : notchDelta;
                    const int start = viewport->getViewPositionY();
                    bool overControl = false;
                    int step = 0;
                    for (int n = 0; n < gesture.notches; ++n)
                    {
                        overControl = overControl || overAnyControl(page.getComponentAt(page.getLocalPoint(viewport, pointer)));
                        harness.wheel(*viewport, pointer, notch, n == 0 ? restBetweenGesturesMs : gesture.spacingMs);
                        if (n == 0)
                            step = std::abs(viewport->getViewPositionY() - start);
                    }
                    gesturesOverControls += overControl ? 1 : 0;
                    const auto what = juce::String(gesture.notches) + " notches " + juce::String(gesture.spacingMs)
                                      + " ms apart " + (down ? "down" : "up") + " at x " + juce::String(x);
                    EXPECT_EQ(changedParameters(processor, before), juce::String()) << what << " moved these";
                    // Every notch scrolls the page by the same step until its end.
                    EXPECT_GT(step, 0) << what;
                    EXPECT_EQ(viewport->getViewPositionY(),
                              juce::jlimit(0, end, start + (down ? 1 : -1) * gesture.notches * step))
                        << what << ": not one step per notch up to the end";
                }
        EXPECT_GT(gesturesOverControls, 0) << "controls passed under the pointer";
    }
}

// The knob's own wheel stays where no page scrolls: once the wheel has rested after a page
// scroll, and on a page that fits its view, a notch over a knob turns it by one notch.
TEST(PageWheelWindow, AKnobTakesTheWheelAfterTheRestAndWhereThePageFitsItsView)
{
    const struct
    {
        const char* name;
        Tab tab;
        int width, height;
        bool scrolls;
    } cases[] { { "fx page, smallest window", Tab::fx, 1000, 750, true },
                { "synth page, largest window", Tab::synth, 2000, 1400, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EditorTestRig rig;
        // Knobs that act: a dimmed knob hands the wheel on.
        ASSERT_EQ(varn::test::applyEveryModuleOn(*rig.processor), juce::StringArray());
        rig.editor->setSize(c.width, c.height);
        WindowHarness harness(*rig.editor);
        harness.click(rig.tabButton(static_cast<int>(c.tab)));
        auto* viewport = dynamic_cast<juce::Viewport*>(rig.tabPages()[static_cast<size_t>(c.tab)]);
        ASSERT_NE(viewport, nullptr);
        ASSERT_EQ(viewport->canScrollVertically(), c.scrolls);
        auto& page = *viewport->getViewedComponent();

        // A gesture that starts over the page, then the pointer comes to rest on a knob.
        juce::Point<int> background { 5, viewport->getViewHeight() / 2 };
        ASSERT_FALSE(overAnyControl(page.getComponentAt(page.getLocalPoint(viewport, background))));
        juce::MouseWheelDetails notch {};
        notch.deltaY = -notchDelta;
        for (int n = 0; n < 3; ++n)
            harness.wheel(*viewport, background, notch, n == 0 ? restBetweenGesturesMs : 100);
        /** One notch over the first knob in view, `afterMs` after the last notch; whether the
            knob turned by exactly one notch (the page then stands still) or not at all. */
        const auto notchOverAKnob = [&](int afterMs) {
            auto* knob = firstKnobInView(*viewport);
            if (knob == nullptr)
                throw std::runtime_error("no knob in view");
            const auto onKnob = viewport->getLocalPoint(knob, knob->getLocalBounds().getCentre());
            const int towardsMiddle = knob->getValue() > knob->getMinimum() ? -1 : 1;
            const double before = knob->getValue();
            const double oneNotch = knob->valueAfterWheelNotches(towardsMiddle);
            const int stood = viewport->getViewPositionY();
            notch.deltaY = static_cast<float>(towardsMiddle) * notchDelta;
            harness.wheel(*viewport, onKnob, notch, afterMs);
            if (knob->getValue() == before)
                return false;
            EXPECT_NEAR(knob->getValue(), oneNotch, knob->getInterval() / 2);
            EXPECT_EQ(viewport->getViewPositionY(), stood) << "a notch both turned a knob and scrolled";
            return true;
        };

        // 100 ms after the page's last notch the gesture goes on: the page's, where it scrolls.
        EXPECT_EQ(notchOverAKnob(100), ! c.scrolls);
        // After the rest the knob under the pointer turns.
        EXPECT_TRUE(notchOverAKnob(static_cast<int>(Kordo::UI::WheelGesture::restMilliseconds)));
    }
}

// A fast spin as the X server stamps it: several notches in one millisecond (816, 817, 817, 817,
// 817, 817 ms). And a notch over a choice box's text, which the page is handed twice, by the text
// and by the box that listens to it. Each notch scrolls the page by one step, none is lost and
// none counts twice, over the page and over the text alike, on every scrolling page.
TEST(PageWheelWindow, NotchesStampedAlikeEachScrollOnceAndADoubleDeliveryOnlyOnce)
{
    EditorTestRig rig;
    // Choice boxes that act: a dimmed one hands the wheel on without listening twice.
    ASSERT_EQ(varn::test::applyEveryModuleOn(*rig.processor), juce::StringArray());
    rig.editor->setSize(1000, 750);
    WindowHarness harness(*rig.editor);
    const auto pages = rig.tabPages();

    juce::MouseWheelDetails notch {};
    notch.deltaY = -notchDelta;
    // Six notches of one spin: the first after a rest, the second a millisecond later, the rest
    // in that same millisecond.
    const std::vector<int> spin { restBetweenGesturesMs, 1, 0, 0, 0, 0 };
    const int spinNotches = static_cast<int>(spin.size());

    juce::StringArray pagesWithChoiceText;
    for (const auto& scrolling : scrollingPages)
    {
        SCOPED_TRACE(scrolling.name);
        harness.click(rig.tabButton(static_cast<int>(scrolling.tab)));
        auto* viewport = dynamic_cast<juce::Viewport*>(pages[static_cast<size_t>(scrolling.tab)]);
        ASSERT_NE(viewport, nullptr);
        const int end = viewport->getViewedComponent()->getHeight() - viewport->getViewHeight();
        const auto background = pageBackground(*viewport);
        ASSERT_TRUE(background.has_value()) << "no bare page in view";

        /** Where the page stands after these notches over `pointer`, from the top. */
        const auto scrolledBy = [&](juce::Point<int> pointer, const std::vector<int>& gaps) {
            viewport->setViewPosition(0, 0);
            for (const int gap : gaps)
                harness.wheel(*viewport, pointer, notch, gap);
            return viewport->getViewPositionY();
        };

        const int step = scrolledBy(*background, { restBetweenGesturesMs });
        ASSERT_GT(step, 0);
        ASSERT_GT(end, 2 * step) << "the page scrolls further than two notches";
        const int spun = juce::jmin(end, spinNotches * step);
        EXPECT_EQ(scrolledBy(*background, spin), spun) << "six notches of a fast spin over the page";

        viewport->setViewPosition(0, 0);
        if (auto* text = firstChoiceTextInView(*viewport))
        {
            pagesWithChoiceText.add(scrolling.name);
            const auto onText = viewport->getLocalPoint(text, text->getLocalBounds().getCentre());
            EXPECT_EQ(scrolledBy(onText, { restBetweenGesturesMs }), step) << "one notch over a choice box's text";
            EXPECT_EQ(scrolledBy(onText, spin), spun)
                << "six notches of a fast spin starting over a choice box's text";
        }
    }
    EXPECT_TRUE(pagesWithChoiceText.contains("fx")) << "pages with a choice box in view: "
                                                    << pagesWithChoiceText.joinIntoString(", ");
}
