#include "ui/shell/PluginEditor.h"

#include "assistant/ExpertView.h"
#include "presets/PresetBrowserModal.h"
#include "processor/PluginProcessor.h"
#include "ui/pages/CabinetView.h"
#include "ui/pages/ModMatrixPanel.h"
#include "ui/pages/PostFxView.h"
#include "ui/pages/ProfilerView.h"
#include "ui/pages/RigView.h"
#include "ui/pages/SynthPanel.h"
#include "ui/routing/BacksideCanvas.h"
#include "ui/routing/PatchController.h"
#include "ui/shell/AboutModal.h"
#include "ui/shell/AudioSettingsModal.h"
#include "ui/shell/CustomImpulseResponse.h"
#include "ui/shell/GlyphCacheRoom.h"
#include "ui/shell/PageViewport.h"
#include "services/StandaloneMode.h"

namespace
{
using Tab = Kordo::UI::NavigationComponent::Tab;

const juce::String defaultStatusText = juce::String("Varn Amp") + " | " + "Hover over a parameter for details.";
const juce::Colour statusTextColour(0xffc8c8d0);

constexpr int headerHeight = 85;
constexpr int presetRowHeight = 35;
constexpr int presetBarWidth = 450;
constexpr int presetBarHeight = 31;
constexpr int tabRowHeight = 48;
constexpr int statusRowHeight = 30;
constexpr int pageMargin = 15;
// A scrolled page lays itself out at this height first and then reports the height it needs.
constexpr int layoutProbeHeight = 1000;
constexpr int noiseDots = 2000;
// The distinct glyphs (a character of a font at a size) one paint of the whole window may draw:
// the editor's pages and the preset browser over them.
constexpr int glyphCacheRoom = 1024;

/** A page that scrolls vertically only; the viewport shows the page but never owns it. Added
    hidden: the chosen tab shows it. */
std::unique_ptr<juce::Viewport> makeViewport(juce::Component& parent, juce::Component& page)
{
    auto viewport = std::make_unique<Kordo::UI::PageViewport>();
    viewport->setScrollBarsShown(true, false, true, false);
    viewport->setViewedComponent(&page, false);
    parent.addAndMakeVisible(*viewport);
    viewport->setVisible(false);
    return viewport;
}

/** The page lays itself out at the content width first (and at probeHeight), then takes the
    height it asks for, or fills the page area where fillsArea and it asks for less. A page taller
    than the area scrolls, and its scroll bar stands in the margin right of the area, beside the
    page rather than over its right-hand cards. */
template <typename Page>
void layOutScrolledPage(juce::Viewport* viewport, Page* page, juce::Rectangle<int> content,
                        int probeHeight = layoutProbeHeight, bool fillsArea = false)
{
    if (viewport == nullptr || page == nullptr)
        return;
    page->setSize(content.getWidth(), probeHeight);
    const bool scrolls = page->contentHeight > content.getHeight();
    viewport->setBounds(content.withWidth(content.getWidth() + (scrolls ? viewport->getScrollBarThickness() : 0)));
    page->setBounds(0, 0, content.getWidth(),
                    fillsArea ? juce::jmax(content.getHeight(), page->contentHeight) : page->contentHeight);
}
} // namespace

KordoAudioProcessorEditor::KordoAudioProcessorEditor(KordoAudioProcessor& owner)
    : juce::AudioProcessorEditor(owner), header(owner), presetBar(*owner.presetManager), audioProcessor(owner)
{
    setLookAndFeel(&lookAndFeel);
    // The editor fills all of itself with the window's colour: whatever holds it (the app's
    // window, a host's) need not paint under it.
    setOpaque(true);
    // Making the look-and-feel (its default typeface) has just emptied the glyph cache.
    Kordo::UI::makeRoomInGlyphCache(glyphCacheRoom);

    auto& state = owner.apvts;
    const std::pair<Kordo::UI::AutomationSlider*, const char*> knobs[] {
        { &header.getInputKnob(), "masterInputGain" },
        { &header.getMasterKnob(), "masterVol" },
        { &header.getPanKnob(), "masterPan" }
    };
    for (const auto& [knob, id] : knobs)
    {
        knob->valueTreeState = &state;
        knob->parameterId = id;
    }

    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    tunerAttachment = std::make_unique<ButtonAttachment>(state, "tunerEnabled", header.getTunerButton());
    inputAttachment = std::make_unique<SliderAttachment>(state, "masterInputGain", header.getInputKnob());
    masterAttachment = std::make_unique<SliderAttachment>(state, "masterVol", header.getMasterKnob());
    panAttachment = std::make_unique<SliderAttachment>(state, "masterPan", header.getPanKnob());
    limiterAttachment = std::make_unique<ButtonAttachment>(state, "masterLimiter", header.getLimiterButton());

    addAndMakeVisible(header);
    addAndMakeVisible(navigation);
    addAndMakeVisible(presetBar);
    statusLine.setJustificationType(juce::Justification::centredLeft);
    statusLine.setColour(juce::Label::textColourId, statusTextColour);
    statusLine.setFont(juce::Font(13.0f, juce::Font::plain));
    statusLine.setText(defaultStatusText, juce::dontSendNotification);
    addAndMakeVisible(statusLine);

    rigPage = std::make_unique<Kordo::UI::RigView>(state);
    profilerPage = std::make_unique<Kordo::UI::ProfilerView>(state);
    synthPage = std::make_unique<Kordo::UI::SynthPanel>(state);
    const auto cabFilePath = state.state.getProperty("cabFilePath", juce::String()).toString();
    cabinetPage = std::make_unique<Kordo::UI::CabinetView>(
        state, owner, cabFilePath, [&state](const juce::String& path) { Kordo::UI::useCustomImpulseResponse(state, path); });
    postFxPage = std::make_unique<Kordo::UI::PostFxView>(state);
    modPage = std::make_unique<Kordo::UI::ModMatrixPanel>(state);
    chatPage = std::make_unique<Kordo::UI::ExpertView>(state, *owner.aiController);

    rigViewport = makeViewport(*this, *rigPage);
    profilerViewport = makeViewport(*this, *profilerPage);
    synthViewport = makeViewport(*this, *synthPage);
    postFxViewport = makeViewport(*this, *postFxPage);

    // The cabinet page fills the page area, but its dual-microphone panel ends 684 px down: a
    // window shorter than 912 px (the default 880 and the smallest 750 among them) scrolls it
    // rather than cutting off the panel's lower rows, its file buttons included.
    cabinetViewport = makeViewport(*this, *cabinetPage);
    addAndMakeVisible(*modPage);
    addAndMakeVisible(*chatPage);

    navigation.onTabChanged = [this](Tab tab) { showTab(tab); };
    navigation.setActiveTab(Tab::aiGlobal);

    patchController = std::make_unique<Kordo::UI::Backside::PatchController>(state, owner.presetManager.get());
    routingPage = std::make_unique<Kordo::UI::Backside::BacksideCanvas>(*patchController, owner.engine.graph);
    addAndMakeVisible(*routingPage);
    routingPage->setVisible(false);

    header.onLogoClicked = [this] {
        if (aboutBox == nullptr)
            return;
        aboutBox->refreshUpdateSection();
        bringOverlayToFront(*aboutBox);
    };
    header.onSettingsClicked = [this] { openAudioSettings(); };
    aboutBox = std::make_unique<VarnAmp::AboutModal>(&owner);
    addChildComponent(*aboutBox);

    setResizable(true, true);
    setResizeLimits(1000, 750, 2000, 1400);
    setSize(1100, 880);

    presetBar.onOpenBrowser = [this] {
        if (presetBrowser == nullptr)
            return;
        presetBrowser->refreshLibrary({}, {});
        bringOverlayToFront(*presetBrowser);
    };
    presetBrowser = std::make_unique<Kordo::UI::PresetBrowserModal>(*owner.presetManager);
    addChildComponent(*presetBrowser);
    presetBrowser->setBounds(getLocalBounds());
    presetBrowser->onClose = [this] {
        if (presetBrowser != nullptr)
            presetBrowser->setVisible(false);
    };

    setWantsKeyboardFocus(true);
}

KordoAudioProcessorEditor::~KordoAudioProcessorEditor()
{
    // Children still point at the look-and-feel member, which dies before them.
    setLookAndFeel(nullptr);
}

void KordoAudioProcessorEditor::showTab(Tab tab)
{
    shownTab = tab;
    // The page shows its controls' states from its first frame, not a refresh later.
    refreshShownPage();

    profilerViewport->setVisible(tab == Tab::profiler);
    rigViewport->setVisible(tab == Tab::rig);
    synthViewport->setVisible(tab == Tab::synth);
    cabinetViewport->setVisible(tab == Tab::cabinet);
    postFxViewport->setVisible(tab == Tab::fx);
    modPage->setVisible(tab == Tab::mod);
    chatPage->setVisible(tab == Tab::aiGlobal);
    if (routingPage != nullptr)
        routingPage->setVisible(tab == Tab::routing);

    if (tab == Tab::aiGlobal)
    {
        chatPage->chatInput.messageEditor.grabKeyboardFocus();
        chatPage->repaint();
    }
    else if (tab == Tab::routing && routingPage != nullptr)
    {
        routingPage->grabKeyboardFocus();
    }
}

void KordoAudioProcessorEditor::paint(juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));

    // A fixed seed draws the same faint grain on every repaint, so partial repaints match.
    juce::Random random(42);
    g.setColour(juce::Colours::white.withAlpha(0.015f));
    for (int i = 0; i < noiseDots; ++i)
    {
        const float x = random.nextFloat() * static_cast<float>(width);
        const float y = random.nextFloat() * static_cast<float>(height);
        g.fillRect(x, y, 1.0f, 1.0f);
    }

    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.drawHorizontalLine(headerHeight, 0.0f, static_cast<float>(width));
    g.setColour(juce::Colour(KelvarisLookAndFeel::accent).withAlpha(0.12f));
    g.drawHorizontalLine(headerHeight + 1, 0.0f, static_cast<float>(width));

    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.fillRect(0, height - statusRowHeight, width, statusRowHeight);
    g.setColour(juce::Colours::white.withAlpha(0.05f));
    g.drawLine(0.0f, static_cast<float>(height - statusRowHeight), static_cast<float>(width),
               static_cast<float>(height - statusRowHeight), 1.0f);
}

void KordoAudioProcessorEditor::resized()
{
    auto area = getLocalBounds();
    header.setBounds(area.removeFromTop(headerHeight));

    const auto presetRow = area.removeFromTop(presetRowHeight);
    const int presetWidth = juce::jmin(presetBarWidth, presetRow.getWidth());
    presetBar.setBounds(presetRow.getX() + (presetRow.getWidth() - presetWidth) / 2,
                        presetRow.getY() + (presetRow.getHeight() - presetBarHeight) / 2, presetWidth, presetBarHeight);

    navigation.setBounds(area.removeFromTop(tabRowHeight).reduced(20, 5));
    statusLine.setBounds(area.removeFromBottom(statusRowHeight).reduced(pageMargin, 0));

    const auto content = area.reduced(pageMargin);
    layOutScrolledPage(rigViewport.get(), rigPage.get(), content);
    layOutScrolledPage(profilerViewport.get(), profilerPage.get(), content);
    layOutScrolledPage(synthViewport.get(), synthPage.get(), content);
    layOutScrolledPage(postFxViewport.get(), postFxPage.get(), content);

    // The cabinet page is laid out at the page area's size first; only a page that needs more
    // grows past it.
    layOutScrolledPage(cabinetViewport.get(), cabinetPage.get(), content, content.getHeight(), true);

    juce::Component* const directPages[] { modPage.get(), chatPage.get(), routingPage.get() };
    for (auto* page : directPages)
        if (page != nullptr)
            page->setBounds(content);

    juce::Component* const overlays[] { aboutBox.get(), presetBrowser.get(), audioSettings.get() };
    for (auto* overlay : overlays)
        if (overlay != nullptr)
            overlay->setBounds(getLocalBounds());
}

void KordoAudioProcessorEditor::bringOverlayToFront(juce::Component& overlay)
{
    overlay.setVisible(true);
    overlay.toFront(true);
}

void KordoAudioProcessorEditor::openAudioSettings()
{
    if (audioSettings == nullptr)
    {
        auto* deviceManager = Kordo::UI::runsAsStandaloneApp() ? Kordo::UI::standaloneDeviceManager() : nullptr;
        if (deviceManager == nullptr)
            return;
        audioSettings = std::make_unique<VarnAmp::AudioSettingsModal>(*deviceManager, audioProcessor,
                                                                     Kordo::UI::standaloneInputMute());
        addChildComponent(*audioSettings);
        audioSettings->setBounds(getLocalBounds());
    }
    bringOverlayToFront(*audioSettings);
}

void KordoAudioProcessorEditor::timerCallback()
{
    const auto& meters = audioProcessor.engine.meters;
    header.updateMeters(meters.inputLevel.load(std::memory_order_relaxed),
                        meters.outputLevelLeft.load(std::memory_order_relaxed),
                        meters.outputLevelRight.load(std::memory_order_relaxed),
                        meters.gateGainReduction.load(std::memory_order_relaxed),
                        meters.compGainReduction.load(std::memory_order_relaxed),
                        meters.limiterGainReduction.load(std::memory_order_relaxed));

    if (++tickCount % 2 != 0)
        return;

    updateStatusLine();
    refreshShownPage();
}

void KordoAudioProcessorEditor::refreshShownPage()
{
    // Only the page on screen: a hidden page's states are set again the moment its tab shows it,
    // so refreshing all six would cost five pages' look-ups for nothing, fifteen times a second.
    auto& state = audioProcessor.apvts;
    switch (shownTab)
    {
        case Tab::profiler: if (profilerPage != nullptr) profilerPage->updateControlStates(state); break;
        case Tab::synth: if (synthPage != nullptr) synthPage->updateControlStates(state); break;
        case Tab::rig: if (rigPage != nullptr) rigPage->updateControlStates(state); break;
        case Tab::fx: if (postFxPage != nullptr) postFxPage->updateControlStates(state); break;
        case Tab::cabinet: if (cabinetPage != nullptr) cabinetPage->updateControlStates(state); break;
        case Tab::mod: if (modPage != nullptr) modPage->updateControlStates(state); break;
        case Tab::aiGlobal:
        case Tab::routing:
        default: break;
    }
}

void KordoAudioProcessorEditor::updateStatusLine()
{
    juce::String candidate;
    if (auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse())
        if (auto* client = dynamic_cast<juce::TooltipClient*>(under))
            candidate = client->getTooltip();

    if (candidate == lastStatusText)
        return;
    lastStatusText = candidate;
    statusLine.setText(candidate.isNotEmpty() ? candidate : defaultStatusText, juce::dontSendNotification);
}
