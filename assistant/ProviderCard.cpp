/*
 * Builds, lays out and paints a single provider's card, and turns a connection state into a status
 * line and a coloured dot. The constructor adds only the controls its provider needs, so resized()
 * has to branch on the provider in the same way. Callbacks and listeners lead from the controls
 * back into the card, while a click on the card's own surface goes out through onSelect.
 * setConnectionStatus() stores the state, the text and the latency together; paint() reads them
 * later to choose the dot's colour and glow.
 */
#include "assistant/ProviderCard.h"

#include "assistant/ProviderDefaults.h"
#include "ui/shell/KelvarisLookAndFeel.h"

namespace Kordo::UI
{
namespace
{
using Kordo::AI::NetworkClient;
using Kordo::AI::ProviderDefaults;

using Palette = KelvarisLookAndFeel;
// Opaque ARGB values. Two of them have a second use: slowAmber also marks a running test, and
// fastGreen is also the local provider's accent, so changing either shows in both places.
constexpr juce::uint32 cardFill = 0xff151518;
constexpr juce::uint32 idleOutline = 0xff2d2d34;
constexpr juce::uint32 idleBadgeText = 0xff55555d;
constexpr juce::uint32 placeholderGrey = 0xff808080;
constexpr juce::uint32 fastGreen = 0xff44ffaa;
constexpr juce::uint32 slowAmber = 0xffffaa00;
constexpr juce::uint32 sluggishBlue = 0xff00d0ff;
constexpr juce::uint32 failureRed = 0xffff3333;

// The status line holds this many characters; a longer text is cut and shown whole as tooltip.
constexpr int wholeStatusCharacters = 24;
constexpr int cutStatusCharacters = 22;

juce::String titleOf(NetworkClient::Provider provider)
{
    switch (provider)
    {
        case NetworkClient::Gemini: return "Google Gemini";
        case NetworkClient::Anthropic: return "Anthropic Claude";
        case NetworkClient::OpenAI: return "OpenAI / Compatible API";
        case NetworkClient::Local:
        default: return "Local LLM";
    }
}
} // namespace

ProviderCard::ProviderCard(Provider cardProvider, Kordo::AI::AiController& aiController,
                           std::function<void(Provider)> selectCallback)
    : provider(cardProvider), controller(aiController), onSelect(std::move(selectCallback))
{
    // The card takes the keyboard focus when Return ends an edit, so the editor's focus loss saves.
    setWantsKeyboardFocus(true);
    // paint() picks the hover outline from isMouseOver(), so the card has to repaint whenever the
    // mouse enters or leaves.
    setRepaintsOnMouseActivity(true);

    addLabel(titleLabel, titleOf(provider), juce::Font(16.0f, juce::Font::bold), Palette::mainText);

    if (isLocal())
    {
        // lmStudioSelected() compares against ID 2, so the IDs must stay in step with it. They
        // start at 1 because a ComboBox keeps 0 for "nothing selected".
        serverTypeBox.addItem(ProviderDefaults::ollama, 1);
        serverTypeBox.addItem(ProviderDefaults::lmStudio, 2);
        serverTypeBox.setSelectedId(1, juce::dontSendNotification);
        // Added after the first selection, so choosing the default type does not count as a change
        // by the user.
        serverTypeBox.addListener(this);
        addAndMakeVisible(serverTypeBox);
    }

    modelBox.addListener(this);
    // The chooser asks for its list through this callback; `done` is passed on so
    // refreshModelList() can tell it when the models are there.
    modelBox.loader = [this](std::function<void()> done) { refreshModelList(std::move(done)); };
    addAndMakeVisible(modelBox);

    addEditor(customModelEditor, false);
    customModelEditor.setTextToShowWhenEmpty("Enter custom model ID...", juce::Colour(placeholderGrey));
    customModelEditor.setColour(juce::TextEditor::outlineColourId, juce::Colour(Palette::accent).withAlpha(0.2f));
    // Has to follow addEditor(), which makes every editor it adds visible.
    customModelEditor.setVisible(false);

    // One label serves two captions: it stands above the server address on the local card and
    // above the key on the others.
    addLabel(keyLabel, isLocal() ? "Base URL:" : "API Key:", juce::Font(12.0f), Palette::mainText);

    if (isLocal())
    {
        addEditor(localUrlEditor, false);
        addLabel(tokenLabel, "Auth Token (Optional):", juce::Font(11.0f), Palette::mainText);
        addEditor(tokenEditor, true);
        addButton(showTokenButton, [this] { toggleMask(tokenEditor, showTokenButton); });
    }
    else
    {
        addEditor(apiKeyEditor, true);
        addButton(showKeyButton, [this] { toggleMask(apiKeyEditor, showKeyButton); });
    }

    if (provider == NetworkClient::OpenAI)
    {
        addLabel(openAiUrlLabel, "Base URL (Optional):", juce::Font(11.0f), Palette::mainText);
        addEditor(openAiUrlEditor, false);
        // Only a hint: the editor itself stays empty, so its text still tells an untouched address
        // from a typed one.
        openAiUrlEditor.setTextToShowWhenEmpty(ProviderDefaults::openaiBaseUrl, juce::Colour(placeholderGrey));
    }

    addButton(testButton, [this] { testConnection(); });

    addLabel(statusLabel, {}, juce::Font(12.0f), Palette::secondaryText);
    // Unlike the other labels it keeps the mouse, so its tooltip (the whole status) can show.
    statusLabel.setInterceptsMouseClicks(true, false);
    // Comes last because it writes to the status label, which must be set up by then; the empty
    // text becomes "Disconnected".
    setConnectionStatus(disconnected, {});
}

// removeListener() ignores a listener that was never added, so one list covers all five editors,
// whichever of them this provider uses.
ProviderCard::~ProviderCard()
{
    // Editors give away the focus while they are destroyed; that must not save a half-gone card.
    for (auto* editor : { &customModelEditor, &apiKeyEditor, &localUrlEditor, &openAiUrlEditor, &tokenEditor })
        editor->removeListener(this);
    modelBox.removeListener(this);
    serverTypeBox.removeListener(this);
}

void ProviderCard::addEditor(juce::TextEditor& editor, bool masked)
{
    editor.setColour(juce::TextEditor::backgroundColourId, juce::Colour(Palette::fieldBackground));
    if (masked)
        editor.setPasswordCharacter('*');
    editor.addListener(this);
    addAndMakeVisible(editor);
}

void ProviderCard::toggleMask(juce::TextEditor& editor, juce::TextButton& button)
{
    // A password character of 0 means plain text. The button names the next action, not the
    // current state: unmasking turns its text to "Hide". Its initial "Show" therefore fits only an
    // editor that starts masked.
    const bool masked = editor.getPasswordCharacter() != 0;
    editor.setPasswordCharacter(masked ? 0 : (juce::juce_wchar) '*');
    button.setButtonText(masked ? "Hide" : "Show");
}

void ProviderCard::addLabel(juce::Label& label, const juce::String& text, juce::Font font, juce::uint32 colour)
{
    label.setText(text, juce::dontSendNotification);
    label.setFont(font);
    label.setColour(juce::Label::textColourId, juce::Colour(colour));
    label.setJustificationType(juce::Justification::centredLeft);
    // A click on a caption is a click on the card (it selects an inactive one).
    label.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(label);
}

void ProviderCard::addButton(juce::TextButton& button, std::function<void()> onClick)
{
    button.setColour(juce::TextButton::buttonColourId, juce::Colour(Palette::buttonBody));
    button.onClick = std::move(onClick);
    addAndMakeVisible(button);
}

//==============================================================================
void ProviderCard::setConnectionStatus(int state, const juce::String& text)
{
    statusState = state;
    // Forgets the previous test's latency, so it cannot colour the dot of a new status.
    latencyMs = -1;
    switch (state)
    {
        case disconnected: statusText = text.isEmpty() ? juce::String("Disconnected") : text; break;
        case busy: statusText = text.isEmpty() ? juce::String("Testing Connection...") : text; break;
        case connected:
        {
            statusText = text;
            // "OK (250 ms)": the number between the last '(' and the first "ms".
            const int ms = text.indexOf("ms");
            // In "OK (250 ms)" the bracket is at 3 and "ms" at 8, so characters 4 to 7, "250 ",
            // are trimmed and read as 250. Without both marks in this order latencyMs stays -1,
            // which the dot shows as green.
            const int open = text.lastIndexOfChar('(');
            if (ms >= 0 && open >= 0 && open < ms)
                latencyMs = text.substring(open + 1, ms).trim().getIntValue();
            break;
        }
        // Covers `failed` and any unknown state: the text is taken as given, even when empty, and
        // the dot turns red.
        default: statusText = text; break;
    }

    // A text of 24 characters is shown whole; one of 30 becomes its first 22 and three dots.
    // statusText keeps the full wording for the tooltip.
    const auto shown = statusText.length() > wholeStatusCharacters ? statusText.substring(0, cutStatusCharacters) + "..."
                                                                  : statusText;
    statusLabel.setText(shown, juce::dontSendNotification);
    statusLabel.setTooltip(statusText);
    repaint();
}

juce::Colour ProviderCard::accentColour() const
{
    switch (provider)
    {
        case NetworkClient::Gemini: return juce::Colour(Palette::accent);
        case NetworkClient::Anthropic: return juce::Colour(0xffe05a47);
        case NetworkClient::OpenAI: return juce::Colour(0xff00a67e);
        case NetworkClient::Local:
        default: return juce::Colour(fastGreen);
    }
}

juce::Colour ProviderCard::statusDotColour() const
{
    switch (statusState)
    {
        case disconnected: return juce::Colour(idleBadgeText);
        case busy: return juce::Colour(slowAmber);
        case connected:
            // The larger limit must be tested first, or it would never be reached. Both limits are
            // exclusive: 250 is still green, 251 to 1000 amber, 1001 and above blue.
            if (latencyMs > 1000)
                return juce::Colour(sluggishBlue);
            if (latencyMs > 250)
                return juce::Colour(slowAmber);
            return juce::Colour(fastGreen); // fast, or no latency in the text
        default: return juce::Colour(failureRed);
    }
}

juce::Rectangle<float> ProviderCard::statusDotBounds() const
{
    // Follows the test button, so it is meaningful only after resized(). The dot covers 12 to 22
    // pixels right of the button, just before the status label, which starts at 25; beside a 24
    // pixel button it sits 7 pixels down.
    const auto button = testButton.getBounds();
    return { static_cast<float>(button.getRight() + 12), static_cast<float>(button.getY() + (button.getHeight() - 10) / 2),
             10.0f, 10.0f };
}

//==============================================================================
void ProviderCard::mouseUp(const juce::MouseEvent&)
{
    // An empty callback must not be called, as std::function would throw. The card does not mark
    // itself active here; it only reports the choice.
    if (onSelect && ! isActive)
        onSelect(provider);
}

void ProviderCard::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto accent = accentColour();
    g.setColour(juce::Colour(cardFill));
    g.fillRoundedRectangle(bounds, 8.0f);

    const float w = bounds.getWidth();
    const float h = bounds.getHeight();
    if (isActive)
    {
        g.setColour(accent);
        g.drawRoundedRectangle(bounds.reduced(1.0f), 8.0f, 2.5f);

        // Right-aligned, and jmin keeps the left edge from going below 0 on a narrow card. At a
        // width of 300 the strip starts at 175, and after the margins the badge spans 180 to 295.
        const auto badge = juce::Rectangle<float>(w - juce::jmin(w, 125.0f), 0.0f, juce::jmin(w, 125.0f), juce::jmin(h, 32.0f))
                               .reduced(5.0f, 4.0f);
        g.setColour(accent.withAlpha(0.2f));
        g.fillRoundedRectangle(badge, 10.0f);
        g.setColour(accent);
        g.drawRoundedRectangle(badge, 10.0f, 1.2f);
        g.fillEllipse(badge.getX() + 10.0f, badge.getCentreY() - 3.0f, 6.0f, 6.0f);
        g.setFont(juce::Font(10.0f, juce::Font::bold));
        g.drawText("ACTIVE ENGINE", badge.withTrimmedLeft(20.0f), juce::Justification::centredLeft, false);
    }
    else if (isMouseOver())
    {
        // isMouseOver() leaves out children, so this outline goes away over an editor or button
        // but stays over the captions, which let the mouse through.
        g.setColour(accent.withAlpha(0.4f));
        g.drawRoundedRectangle(bounds.reduced(0.5f), 8.0f, 1.2f);
    }
    else
    {
        g.setColour(juce::Colour(idleOutline));
        g.drawRoundedRectangle(bounds.reduced(0.5f), 8.0f, 1.0f);

        const auto badge = juce::Rectangle<float>(w - juce::jmin(w, 80.0f), 0.0f, juce::jmin(w, 80.0f), juce::jmin(h, 32.0f))
                               .reduced(5.0f);
        g.setColour(juce::Colour(idleOutline));
        g.fillRoundedRectangle(badge, 8.0f);
        g.setColour(juce::Colour(idleBadgeText));
        g.drawRoundedRectangle(badge, 8.0f, 1.0f);
        g.setFont(juce::Font(10.0f));
        g.drawText("INACTIVE", badge, juce::Justification::centred, false);
    }

    const auto dot = statusDotBounds();
    auto colour = statusDotColour();
    // A testPulse from 0 to 1 gives an alpha from 0.3 to 1, so the dot never fades out completely
    // during a test.
    if (statusState == busy)
        colour = colour.withAlpha(0.3f + 0.7f * testPulse);
    if (statusState == connected || statusState == failed)
    {
        const auto centre = dot.getCentre();
        // A radial fade that reaches full transparency at 12 pixels, exactly the radius of the 24
        // pixel circle, so the glow has no visible rim. It is drawn before the dot, which then
        // lies on top.
        g.setGradientFill(juce::ColourGradient(colour, centre, colour.withAlpha(0.0f), centre.translated(12.0f, 0.0f), true));
        g.fillEllipse(juce::Rectangle<float>(24.0f, 24.0f).withCentre(centre));
    }
    g.setColour(colour);
    g.fillEllipse(dot);
}

void ProviderCard::resized()
{
    auto area = getLocalBounds().reduced(12);
    const int width = area.getWidth();
    // Each call cuts its row off the top of the shared `area`, so the order of the calls is the
    // order of the rows on screen. Once the height is used up, rows come out with height 0.
    const auto takeRow = [&area](int height, int gapBelow) {
        auto row = area.removeFromTop(height);
        area.removeFromTop(gapBelow);
        return row;
    };

    titleLabel.setBounds(takeRow(24, 4).withWidth(juce::jmin(width, 200)));
    if (isLocal())
        serverTypeBox.setBounds(takeRow(22, 4));

    // Must run before the visibility checks below, because a hidden control takes no row and the
    // rows beneath it move up.
    updateModelRowVisibility();
    if (modelBox.isVisible())
    {
        auto row = takeRow(22, 4);
        // The local card has no room for a row of its own: the typed ID sits beside the chooser.
        if (isLocal() && customModelEditor.isVisible())
            customModelEditor.setBounds(row.removeFromRight(row.getWidth() / 2).withTrimmedLeft(4));
        modelBox.setBounds(row);
    }
    if (customModelEditor.isVisible() && ! isLocal())
        customModelEditor.setBounds(takeRow(22, 4));

    if (provider == NetworkClient::OpenAI)
    {
        openAiUrlLabel.setBounds(takeRow(14, 0));
        openAiUrlEditor.setBounds(takeRow(22, 4));
    }

    keyLabel.setBounds(takeRow(14, 0));
    const auto layOutMaskedRow = [&](juce::TextEditor& editor, juce::TextButton& button) {
        auto row = takeRow(22, 0);
        // The button takes its 55 pixels first; the editor gets width - 60, which leaves a gap of
        // 5 between them.
        button.setBounds(row.removeFromRight(55));
        editor.setBounds(row.withWidth(width - 60));
    };
    if (isLocal())
    {
        localUrlEditor.setBounds(takeRow(22, 4));
        tokenLabel.setBounds(takeRow(14, 0));
        layOutMaskedRow(tokenEditor, showTokenButton);
    }
    else
    {
        layOutMaskedRow(apiKeyEditor, showKeyButton);
    }

    area.removeFromTop(6);
    // The last row shrinks when the card is too short. A local card with its model row, or an
    // OpenAI card with the custom ID editor open, needs a height of 210 for full rows: 156 above,
    // 6 of gap, 24 here and 24 of margins.
    const auto row = area.removeFromTop(juce::jmin(area.getHeight(), 24));
    testButton.setBounds(row.withWidth(juce::jmin(width, 115)));
    // Placed after the button because it starts from the button's new right edge; the 25 pixels
    // between them hold the status dot.
    statusLabel.setBounds(row.withX(testButton.getRight() + 25).withWidth(juce::jmin(width - 115, 180)));
}
} // namespace Kordo::UI
