/*
 * Shows a component in a real top-level X window and lets a test drive it and read back what
 * reached the screen. The constructor puts the caller's content into a frame and returns only
 * after a finished paint whose pixels have settled. Input goes straight to the frame's peer,
 * followed by a short run of the message loop. Pixel checks and snapshots read the last stored
 * capture, so after a change a test has to wait or capture again before it probes. Waits run the
 * message loop on the calling thread and throw when a paint or frame does not come in time.
 */
#include "support/WindowHarness.h"

#include "support/MessageLoop.h"
#include "support/XPixelReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <typeinfo>
#include <utility>

#ifndef VARN_SNAPSHOT_DIR
    #define VARN_SNAPSHOT_DIR ""
#endif

namespace varn::test
{
namespace
{
// Where the frame sits on the screen. Probe and mouse positions are relative to the frame, so
// these offsets do not enter them.
constexpr int windowLeft = 16;
constexpr int windowTop = 16;
// Limits that end a hung test: a sanitizer build on a busy core can take seconds for a paint.
constexpr int paintTimeoutMs = 60000;
// Unlike the other limits, running out of this one is no error: settlePixels then keeps its latest
// read.
constexpr int settleTimeoutMs = 2000;
constexpr int frameTimeoutMs = 60000;
// Twelve frames: four of the editor's 30 Hz ticks at the least.
constexpr int quietFramesForStill = 12;
// A part painted alone may blend its anti-aliased edges a few steps apart from the same part in a
// paint of everything; a display left in a state it no longer plays differs by far more.
constexpr int unlikeAFreshPaint = 16;

bool samePixels(const juce::Image& a, const juce::Image& b)
{
    // An invalid image equals nothing, not even another invalid one, so failed captures cannot
    // pass for a settled window.
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return false;
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db(b, juce::Image::BitmapData::readOnly);
    // Compared row by row, as rows may be padded in memory and the padding is not part of the
    // picture.
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp(da.getLinePointer(y), db.getLinePointer(y), static_cast<size_t>(a.getWidth() * da.pixelStride)) != 0)
            return false;
    return true;
}

juce::String describe(const juce::Component& component)
{
    juce::String text = typeid(component).name();
    if (component.getName().isNotEmpty())
        text << " \"" << component.getName() << "\"";
    return text << " " << component.getBounds().toString();
}

juce::String textOf(juce::Component& component)
{
    // Kinds without a text of their own fall through to an empty string, so a search for an empty
    // text matches the first such component.
    if (auto* button = dynamic_cast<juce::Button*>(&component))
        return button->getButtonText();
    if (auto* label = dynamic_cast<juce::Label*>(&component))
        return label->getText();
    if (auto* editor = dynamic_cast<juce::TextEditor*>(&component))
        return editor->getText();
    if (auto* combo = dynamic_cast<juce::ComboBox*>(&component))
        return combo->getText();
    if (auto* group = dynamic_cast<juce::GroupComponent*>(&component))
        return group->getText();
    return {};
}

juce::String snapshotName(const juce::String& suffix)
{
    // Null when no test is running, hence the fixed fallback name.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    juce::String name = info != nullptr ? juce::String(info->test_suite_name()) + "_" + info->name() : "snapshot";
    if (suffix.isNotEmpty())
        name << "_" << suffix;
    // Parameterised tests carry slashes in their names, which would read as folders: suite
    // "Sizes/Editor", test "Draws/0" and suffix "open" give "Sizes_Editor_Draws_0_open.png".
    return name.replaceCharacters("/ ", "__") + ".png";
}
} // namespace

namespace
{
/** Sits where the framework keeps a component's cached image: every repaint of the component
    passes through `invalidate`, and the paint goes on as without a cache. */
struct CountingImage : juce::CachedComponentImage
{
    CountingImage(juce::Component& c, std::shared_ptr<int> counter) : owner(c), repaints(std::move(counter)) {}

    void paint(juce::Graphics& g) override { owner.paintEntireComponent(g, false); }
    bool invalidateAll() override
    {
        // Returning true lets the repaint travel on to the parent and the window; false would stop
        // it here and the component would no longer be redrawn.
        ++*repaints;
        return true;
    }
    bool invalidate(const juce::Rectangle<int>&) override
    {
        ++*repaints;
        return true;
    }
    void releaseResources() override {}

    juce::Component& owner;
    // Shared with the RepaintCounter, because the component owns this object and decides when it
    // is deleted.
    std::shared_ptr<int> repaints;
};
} // namespace

RepaintCounter::RepaintCounter(juce::Component& component) : watched(component)
{
    // The component takes ownership of the raw pointer. Repaints of visible children pass up
    // through their parent, so they are counted as well.
    watched.setCachedComponentImage(new CountingImage(watched, repaints));
    // Installing the counter repaints the component once; that one is not counted.
    *repaints = 0;
}

// Clearing the image deletes the CountingImage. The watched component is held by reference and
// must still be alive here.
RepaintCounter::~RepaintCounter() { watched.setCachedComponentImage(nullptr); }

juce::Colour over(juce::Colour colour, juce::Colour background) { return background.overlaidWith(colour); }

// The largest difference of the three channels, alpha left out: (200, 100, 50) against (190, 130,
// 50) gives 30.
int colourDistance(juce::Colour a, juce::Colour b)
{
    return juce::jmax(std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                      std::abs(a.getBlue() - b.getBlue()));
}

// The top-level window: paints the backdrop and counts finished paints of itself and its children.
struct WindowHarness::Frame : juce::Component
{
    explicit Frame(juce::Colour backdropColour) : backdrop(backdropColour) { setOpaque(true); }
    void paint(juce::Graphics& g) override { g.fillAll(backdrop); }
    // The framework calls this after the children have painted, so a changed count means a pass
    // through the whole tree has ended, not merely begun.
    void paintOverChildren(juce::Graphics&) override { ++paints; }

    juce::Colour backdrop;
    int paints = 0;
};

WindowHarness::WindowHarness(juce::Component& shownContent, juce::Colour backdrop)
    : x(std::make_unique<XPixelReader>()), frame(std::make_unique<Frame>(backdrop)), content(shownContent)
{
    // The frame takes its size from the content as it is now; a content without a size still gets
    // a 1 x 1 window.
    frame->setBounds(windowLeft, windowTop, juce::jmax(1, content.getWidth()), juce::jmax(1, content.getHeight()));
    content.setTopLeftPosition(0, 0);
    frame->addAndMakeVisible(content);
    frame->addToDesktop(0);
    frame->setVisible(true);
    if (frame->getPeer() == nullptr)
        throw std::runtime_error("the window got no peer on the X display");

    // A paint that reaches the server before the window is mapped is lost, so the paint waited
    // for below is one asked for after the window shows.
    if (! pumpUntil([this] { return capture().isValid(); }, paintTimeoutMs))
        throw std::runtime_error("the window was not mapped within 60 s");
    waitUntilPainted();
}

WindowHarness::~WindowHarness()
{
    // The content belongs to the caller, so it is detached before the frame goes. The last pump
    // dispatches what the closing window left in the queue.
    frame->removeChildComponent(&content);
    frame->removeFromDesktop();
    frame.reset();
    pump(10);
}

juce::Component& WindowHarness::window() { return *frame; }

int WindowHarness::paintCount() const { return frame->paints; }

void WindowHarness::pump(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

bool WindowHarness::pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    return varn::test::pumpUntil(done, timeoutMs);
}

void WindowHarness::waitForFrames(int frames)
{
    int seen = 0;
    // Declared after `seen` and therefore destroyed before it, also when the throw below leaves
    // the function, so no callback writes to a dead counter.
    juce::VBlankAttachment counting(frame.get(), [&seen] { ++seen; });
    if (! pumpUntil([&] { return seen >= frames; }, frameTimeoutMs))
        throw std::runtime_error("the window's frames did not come within a minute");
}

void WindowHarness::waitUntilStill()
{
    // A display ticking on one frame asks for its paint there, and the framework paints on a
    // later frame at the latest: a few frames with no new paint mean nothing more is coming.
    int paints = frame->paints;
    int quietFrames = 0;
    // Only an unbroken run counts: a paint after eleven quiet frames sets the count back to 0 and
    // twelve more are needed.
    juce::VBlankAttachment watching(frame.get(), [&] {
        quietFrames = frame->paints == paints ? quietFrames + 1 : 0;
        paints = frame->paints;
    });
    if (! pumpUntil([&] { return quietFrames >= quietFramesForStill; }, frameTimeoutMs))
        throw std::runtime_error("the window did not stop painting within a minute");
    settlePixels();
}

void WindowHarness::waitUntilPainted()
{
    // Noted before the repaint is asked for. The repaint covers the whole frame, children
    // included, and is carried out by the message loop below.
    const int before = frame->paints;
    frame->repaint();
    if (! pumpUntil([&] { return frame->paints != before; }, paintTimeoutMs))
        throw std::runtime_error("the window did not paint within 60 s");
    settlePixels();
}

void WindowHarness::settlePixels()
{
    // The paint reaches the server a little later (and an expose may bring another): wait until
    // three reads in a row agree.
    auto previous = capture();
    // Counts agreeing pairs, so 2 means three equal reads: reads A, B, B, B take it through 0, 1,
    // 2.
    int agreeing = 0;
    const auto settleStart = juce::Time::getMillisecondCounter();
    // The unsigned subtraction stays right when the millisecond counter wraps: from 4294967290 to
    // 10 gives 16.
    while (agreeing < 2
           && juce::Time::getMillisecondCounter() - settleStart < static_cast<juce::uint32>(settleTimeoutMs))
    {
        pump(20);
        auto now = capture();
        agreeing = samePixels(previous, now) ? agreeing + 1 : 0;
        previous = now;
    }
    captured = previous;
}

juce::Image WindowHarness::capture()
{
    auto* peer = frame->getPeer();
    if (peer == nullptr)
        return {};
    // The X server hands out only pixels on its screen: a window reaching past the screen's edge
    // (the largest editor on a small virtual screen) is drawn by the framework's own renderer,
    // the one its X window draws with, into an image instead.
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display != nullptr && ! display->totalArea.contains(frame->getScreenBounds()))
    {
        // This runs the frame's own paint, so a capture taken this way also raises paintCount().
        captured = frame->createComponentSnapshot(frame->getLocalBounds(), true, 1.0f)
                       .convertedToFormat(juce::Image::RGB);
        return captured;
    }
    // Under X11 the native handle is the window's id carried in a pointer, hence the cast back to
    // a number.
    captured = x->capture(reinterpret_cast<unsigned long>(peer->getNativeHandle()));
    return captured;
}

const juce::Image& WindowHarness::lastCapture()
{
    // Captures only when nothing valid is stored; otherwise the stored image is returned however
    // much the window has changed since.
    if (! captured.isValid())
        capture();
    return captured;
}

namespace
{
juce::File writeSnapshot(const juce::Image& image, const juce::String& suffix)
{
    juce::File folder(VARN_SNAPSHOT_DIR);
    // With no folder configured, snapshots go beside the running executable.
    if (juce::String(VARN_SNAPSHOT_DIR).isEmpty())
        folder = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getSiblingFile("gui-snapshots");
    folder.createDirectory();

    const auto file = folder.getChildFile(snapshotName(suffix));
    // FileOutputStream appends to an existing file, so without this a second run would write its
    // PNG behind the old one.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat png;
    const bool written = image.isValid() && stream.openedOk() && png.writeImageToStream(image, stream);
    // A failed write marks the test as failed but does not stop it; the file is returned either
    // way.
    EXPECT_TRUE(written) << "snapshot not written: " << file.getFullPathName();
    return file;
}
} // namespace

juce::File WindowHarness::snapshot(const juce::String& suffix) { return writeSnapshot(lastCapture(), suffix); }

void WindowHarness::paintPendingNow()
{
    // Paints at once, without running the message loop, so no timers or other messages get in
    // between.
    if (auto* peer = frame->getPeer())
        peer->performAnyPendingRepaintsNow();
}

int WindowHarness::pixelsUnlikeAFreshPaint(const juce::String& suffix)
{
    // The order matters: the window's own state has to be captured before waitUntilPainted
    // repaints everything, which would wipe out the leftovers this looks for.
    waitUntilStill();
    const auto shown = capture();
    waitUntilPainted();
    const auto fresh = lastCapture();

    // Images of different size cannot be compared pixel by pixel, so every shown pixel counts as
    // differing.
    int differing = shown.getBounds() == fresh.getBounds() ? 0 : shown.getWidth() * shown.getHeight();
    if (differing == 0)
        for (int row = 0; row < shown.getHeight(); ++row)
            for (int column = 0; column < shown.getWidth(); ++column)
                differing += colourDistance(shown.getPixelAt(column, row), fresh.getPixelAt(column, row))
                                     > unlikeAFreshPaint ? 1 : 0;
    if (differing > 0)
    {
        writeSnapshot(shown, suffix + "_shown");
        writeSnapshot(fresh, suffix + "_fresh");
    }
    return differing;
}

juce::File WindowHarness::snapshotOf(juce::Component& topLevelWindow, const juce::String& suffix)
{
    // Reads the other window directly and leaves the stored capture alone, so later probes still
    // look at the frame. It does not wait for that window to paint.
    auto* peer = topLevelWindow.getPeer();
    EXPECT_NE(peer, nullptr) << "the window to snapshot is not on the screen";
    if (peer == nullptr)
        return {};
    return writeSnapshot(x->capture(reinterpret_cast<unsigned long>(peer->getNativeHandle())), suffix);
}

void WindowHarness::expectPixels(std::initializer_list<PixelProbe> probes)
{
    const auto& image = lastCapture();
    ASSERT_TRUE(image.isValid()) << "no capture of the window";
    for (const auto& probe : probes)
    {
        if (! image.getBounds().contains(probe.at))
        {
            // Reported and passed over, so the remaining probes are still checked.
            ADD_FAILURE() << "probe \"" << probe.name << "\" at " << probe.at.toString() << " lies outside the "
                          << image.getWidth() << " x " << image.getHeight() << " window";
            continue;
        }
        const auto seen = image.getPixelAt(probe.at.x, probe.at.y);
        EXPECT_LE(colourDistance(seen, probe.expected), probe.tolerance)
            << "probe \"" << probe.name << "\" at " << probe.at.toString() << ": saw "
            << seen.toDisplayString(false) << ", expected " << probe.expected.toDisplayString(false) << " +/- "
            << probe.tolerance;
    }
}

void WindowHarness::expectPixel(const juce::Component& child, PixelProbe probe)
{
    // The probe is a copy, moved from the child's coordinates to the window's: (5, 5) in a child
    // at (40, 30) becomes (45, 35).
    probe.at = boundsInWindow(child).getPosition() + probe.at;
    expectPixels({ probe });
}

int WindowHarness::countPixels(juce::Rectangle<int> area, const std::function<bool(juce::Colour)>& test)
{
    const auto& image = lastCapture();
    // Whatever lies outside the capture is not counted; an area wholly outside gives 0.
    area = area.getIntersection(image.getBounds());
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int px = area.getX(); px < area.getRight(); ++px)
            if (test(image.getPixelAt(px, y)))
                ++count;
    return count;
}

juce::Rectangle<int> WindowHarness::boundsInWindow(const juce::Component& child) const
{
    return frame->getLocalArea(&child, child.getLocalBounds());
}

void WindowHarness::sendMouse(juce::Point<int> windowPosition, juce::ModifierKeys modifiers)
{
    auto* peer = frame->getPeer();
    ASSERT_NE(peer, nullptr);
    // Set as well as passed on, since components may ask for the current modifiers instead of
    // reading the event's. The framework derives presses and releases from how the buttons change
    // between successive events. The X pointer itself does not move.
    juce::ModifierKeys::currentModifiers = modifiers;
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, windowPosition.toFloat(), modifiers,
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                           juce::Time::currentTimeMillis());
}

void WindowHarness::mouseMove(const juce::Component& target, juce::Point<int> local)
{
    sendMouse(frame->getLocalPoint(&target, local), {});
    pump(20);
}

void WindowHarness::mouseExit()
{
    // A point outside the frame, so no component in it remains under the mouse.
    sendMouse({ -20, -20 }, {});
    pump(20);
}

void WindowHarness::click(const juce::Component& target, juce::Point<int> local)
{
    press(frame->getLocalPoint(&target, local), juce::ModifierKeys::leftButtonModifier);
}

void WindowHarness::click(const juce::Component& target) { click(target, target.getLocalBounds().getCentre()); }

void WindowHarness::rightClick(const juce::Component& target, juce::Point<int> local)
{
    press(frame->getLocalPoint(&target, local), juce::ModifierKeys::rightButtonModifier);
}

void WindowHarness::pressAndHold(const juce::Component& target, juce::Point<int> local, int buttonModifier)
{
    const auto at = frame->getLocalPoint(&target, local);
    // Remembered so that dragTo sends its moves with the same button down. A drag is pressAndHold,
    // any number of dragTo, then release, which clears it.
    heldButton = buttonModifier;
    sendMouse(at, {});
    sendMouse(at, juce::ModifierKeys(heldButton));
    pump(20);
}

void WindowHarness::dragTo(const juce::Component& target, juce::Point<int> local)
{
    sendMouse(frame->getLocalPoint(&target, local), juce::ModifierKeys(heldButton));
    pump(20);
}

void WindowHarness::release(const juce::Component& target, juce::Point<int> local)
{
    heldButton = 0;
    sendMouse(frame->getLocalPoint(&target, local), {});
    pump(20);
}

void WindowHarness::press(juce::Point<int> windowPosition, int buttonModifier)
{
    // Three events at one spot: arrive with no button, button down, button up. The first lets the
    // target see the mouse enter before the press.
    sendMouse(windowPosition, {});
    sendMouse(windowPosition, juce::ModifierKeys(buttonModifier));
    sendMouse(windowPosition, {});
    pump(20);
}

void WindowHarness::wheel(const juce::Component& target, juce::Point<int> local, const juce::MouseWheelDetails& details)
{
    wheel(target, local, details, -1);
}

// A gap of 0 or more stamps the event exactly that long after the last one, however slowly the
// test runs; a negative gap uses the clock.
void WindowHarness::wheel(const juce::Component& target, juce::Point<int> local, const juce::MouseWheelDetails& details,
                          int millisecondsAfterLast)
{
    auto* peer = frame->getPeer();
    ASSERT_NE(peer, nullptr);
    const auto now = juce::Time::currentTimeMillis();
    if (millisecondsAfterLast >= 0)
    {
        lastWheelTime = (lastWheelTime > 0 ? lastWheelTime : now + clockOffset) + millisecondsAfterLast;
        lastWheelStampedByGap = true;
    }
    else
    {
        // Keeps a clock-stamped event at least a minute after a series stamped by gaps. With the
        // last stamp at 1000100 and the clock at 1000200, the offset becomes 59900 and the event
        // gets 1060100. The offset stays, so later clock-stamped events keep their real distances.
        if (lastWheelStampedByGap)
            clockOffset = juce::jmax(clockOffset, lastWheelTime + 60000 - now);
        lastWheelStampedByGap = false;
        // Stamps strictly rise, even for two events within the same millisecond.
        lastWheelTime = juce::jmax(lastWheelTime + 1, now + clockOffset);
    }
    juce::ModifierKeys::currentModifiers = {};
    peer->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, frame->getLocalPoint(&target, local).toFloat(),
                           lastWheelTime, details);
    pump(5);
}

void WindowHarness::pressKey(const juce::KeyPress& key)
{
    auto* peer = frame->getPeer();
    ASSERT_NE(peer, nullptr);
    // Handed to the peer, from where the framework offers it to the component with keyboard focus
    // first.
    peer->handleKeyPress(key);
    pump(20);
}

void WindowHarness::movePointer(juce::Point<int> screenPosition)
{
    // Moves the X server's real pointer, in screen coordinates, unlike mouseMove, which only hands
    // the frame an event.
    x->movePointer(screenPosition.x, screenPosition.y);
    pump(50);
}

juce::Component* findChildWithText(juce::Component& root, const juce::String& text)
{
    // Depth first: a child is tried before its own children, and those before its next sibling.
    // Hidden children are searched too; `root` itself is not tested.
    for (auto* child : root.getChildren())
    {
        if (textOf(*child) == text)
            return child;
        if (auto* found = findChildWithText(*child, text))
            return found;
    }
    return nullptr;
}

void expectInside(const juce::Component& child, const juce::Component& ancestor)
{
    // Measured in the ancestor's coordinates, so the child may be nested at any depth. Touching
    // the edge still counts as inside.
    const auto area = ancestor.getLocalArea(&child, child.getLocalBounds());
    EXPECT_TRUE(ancestor.getLocalBounds().contains(area))
        << describe(child) << " reaches outside " << describe(ancestor) << " (at " << area.toString() << ")";
}

void expectNoOverlap(const juce::Component& a, const juce::Component& b)
{
    const auto* parent = a.getParentComponent();
    const auto areaA = a.getBounds();
    // Brings `b` into the coordinates of `a`'s parent, so the two need not be siblings. Areas that
    // only share an edge, such as x 0 to 10 and 10 to 20, do not overlap.
    const auto areaB = parent != nullptr ? parent->getLocalArea(&b, b.getLocalBounds()) : b.getBounds();
    EXPECT_FALSE(areaA.intersects(areaB)) << describe(a) << " overlaps " << describe(b);
}
} // namespace varn::test
