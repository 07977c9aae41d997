/*
 * Wraps a plug-in holder in a desktop window whose content stacks the mute banner over the
 * plug-in's editor. Sizes flow both ways: when the editor resizes itself, the content fits itself
 * around it and the window follows, while a drag of the window goes through the constrainer, which
 * applies the editor's own limits. The content reaches the processor through the holder, so the
 * holder is made first and must outlive it. Teardown and reset therefore both stop the audio,
 * clear the constrainer's pointer and delete the content before the plug-in goes.
 */
#include "ui/shell/StandaloneWindow.h"

#include "services/StandaloneMode.h"
#include "ui/shell/KelvarisLookAndFeel.h"
#include "ui/shell/PluginEditor.h"

namespace Kordo::UI
{
namespace
{
const juce::Colour bannerBackground(0xff2a2110);
const juce::Colour bannerRule(KelvarisLookAndFeel::accent);
const juce::Colour bannerText(0xffffd9a0);

enum MenuItem
{
    // Counting starts at 1 because a popup menu reports 0 when it is dismissed without a choice;
    // handleMenuResult lets that fall through to its default case.
    audioSettingsItem = 1,
    saveStateItem,
    loadStateItem,
    resetItem
};
} // namespace

// ---------------------------------------------------------------------------------------------

StandaloneWindow::MutedInputBanner::MutedInputBanner(std::function<void()> openSettings)
{
    setOpaque(true);
    message.setText("Audio input is muted to avoid feedback loop", juce::dontSendNotification);
    message.setFont(juce::Font(14.0f, juce::Font::plain));
    message.setColour(juce::Label::textColourId, bannerText);
    addAndMakeVisible(message);

    settingsButton.setButtonText("Settings...");
    settingsButton.setColour(juce::TextButton::buttonColourId, juce::Colour(KelvarisLookAndFeel::buttonBody));
    settingsButton.setColour(juce::TextButton::textColourOffId, juce::Colour(KelvarisLookAndFeel::accent));
    settingsButton.setTooltip("Open the audio settings, where the input can be unmuted");
    settingsButton.onClick = std::move(openSettings);
    addAndMakeVisible(settingsButton);
}

void StandaloneWindow::MutedInputBanner::paint(juce::Graphics& g)
{
    auto area = getLocalBounds();
    g.setColour(bannerRule.withAlpha(0.6f));
    g.fillRect(area.removeFromBottom(1));
    g.setColour(bannerBackground);
    g.fillRect(area);
}

void StandaloneWindow::MutedInputBanner::resized()
{
    // In a banner 600 wide and 30 high this leaves 590 by 22: the button takes the right 90, the
    // gap 8, and the message the remaining 492.
    auto area = getLocalBounds().reduced(5, 4);
    settingsButton.setBounds(area.removeFromRight(90));
    area.removeFromRight(8);
    message.setBounds(area);
}

// ---------------------------------------------------------------------------------------------

StandaloneWindow::Content::Content(StandaloneWindow& window)
    : banner([&window] { window.openAudioSettings(); }), owner(window)
{
    auto& holder = owner.getPluginHolder();
    auto* processor = holder.processor.get();
    // A processor without an editor of its own gets the framework's generic one. Either way this
    // component owns the editor and has to report its deletion, as the destructor does.
    editor.reset(processor->hasEditor() ? processor->createEditorIfNeeded()
                                        : new juce::GenericAudioProcessorEditor(*processor));

    addChildComponent(banner);
    if (editor != nullptr)
    {
        // This is how a resize that starts in the editor reaches fitToEditor.
        editor->addComponentListener(this);
        addAndMakeVisible(*editor);
    }

    // The value now shares its source with the holder's mute setting, so a change made elsewhere,
    // such as in the settings, arrives in valueChanged.
    inputMuted.referTo(holder.getMuteInputValue());
    // Without both an input and an output there is no loop to guard against, and no banner.
    if (holder.getProcessorHasPotentialFeedbackLoop())
    {
        // Adding a listener does not report the present value, so the first state is read by hand.
        // Where no loop is possible nothing listens, and bannerShown stays false.
        inputMuted.addListener(this);
        bannerShown = static_cast<bool>(inputMuted.getValue());
    }
    banner.setVisible(bannerShown);
    fitToEditor();
}

StandaloneWindow::Content::~Content()
{
    inputMuted.removeListener(this);
    if (editor != nullptr)
    {
        editor->removeComponentListener(this);
        // The processor has to forget its active editor while the object still exists; otherwise
        // it would keep a pointer to a deleted editor. That needs the holder and its processor
        // alive here.
        owner.getPluginHolder().processor->editorBeingDeleted(editor.get());
        editor = nullptr;
    }
}

void StandaloneWindow::Content::valueChanged(juce::Value&)
{
    bannerShown = static_cast<bool>(inputMuted.getValue());
    banner.setVisible(bannerShown);
    fitToEditor();
}

void StandaloneWindow::Content::componentMovedOrResized(juce::Component&, bool, bool)
{
    // The editor resized itself (its corner, or a size it chose): the window follows.
    if (! fittingEditor)
        fitToEditor();
}

void StandaloneWindow::Content::fitToEditor()
{
    if (editor == nullptr)
        return;
    // resized() below moves the editor, which calls componentMovedOrResized; the flag stops that
    // from starting another fit. It also tells resized() to leave the editor's size alone.
    const juce::ScopedValueSetter<bool> fitting(fittingEditor, true);
    // Measured in this component's coordinates, so the editor's transform counts: an 800 by 500
    // editor scaled by 1.5 takes 1200 by 750, and a shown banner makes the content 780 high.
    const auto editorArea = getLocalArea(editor.get(), editor->getLocalBounds());
    setSize(editorArea.getWidth(), editorArea.getHeight() + (bannerShown ? MutedInputBanner::height : 0));
    // setSize calls resized() only when the size differs, so this call places the children in the
    // other case too.
    resized();
}

void StandaloneWindow::Content::resized()
{
    auto area = getLocalBounds();
    if (bannerShown)
        banner.setBounds(area.removeFromTop(MutedInputBanner::height));
    if (editor == nullptr)
        return;
    // A component's bounds are set before its transform applies, so the wanted corner goes through
    // the inverse. Under a banner and a scale of 2, (0, 30) becomes (0, 15), which the transform
    // puts back at (0, 30).
    const auto position = area.getTopLeft().toFloat().transformedBy(editor->getTransform().inverted());
    // While fitting, the editor's size is the given and only its place is set. Otherwise the
    // window was resized and the editor takes the space left, within its own limits; a size change
    // there returns through componentMovedOrResized, which fits the content to what the editor
    // settled on.
    if (fittingEditor)
        editor->setTopLeftPosition(position.roundToInt());
    else
        editor->setBoundsConstrained(editor->getLocalArea(this, area.toFloat()).withPosition(position).toNearestInt());
}

juce::ComponentBoundsConstrainer* StandaloneWindow::Content::getEditorConstrainer() const
{
    return editor != nullptr ? editor->getConstrainer() : nullptr;
}

juce::BorderSize<int> StandaloneWindow::Content::computeBorder() const
{
    // Adds up what surrounds the editor: the native frame where the peer knows it (zero until
    // then), the title bar and window border, and the banner on top. A content border of 27 on top
    // becomes 57 while the banner shows.
    juce::BorderSize<int> frame;
    if (auto* peer = owner.getPeer())
        if (const auto size = peer->getFrameSizeIfPresent())
            frame = *size;
    return frame.addedTo(owner.getContentComponentBorder())
        .addedTo(juce::BorderSize<int>(bannerShown ? MutedInputBanner::height : 0, 0, 0, 0));
}

// ---------------------------------------------------------------------------------------------

void StandaloneWindow::EditorConstrainer::checkBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                                      const juce::Rectangle<int>& limits, bool stretchingTop,
                                                      bool stretchingLeft, bool stretchingBottom, bool stretchingRight)
{
    // There is no content during a reset or teardown, and an editor may have no limits; the
    // window's own limits then apply.
    auto* editorLimits = content != nullptr ? content->getEditorConstrainer() : nullptr;
    if (editorLimits == nullptr)
    {
        ComponentBoundsConstrainer::checkBounds(bounds, previous, limits, stretchingTop, stretchingLeft,
                                                stretchingBottom, stretchingRight);
        return;
    }

    // The editor's limits apply to what is left of the window for it; the window keeps the edge
    // opposite the one dragged.
    const auto border = content->computeBorder();
    // Kept because the editor's check, working on the smaller rectangle, may move it as well as
    // resize it. The requested position is put back first, then the edge opposite the drag is
    // pinned. Dragging the left edge of a window from 100 to 50 with its right edge at 900 asks
    // for a width of 850; if the limits allow 820, the right edge stays at 900 and the left lands
    // at 80.
    const auto requested = bounds;
    border.subtractFrom(bounds);
    editorLimits->checkBounds(bounds, border.subtractedFrom(previous), limits, stretchingTop, stretchingLeft,
                              stretchingBottom, stretchingRight);
    border.addTo(bounds);
    bounds = bounds.withPosition(requested.getPosition());
    if (stretchingTop && ! stretchingBottom)
        bounds = bounds.withBottomY(previous.getBottom());
    if (! stretchingTop && stretchingBottom)
        bounds = bounds.withY(previous.getY());
    if (stretchingLeft && ! stretchingRight)
        bounds = bounds.withRightX(previous.getRight());
    if (! stretchingLeft && stretchingRight)
        bounds = bounds.withX(previous.getX());
}

// ---------------------------------------------------------------------------------------------

StandaloneWindow::StandaloneWindow(const juce::String& title, juce::PropertySet* settings)
    : juce::DocumentWindow(title,
                           juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
                           juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
{
    setConstrainer(&constrainer);
    // The false puts these buttons on the right, which leaves the left end of the title bar to the
    // Options button.
    setTitleBarButtonsRequired(juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);
    // The qualified call passes by the window class's own version, which warns against adding
    // children beside the content component.
    juce::Component::addAndMakeVisible(optionsButton);
    optionsButton.setTriggeredOnMouseDown(true);
    optionsButton.onClick = [this] { showOptionsMenu(); };

    // The holder makes the processor, opens the audio device and restores the saved state.
    pluginHolder = std::make_unique<juce::StandalonePluginHolder>(settings, false);
    // A plain pointer is registered, so the destructor replaces it with null before it deletes the
    // holder.
    registerStandaloneHolder(pluginHolder.get());

    updateContent();
    // initialBounds reads the window's current size, which updateContent has just set from the
    // editor.
    setBoundsConstrained(initialBounds());
    if (auto* editor = getContent() != nullptr ? getContent()->getEditor() : nullptr)
        setResizable(editor->isResizable(), false);
}

StandaloneWindow::~StandaloneWindow()
{
    if (auto* settings = pluginHolder->settings.get())
    {
        settings->setValue("windowX", getX());
        settings->setValue("windowY", getY());
    }
    // The order matters: the audio lets go of the processor, the constrainer drops its borrowed
    // pointer, and the content goes while the holder it calls in its destructor is still there.
    pluginHolder->stopPlaying();
    constrainer.content = nullptr;
    clearContentComponent();
    registerStandaloneHolder(nullptr);
    pluginHolder = nullptr;
}

juce::Rectangle<int> StandaloneWindow::initialBounds() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const int width = getWidth(), height = getHeight();
    // Where the player left the window, kept on screen.
    if (auto* settings = pluginHolder->settings.get())
    {
        constexpr int unset = -100;
        const int x = settings->getIntValue("windowX", unset), y = settings->getIntValue("windowY", unset);
        if (x != unset && y != unset)
            if (const auto* display = displays.getDisplayForRect({ x, y, width, height }))
            {
                const auto screen = display->userArea;
                // On a screen from 0 to 1920 an 800 wide window may start between 0 and 1120, so a
                // saved 1500 becomes 1120. For a window larger than the screen the inner jmax
                // keeps the upper limit from falling below the lower one, and the window starts at
                // the left or top edge.
                return { juce::jlimit(screen.getX(), juce::jmax(screen.getX(), screen.getRight() - width), x),
                         juce::jlimit(screen.getY(), juce::jmax(screen.getY(), screen.getBottom() - height), y), width,
                         height };
            }
    }
    const auto* primary = displays.getPrimaryDisplay();
    // With no display at all the stand-by area has the window's own size, which works out to
    // position (0, 0).
    const auto area = primary != nullptr ? primary->userArea : juce::Rectangle<int>(width, height);
    return { area.getCentreX() - width / 2, area.getCentreY() - height / 2, width, height };
}

void StandaloneWindow::updateContent()
{
    auto* content = new Content(*this);
    constrainer.content = content;
    // The window takes ownership, and the true makes it follow the content's size from now on,
    // which carries fitToEditor's result to the window.
    setContentOwned(content, true);
}

void StandaloneWindow::openAudioSettings()
{
    auto* content = getContent();
    // The cast gives null for missing content, a missing editor and the generic editor alike, and
    // each of these ends at the framework's dialog.
    if (auto* editor = dynamic_cast<KordoAudioProcessorEditor*>(content != nullptr ? content->getEditor() : nullptr))
        editor->openAudioSettings();
    else
        pluginHolder->showAudioSettingsDialog();
}

void StandaloneWindow::resetToDefaultState()
{
    pluginHolder->stopPlaying();
    constrainer.content = nullptr;
    clearContentComponent();
    pluginHolder->deletePlugin();
    // Without this the old state would still be in the settings to be restored. The window's place
    // and the device set-up are stored under other keys and stay.
    if (auto* settings = pluginHolder->settings.get())
        settings->removeValue("filterState");
    pluginHolder->createPlugin();
    updateContent();
    pluginHolder->startPlaying();
}

void StandaloneWindow::closeButtonPressed()
{
    // The destructor stores only the window's place, so the plug-in's state has to be saved here.
    pluginHolder->savePluginState();
    juce::JUCEApplicationBase::quit();
}

void StandaloneWindow::resized()
{
    juce::DocumentWindow::resized();
    // Runs after the base class has laid out the title bar. A 26 high title bar gives a button 18
    // high, from 6 to 24.
    optionsButton.setBounds(8, 6, 60, getTitleBarHeight() - 8);
}

void StandaloneWindow::showOptionsMenu()
{
    juce::PopupMenu menu;
    menu.addItem(audioSettingsItem, "Audio/MIDI Settings...");
    menu.addSeparator();
    menu.addItem(saveStateItem, "Save current state...");
    menu.addItem(loadStateItem, "Load a saved state...");
    menu.addSeparator();
    menu.addItem(resetItem, "Reset to default state");
    // The menu answers after this method has returned, and the window may be gone by then; the
    // safe pointer is null in that case and the answer is dropped.
    juce::Component::SafePointer<StandaloneWindow> self(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&optionsButton), [self](int result) {
        if (self != nullptr)
            self->handleMenuResult(result);
    });
}

void StandaloneWindow::handleMenuResult(int result)
{
    switch (result)
    {
        case audioSettingsItem: openAudioSettings(); break;
        case saveStateItem: pluginHolder->askUserToSaveState(); break;
        case loadStateItem: pluginHolder->askUserToLoadState(); break;
        case resetItem: resetToDefaultState(); break;
        default: break;
    }
}
} // namespace Kordo::UI
