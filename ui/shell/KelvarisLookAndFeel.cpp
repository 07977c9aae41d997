/*
 * Gives the framework's widgets one common look by overriding its drawing and measuring hooks. The
 * constructor fills a colour table and takes shared handles to the decoded pictures; later the
 * framework calls the hooks while it lays out and paints. Some colours come from that table
 * through findColour, where a component's own setting wins, and others are fixed constants used
 * directly. Measuring and painting go in pairs: a font or text area worked out in one method is
 * used again by the method that draws, so the two must change together. Popup items pass their
 * text to the font hook through a member set for the length of one call.
 */
#include "ui/shell/KelvarisLookAndFeel.h"

#include "ui/shell/FieldCaret.h"
#include "ui/shell/KnobValueText.h"
#include "ui/shell/NameFont.h"
#include "ui/shell/RepaintingAlertWindow.h"

#include "BinaryData.h"

#include <cmath>

namespace
{
// Turns the class's packed ARGB constants into colours, so a ternary can pick between two plain
// numbers before the conversion.
juce::Colour colour(juce::uint32 argb) { return juce::Colour(argb); }
// withAlpha replaces the opacity rather than multiplying it, so the argument is the final opacity
// of the accent: accentAt(0.3f) is 30 per cent opaque.
juce::Colour accentAt(float alpha) { return juce::Colour(KelvarisLookAndFeel::accent).withAlpha(alpha); }
} // namespace

// One decoded set of pictures, made in full when the struct is constructed, since each member is
// initialised by a decode. Data the framework can't read yields a null image rather than an error,
// so a bad resource shows up as a missing picture.
struct KelvarisLookAndFeel::Pictures
{
    // Decoded here rather than through the framework's image cache: the cache wakes the program
    // every two seconds for as long as it holds a picture, and the editor holds these as long as
    // it is open, minimised or not.
    static juce::Image decode(const char* data, int size) { return juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size)); }

    const juce::Image knobVintage = decode(BinaryData::knob_vintage_png, BinaryData::knob_vintage_pngSize);
    const juce::Image pilotLight = decode(BinaryData::pilot_light_png, BinaryData::pilot_light_pngSize);
    const juce::Image panelSteel = decode(BinaryData::panel_steel_png, BinaryData::panel_steel_pngSize);
    const juce::Image frontPanelTolex = decode(BinaryData::front_panel_tolex_png, BinaryData::front_panel_tolex_pngSize);
    const juce::Image rackScrew = decode(BinaryData::rack_screw_png, BinaryData::rack_screw_pngSize);
    const juce::Image jackSocket = decode(BinaryData::jack_socket_png, BinaryData::jack_socket_pngSize);
    const juce::Image industrialMesh = decode(BinaryData::industrial_mesh_png, BinaryData::industrial_mesh_pngSize);
    const juce::Image premiumTolex = decode(BinaryData::premium_tolex_png, BinaryData::premium_tolex_pngSize);
    const juce::Image vintageCloth = decode(BinaryData::vintage_cloth_png, BinaryData::vintage_cloth_pngSize);
    const juce::Image carbonFiber = decode(BinaryData::carbon_fiber_png, BinaryData::carbon_fiber_pngSize);
    const juce::Image cabStadium = decode(BinaryData::cab_stadium_png, BinaryData::cab_stadium_pngSize);
    const juce::Image cabVintageBright = decode(BinaryData::cab_vintage_bright_png, BinaryData::cab_vintage_bright_pngSize);
    const juce::Image cabVintageMuffled = decode(BinaryData::cab_vintage_muffled_png, BinaryData::cab_vintage_muffled_pngSize);
    const juce::Image cabOpenBack = decode(BinaryData::cab_open_back_png, BinaryData::cab_open_back_pngSize);
    const juce::Image cabDoom = decode(BinaryData::cab_doom_png, BinaryData::cab_doom_pngSize);
    const juce::Image cabBoxy = decode(BinaryData::cab_boxy_png, BinaryData::cab_boxy_pngSize);
};

// Sets the typeface name before anything else, then the colours, then the picture handles. Nothing
// is drawn here; the work shows once a component uses this look.
KelvarisLookAndFeel::KelvarisLookAndFeel()
{
#if JUCE_LINUX
    // JUCE 7 has no glyph fallback and picks Liberation Sans before DejaVu Sans when both are
    // installed; Liberation lacks the gear and play symbols the editor draws.
    setDefaultSansSerifTypefaceName("DejaVu Sans");
#endif

    const auto accentColour = colour(accent);
    // Defaults that components read back through findColour; a colour set on a component itself
    // takes precedence over them. The entries of 0x00000000 are fully transparent, so a label's
    // background and a slider text box's outline leave what lies behind them visible.
    const std::pair<int, juce::Colour> table[] {
        { juce::ResizableWindow::backgroundColourId, colour(windowBackground) },
        { juce::Slider::rotarySliderFillColourId, accentColour },
        { juce::Slider::rotarySliderOutlineColourId, colour(sliderTrack) },
        { juce::Slider::thumbColourId, accentColour },
        { juce::Slider::trackColourId, colour(sliderTrack) },
        { juce::Slider::backgroundColourId, colour(windowBackground) },
        { juce::Slider::textBoxTextColourId, colour(mainText) },
        { juce::Slider::textBoxBackgroundColourId, colour(fieldBackground) },
        { juce::Slider::textBoxOutlineColourId, juce::Colour(0x00000000) },
        { juce::TextButton::buttonColourId, colour(buttonBody).withAlpha(0.8f) },
        { juce::TextButton::buttonOnColourId, accentAt(0.9f) },
        { juce::TextButton::textColourOffId, colour(mainText) },
        { juce::TextButton::textColourOnId, colour(windowBackground) },
        { juce::ToggleButton::textColourId, colour(secondaryText) },
        { juce::ToggleButton::tickColourId, accentColour },
        { juce::ToggleButton::tickDisabledColourId, colour(unlitLamp) },
        { juce::Label::textColourId, colour(secondaryText) },
        { juce::Label::backgroundColourId, juce::Colour(0x00000000) },
        { juce::ComboBox::backgroundColourId, colour(comboBackground) },
        { juce::ComboBox::textColourId, colour(mainText) },
        { juce::ComboBox::outlineColourId, accentAt(0.35f) },
        { juce::ComboBox::arrowColourId, accentColour },
        { juce::ComboBox::focusedOutlineColourId, accentColour },
        { juce::PopupMenu::backgroundColourId, colour(comboBackground) },
        { juce::PopupMenu::textColourId, colour(mainText) },
        { juce::PopupMenu::highlightedBackgroundColourId, accentAt(0.25f) },
        { juce::PopupMenu::highlightedTextColourId, accentColour },
        { juce::TextEditor::backgroundColourId, colour(fieldBackground) },
        { juce::TextEditor::textColourId, colour(mainText) },
        { juce::TextEditor::outlineColourId, accentAt(0.3f) },
        { juce::TextEditor::focusedOutlineColourId, accentColour },
        { juce::TextEditor::highlightColourId, accentAt(0.3f) },
        { juce::ScrollBar::thumbColourId, accentAt(0.45f) },
        { juce::ScrollBar::trackColourId, colour(comboBackground) },
        { juce::ListBox::backgroundColourId, colour(fieldBackground) },
        { juce::ListBox::textColourId, colour(mainText) },
        { juce::AlertWindow::backgroundColourId, colour(windowBackground) },
        { juce::AlertWindow::textColourId, colour(mainText) },
        { juce::AlertWindow::outlineColourId, accentAt(0.2f) },
    };
    for (const auto& [id, value] : table)
        setColour(id, value);

    loadImages();
}

// Defined here, where Pictures is a complete type, because destroying what holds the pictures can
// need the full definition.
KelvarisLookAndFeel::~KelvarisLookAndFeel() = default;

// Copies handles, not pixels: a juce::Image refers to counted shared pixel data. Painting into one
// of these members would therefore change the picture for the other holders too, unless it is
// duplicated first.
void KelvarisLookAndFeel::loadImages()
{
    // Shared with every other look-and-feel alive: the tempo control's second instance does not
    // decode 16 MB of pictures again.
    knobVintageImage = pictures->knobVintage;
    pilotLightImage = pictures->pilotLight;
    panelSteelImage = pictures->panelSteel;
    frontPanelTolexImage = pictures->frontPanelTolex;
    rackScrewImage = pictures->rackScrew;
    jackSocketImage = pictures->jackSocket;
    industrialMeshImage = pictures->industrialMesh;
    premiumTolexImage = pictures->premiumTolex;
    vintageClothImage = pictures->vintageCloth;
    carbonFiberImage = pictures->carbonFiber;
    cabStadiumImage = pictures->cabStadium;
    cabVintageBrightImage = pictures->cabVintageBright;
    cabVintageMuffledImage = pictures->cabVintageMuffled;
    cabOpenBackImage = pictures->cabOpenBack;
    cabDoomImage = pictures->cabDoom;
    cabBoxyImage = pictures->cabBoxy;
}

// Fills the whole bar as a trough, then lays a rounded thumb over it. The two unnamed flags,
// pointer over and button down, have no effect on the look.
void KelvarisLookAndFeel::drawScrollbar(juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool, bool)
{
    g.setColour(colour(comboBackground));
    g.fillRect(x, y, width, height);

    // The thumb's start and size run along the scrolling direction, so x or y is applied across it
    // alone. Each side is inset by 2 px: on a vertical bar 10 px wide, a thumb at 30 of size 40 is
    // drawn from 32 to 68 and is 6 px wide.
    const auto thumb = isScrollbarVertical
                           ? juce::Rectangle<int>(x + 2, thumbStartPosition + 2, width - 4, thumbSize - 4)
                           : juce::Rectangle<int>(thumbStartPosition + 2, y + 2, thumbSize - 4, height - 4);
    g.setColour(accentAt(0.45f));
    g.fillRoundedRectangle(thumb.toFloat(), 3.0f);
}

// Paints the body and ring beneath the text. The ring follows the toggle state and the body
// follows `lit`, which lets a disabled switch still show that it is set.
void KelvarisLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                               const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted,
                                               bool shouldDrawButtonAsDown)
{
    const bool toggledOn = button.getToggleState();
    // A switch that is on but has nothing to act on (its module is off) keeps its ring but not its
    // light: a lit amber body reads as "sounding".
    const bool lit = toggledOn && button.isEnabled();
    // The framework has already picked the "on" colour for a toggled button, so a switch that is
    // on but disabled has to look up the "off" colour itself.
    auto body = toggledOn && ! lit ? button.findColour(juce::TextButton::buttonColourId) : backgroundColour;
    // A body with no opacity at all would leave a bare ring, so the standard button body stands in
    // for it.
    if (body.isTransparent())
        body = colour(buttonBody).withAlpha(0.8f);
    // A lit button keeps its colour under the pointer: brightening it would read as a state change.
    if (shouldDrawButtonAsHighlighted && ! lit)
        body = body.brighter(0.12f);
    // Pressing brightens lit buttons as well, and on an unlit one it comes on top of the pointer's
    // 0.12, so a click can be seen in each state.
    if (shouldDrawButtonAsDown)
        body = body.brighter(0.2f);

    // Half a pixel inwards puts the centre of the 1 px ring on pixel centres; on the edge itself
    // it would blur over two pixels and be clipped.
    const auto area = button.getLocalBounds().toFloat().reduced(0.5f);
    g.setColour(body);
    g.fillRoundedRectangle(area, 4.0f);
    g.setColour(accentAt(toggledOn ? 0.7f : 0.22f));
    g.drawRoundedRectangle(area, 4.0f, 1.0f);
}

void KelvarisLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The same font hook the framework uses for measuring, already shrunk to the room computed
    // below, so the text drawn is the text that was measured.
    const auto font = getTextButtonFont(button, button.getHeight());
    g.setFont(font);
    // On an unlit body (a switch that is on while its module is off) the dark text of a lit body
    // would vanish; the accent says "set" without the light.
    const bool toggledOn = button.getToggleState();
    // Three cases: off takes the "off" text colour, on and enabled takes the "on" colour meant for
    // a lit body, on but disabled takes the accent.
    const auto textColour = ! toggledOn ? button.findColour(juce::TextButton::textColourOffId)
                            : button.isEnabled() ? button.findColour(juce::TextButton::textColourOnId)
                                                 : colour(accent);
    // Multiplies the chosen colour's own opacity, so a text that was already translucent becomes
    // half as strong when disabled instead of jumping to a fixed value.
    g.setColour(textColour.withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f));

    // The framework's own placement: indented from the rounded ends, at most two lines.
    const int yIndent = juce::jmin(4, button.proportionOfHeight(0.3f));
    // getTextButtonFont repeats these indent formulas and must be kept in step. For a
    // free-standing 60 x 24 button with a 14.4 px font, cornerSize is 12, fontHeight 9 and each
    // indent min(9, 2 + 6) = 8, leaving 44 px for the text. A side joined to a neighbour needs
    // just min(9, 2 + 3) = 5.
    const int cornerSize = juce::jmin(button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt(font.getHeight() * 0.6f);
    const int leftIndent = juce::jmin(fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin(fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = button.getWidth() - leftIndent - rightIndent;
    // On a button narrower than its two indents the width would be zero or negative, and no text
    // is drawn.
    if (textWidth > 0)
        g.drawFittedText(button.getButtonText(), leftIndent, yIndent, textWidth, button.getHeight() - yIndent * 2,
                         juce::Justification::centred, 2);
}

// Draws a small round lamp and a caption in place of the framework's tick box. The lamp takes a
// fixed column at the left, and toggleTextArea starts the caption beyond it.
void KelvarisLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button,
                                           bool shouldDrawButtonAsHighlighted, bool)
{
    const auto caption = button.getButtonText();
    const auto upper = caption.toUpperCase();
    // The lamp's colour is chosen by the caption, in any letter case: rewording a caption to gain
    // or lose one of these words changes its lamp.
    const auto lamp = colour(upper.contains("NUCLEAR") || upper.contains("ENGINE") ? warningLamp : accent);
    // The top of the 8 px lamp, not its centre: a button 24 px high gives 8, so the lamp spans 8
    // to 16.
    const float cy = static_cast<float>(button.getHeight() - 8) * 0.5f;

    if (button.getToggleState())
    {
        // Three halos share the lamp's centre, x = 9 and y = cy + 4, and grow from 10 to 14 px.
        // Their translucent layers add up where they overlap, so the glow is strongest beside the
        // lamp and fades outwards. The widest ends at x = 16.
        g.setColour(lamp.withAlpha(0.15f));
        g.fillEllipse(4.0f, cy - 1.0f, 10.0f, 10.0f);
        g.setColour(lamp.withAlpha(0.075f));
        g.fillEllipse(3.0f, cy - 2.0f, 12.0f, 12.0f);
        g.setColour(lamp.withAlpha(0.05f));
        g.fillEllipse(2.0f, cy - 3.0f, 14.0f, 14.0f);
        g.setColour(lamp);
        g.fillEllipse(5.0f, cy, 8.0f, 8.0f);
        g.setColour(juce::Colours::white.withAlpha(0.6f));
        g.fillEllipse(7.0f, cy + 2.0f, 2.0f, 2.0f);
    }
    else
    {
        g.setColour(colour(unlitLamp));
        g.fillEllipse(5.0f, cy, 8.0f, 8.0f);
        g.setColour(juce::Colours::black.withAlpha(0.4f));
        g.drawEllipse(5.0f, cy, 8.0f, 8.0f, 1.0f);
    }

    // Caption font and area come from the shared helpers, so code that measures a caption with
    // them gets what is painted here.
    g.setFont(toggleTextFont());
    g.setColour(colour(shouldDrawButtonAsHighlighted ? mainText : secondaryText));
    g.drawText(caption, toggleTextArea(button), juce::Justification::centredLeft, true);
}

// Paints the alert's frame, an optional icon badge and the message. The buttons are child
// components and paint themselves.
void KelvarisLookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert,
                                       const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    const auto bounds = alert.getLocalBounds().toFloat();
    g.setColour(colour(windowBackground));
    g.fillRoundedRectangle(bounds, 8.0f);
    g.setColour(accentAt(0.35f));
    g.drawRoundedRectangle(bounds.reduced(0.5f), 8.0f, 1.0f);
    g.setColour(juce::Colours::white.withAlpha(0.05f));
    // A faint highlight just inside the top edge, shortened by the 8 px corner radius at both ends
    // so that it stays on the straight part.
    g.drawLine(bounds.getX() + 8.0f, bounds.getY() + 1.0f, bounds.getRight() - 8.0f, bounds.getY() + 1.0f, 1.0f);

    // The framework leaves 80 px of the alert's width for an icon beside the text; the icon stands
    // in a column of its own there, clear of the title.
    auto text = textArea.toFloat();
    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        const auto type = alert.getAlertType();
        // Warnings alone take the warning colour; questions and information share the accent and
        // differ by their glyph.
        const auto lamp = colour(type == juce::MessageBoxIconType::WarningIcon ? warningLamp : accent);
        const juce::Rectangle<float> badge(text.getX() + 4.0f, text.getY() + 2.0f, alertIconSize, alertIconSize);
        g.setColour(lamp.withAlpha(0.15f));
        g.fillEllipse(badge);
        g.setColour(lamp.withAlpha(0.8f));
        g.drawEllipse(badge.reduced(0.75f), 1.5f);
        g.setFont(juce::Font(alertIconSize * 0.62f, juce::Font::bold));
        // Any remaining icon type falls through to "i", so an alert that asked for an icon gets a
        // glyph.
        const char* glyph = type == juce::MessageBoxIconType::QuestionIcon ? "?"
                            : type == juce::MessageBoxIconType::WarningIcon ? "!"
                                                                           : "i";
        g.drawText(glyph, badge, juce::Justification::centred, false);
        // Cuts the icon's column off the text rectangle after the badge has been placed from its
        // left edge; done earlier, the badge would move into the text.
        text.removeFromLeft(alertIconColumn);
    }

    g.setColour(alert.findColour(juce::AlertWindow::textColourId));
    // The layout's lines were broken before this call. The rectangle positions them and does not
    // wrap them again, so narrowing it further would not make long lines fit.
    textLayout.draw(g, text);
}

// Builds the alert with its buttons and shortcuts and hands it over as a bare pointer, which the
// caller then owns. A button count other than one, two or three gives a window without buttons.
juce::AlertWindow* KelvarisLookAndFeel::createAlertWindow(const juce::String& title, const juce::String& message,
                                                          const juce::String& button1, const juce::String& button2,
                                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                                          int numButtons, juce::Component* associatedComponent)
{
    auto* window = new Kordo::UI::RepaintingAlertWindow(title, message, iconType, associatedComponent);
    // An alert is a window of its own, with no parent to take a look from: it wears the look of
    // the window that asked for it, set before its buttons are sized by it.
    window->setLookAndFeel(this);

    // The framework's answers and keys: a single button answers 0 to Return and Escape; of two or
    // three, the first answers 1 and the last 0 (Escape), a middle one 2; each answers its initial.
    const juce::KeyPress returnKey(juce::KeyPress::returnKey), escapeKey(juce::KeyPress::escapeKey);
    if (numButtons == 1)
    {
        window->addButton(button1, 0, escapeKey, returnKey);
        return window;
    }
    // The shortcut is the first letter in lower case without modifiers: "Save" answers to s. An
    // empty caption gives key code 0, which is no valid key, so such a button gets no letter.
    const auto initial = [](const juce::String& text) {
        return juce::KeyPress(static_cast<int>(juce::CharacterFunctions::toLowerCase(text[0])), 0, 0);
    };
    const auto first = initial(button1);
    auto second = initial(button2);
    // Two captions with the same initial, such as "Delete" and "Discard", would compete for one
    // key; the first button keeps it and the second goes without.
    if (second == first)
        second = juce::KeyPress();
    // With two buttons Return is the shortcut of the first and Escape of the second.
    if (numButtons == 2)
    {
        window->addButton(button1, 1, returnKey, first);
        window->addButton(button2, 0, escapeKey, second);
    }
    else if (numButtons == 3)
    {
        // Among three buttons Return is a shortcut for none, so no answer is preferred; the last
        // has Escape alone.
        window->addButton(button1, 1, first);
        window->addButton(button2, 2, second);
        window->addButton(button3, 0, escapeKey);
    }
    return window;
}

int KelvarisLookAndFeel::getAlertWindowButtonHeight() { return 30; }

// Draws the body, outline and arrow. The chosen text belongs to the box's label child, and the
// button rectangle the framework passes is ignored because the arrow is placed from the right
// edge.
void KelvarisLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                       juce::ComboBox& box)
{
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    g.setColour(colour(comboBackground));
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 3.0f);
    // Only the box's own focus lights the outline: its label child takes focus while editing.
    g.setColour(accentAt(box.hasKeyboardFocus(false) ? 0.7f : 0.32f));
    g.drawRoundedRectangle(0.5f, 0.5f, w - 1.0f, h - 1.0f, 3.0f, 1.0f);

    // The arrow is 7 px wide and 4.5 px high, with 7 px free to its right. In a box of 100 x 24 it
    // spans x 86 to 93 and starts at y 9.75.
    const float x0 = w - 14.0f;
    const float y0 = (h - 4.5f) * 0.5f;
    juce::Path arrow;
    arrow.addTriangle(x0, y0, x0 + 7.0f, y0, x0 + 3.5f, y0 + 4.5f);
    g.setColour(accentAt(0.7f));
    g.fillPath(arrow);
}

// The font depends on the text now in the box, so it can differ from one choice to the next.
// drawLabel makes the same check again on the text it paints.
juce::Font KelvarisLookAndFeel::getComboBoxFont(juce::ComboBox& box)
{
    return Kordo::UI::NameFont::holding(box.getText(), juce::Font(12.0f));
}

// The framework passes no item to this hook, so the item's text comes from popupItemText, which
// the two methods below set around their base calls.
juce::Font KelvarisLookAndFeel::getPopupMenuFont()
{
    return Kordo::UI::NameFont::holding(popupItemText, LookAndFeel_V4::getPopupMenuFont());
}

void KelvarisLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                            const juce::String& text, const juce::String& shortcutKeyText,
                                            const juce::Drawable* icon, const juce::Colour* textColour)
{
    // The base method calls getPopupMenuFont while it draws, so the text must be in place before
    // the call. The setter puts the previous value back on every way out, which keeps one item's
    // text from deciding another's font.
    const juce::ScopedValueSetter<juce::String> naming(popupItemText, text);
    LookAndFeel_V4::drawPopupMenuItem(g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                      shortcutKeyText, icon, textColour);
}

void KelvarisLookAndFeel::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                    int& idealWidth, int& idealHeight)
{
    // Measures with the same text-dependent font the item is drawn in; a width taken in another
    // typeface could leave the menu too narrow for the name.
    const juce::ScopedValueSetter<juce::String> naming(popupItemText, text);
    LookAndFeel_V4::getIdealPopupMenuItemSize(text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
}

// The text field that asks takes ownership of the caret. Without a focus owner the caret gets no
// blink timer and counts as having the keys.
juce::CaretComponent* KelvarisLookAndFeel::createCaretComponent(juce::Component* keyFocusOwner)
{
    return new Kordo::UI::FieldCaret(keyFocusOwner);
}

// The hint is painted at 70 per cent of the box's text opacity, to set it apart from a real
// choice, but with the label's font and placement so it sits where a choice would.
void KelvarisLookAndFeel::drawComboBoxTextWhenNothingSelected(juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    g.setColour(box.findColour(juce::ComboBox::textColourId).withMultipliedAlpha(0.7f));
    const auto font = label.getLookAndFeel().getLabelFont(label);
    g.setFont(font);
    const auto textArea = getLabelBorderSize(label).subtractedFrom(label.getLocalBounds());
    // As many lines as fit whole, and at least one: an area 40 px high with a 12 px font allows 3.
    g.drawFittedText(box.getTextWhenNothingSelected(), textArea, label.getJustificationType(),
                     juce::jmax(1, static_cast<int>(static_cast<float>(textArea.getHeight()) / font.getHeight())),
                     label.getMinimumHorizontalScale());
}

// Shows a level from 0 to 1 as a row of segments on a dark ground; values outside that range are
// clamped.
void KelvarisLookAndFeel::drawLevelMeter(juce::Graphics& g, int width, int height, float level)
{
    constexpr int segments = 7;
    const auto area = juce::Rectangle<float>(static_cast<float>(width), static_cast<float>(height));
    g.setColour(colour(fieldBackground));
    g.fillRoundedRectangle(area, 3.0f);

    const auto inner = area.reduced(2.0f);
    // Segments share the inner width equally. A 74 px meter has 70 px inside, a pitch of 10 and,
    // after 1 px off each side, segments 8 px wide; at smaller pitches the gap shrinks in
    // proportion, so narrow meters keep visible segments.
    const float pitch = inner.getWidth() / static_cast<float>(segments);
    // Rounded to the nearest segment: 0.6 gives 4.2 and lights 4, while 0.05 gives 0.35 and lights
    // none. The last segment needs a level of about 0.93.
    const int lit = juce::roundToInt(static_cast<float>(segments) * juce::jlimit(0.0f, 1.0f, level));
    for (int i = 0; i < segments; ++i)
    {
        const auto segment = juce::Rectangle<float>(inner.getX() + static_cast<float>(i) * pitch, inner.getY(), pitch, inner.getHeight())
                                 .reduced(juce::jmin(1.0f, pitch * 0.1f), 0.0f);
        if (i < lit)
        {
            // The last segment alone uses the warning colour, so it appears just near full level.
            g.setColour(i < segments - 1 ? colour(accent) : colour(warningLamp));
            g.fillRoundedRectangle(segment, 1.5f);
        }
        else
        {
            // An empty well: the outline of a segment, no light in it.
            g.setColour(juce::Colours::white.withAlpha(0.12f));
            g.drawRoundedRectangle(segment.reduced(0.5f), 1.5f, 1.0f);
        }
    }
}

// Starts from 60 per cent of the button's height, at most 16 px, and shrinks the font until the
// caption fits on one line. drawButtonText uses the result, and its indents must match the ones
// here.
juce::Font KelvarisLookAndFeel::getTextButtonFont(juce::TextButton& button, int buttonHeight)
{
    juce::Font font(juce::jmin(16.0f, static_cast<float>(buttonHeight) * 0.6f));
    const auto text = button.getButtonText();
    // The room the framework's button text gets: the width less the indents at the rounded ends,
    // which themselves follow the font's size, so measure again after each change.
    const int cornerSize = juce::jmin(button.getHeight(), button.getWidth()) / 2;
    // Normally one or two rounds are enough; the limit of four ends the search where widths don't
    // settle. An empty caption keeps the starting size.
    for (int attempt = 0; attempt < 4 && text.isNotEmpty(); ++attempt)
    {
        const int indentForFont = juce::roundToInt(font.getHeight() * 0.6f);
        const int left = juce::jmin(indentForFont, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
        const int right = juce::jmin(indentForFont, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
        const float room = static_cast<float>(button.getWidth() - left - right);
        const float width = font.getStringWidthFloat(text);
        // The lower limit stops the shrinking but does not enlarge a font that a low button
        // already made smaller. A caption still too wide is left to drawFittedText, which may use
        // two lines.
        if (width <= room || font.getHeight() <= smallestButtonText)
            break;
        // Scales by the room over the width, with 2 per cent to spare because widths don't follow
        // the height exactly: 60 px of text at height 12 in 45 px of room gives 8.82, or
        // smallestButtonText if that is larger.
        font.setHeight(juce::jmax(smallestButtonText, font.getHeight() * room / width * 0.98f));
    }
    return font;
}

// Paints the background first, then leaves early where the text is being edited or is meant to be
// unseen, so both cases still get their background.
void KelvarisLookAndFeel::drawLabel(juce::Graphics& g, juce::Label& label)
{
    g.fillAll(label.findColour(juce::Label::backgroundColourId));

    if (label.isBeingEdited())
    {
        // During editing the text field is a child that paints the text itself; drawing it here
        // too would show it double. Its colours are set here because the label creates the field
        // afresh for an edit.
        if (auto* editor = label.getCurrentTextEditor())
        {
            editor->setColour(juce::TextEditor::backgroundColourId, colour(fieldBackground));
            editor->setColour(juce::TextEditor::textColourId, colour(mainText));
        }
        return;
    }

    // A label whose owner made its text fully transparent is meant to be unseen: every alert
    // window carries such a copy of its message for screen readers.
    const auto ownColour = label.findColour(juce::Label::textColourId);
    if (ownColour.isTransparent())
        return;

    // Headings (13.5 px and up) are amber whatever colour their owner set: one heading colour
    // across every page. A text the font's typeface lacks characters of (a category named in
    // Japanese in a combo box) is drawn in one that holds them.
    const auto font = Kordo::UI::NameFont::holding(label.getText(), label.getFont());
    // The height tested is that of the font actually used, after any change of typeface. A 13.5 px
    // label turns amber, while a 10.5 px caption keeps its owner's colour.
    g.setColour(font.getHeight() >= 13.5f ? colour(accent) : ownColour);
    g.setFont(font);
    const auto area = labelTextArea(label);
    // Counts whole lines in the label's full height, at least one: a label 30 px high with a 14 px
    // font may wrap to 2.
    const int maxLines = juce::jmax(1, static_cast<int>(static_cast<float>(label.getHeight()) / font.getHeight()));
    g.drawFittedText(label.getText(), area, label.getJustificationType(), maxLines,
                     label.getMinimumHorizontalScale());
}

// sliderPos is a pixel position in the same coordinates as x and y, not a proportion, so it can be
// used directly as an edge of the fill and the centre of the thumb.
void KelvarisLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float, float, juce::Slider::SliderStyle style, juce::Slider&)
{
    const auto fx = static_cast<float>(x);
    const auto fy = static_cast<float>(y);
    const auto fw = static_cast<float>(width);
    const auto fh = static_cast<float>(height);

    juce::Rectangle<float> track, fill, thumb;
    // Vertical sliders fill from the thumb down to the bottom. With y = 0, height 100 and
    // sliderPos 40, the track runs from 6 to 94, the fill from 40 to 94 and the thumb from 37 to
    // 43.
    if (style == juce::Slider::LinearVertical)
    {
        const float cx = fx + fw * 0.5f;
        const float top = fy + 6.0f;
        const float bottom = fy + fh - 6.0f;
        track = { cx - 2.0f, top, 4.0f, bottom - top };
        fill = { cx - 2.0f, sliderPos, 4.0f, bottom - sliderPos };
        thumb = { cx - 7.0f, sliderPos - 3.0f, 14.0f, 6.0f };
    }
    else
    {
        // Every other style is drawn as horizontal, filling from the left end to the thumb: at
        // sliderPos 80 with x = 0 the fill runs from 6 to 80.
        const float cy = fy + fh * 0.5f;
        const float left = fx + 6.0f;
        const float right = fx + fw - 6.0f;
        track = { left, cy - 2.0f, right - left, 4.0f };
        fill = { left, cy - 2.0f, sliderPos - left, 4.0f };
        thumb = { sliderPos - 3.0f, cy - 8.0f, 6.0f, 16.0f };
    }

    g.setColour(colour(sliderTrack));
    g.fillRoundedRectangle(track, 2.0f);
    g.setColour(accentAt(0.55f));
    g.fillRoundedRectangle(fill, 2.0f);
    g.setColour(colour(accent));
    g.fillRoundedRectangle(thumb, 2.0f);
}

// Builds the knob from back to front: shadow, body, gloss, arc track, value arc, position dot and
// value text. The order matters, since each layer covers part of the one before.
void KelvarisLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                           juce::Slider& slider)
{
    // Half the shorter side, so the face is the largest circle that fits, centred in the area. The
    // sizes of arc, dot and text derive from r and scale with the knob.
    const float r = static_cast<float>(juce::jmin(width, height)) * 0.5f;
    const float cx = static_cast<float>(x) + static_cast<float>(width) * 0.5f;
    const float cy = static_cast<float>(y) + static_cast<float>(height) * 0.5f;
    const juce::Rectangle<float> face(cx - r, cy - r, 2.0f * r, 2.0f * r);

    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.fillEllipse(face.translated(2.0f, 3.0f));

    const auto body = colour(knobBody);
    g.setGradientFill(juce::ColourGradient(body.brighter(0.1f), cx, cy - r, body.darker(0.3f), cx, cy + r, false));
    g.fillEllipse(face);

    // The hairline is 1.5 device pixels at any display scale.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // At scale 2 this is 0.75 units, or 1.5 device pixels. Above scale 3 the floor of 0.5 units
    // takes over and the line grows with the display. The test for a scale near zero keeps the
    // division from giving a huge width.
    const float hairline = scale <= 0.001f ? 1.5f : juce::jmax(0.5f, 1.5f / scale);
    g.setColour(juce::Colours::white.withAlpha(0.05f));
    g.drawEllipse(face, hairline);

    g.setColour(juce::Colours::white.withAlpha(0.08f));
    g.fillEllipse(cx - 0.7f * r, cy - 0.8f * r, 0.6f * r, 0.4f * r);
    g.fillEllipse(cx - 0.7f * r, cy - 0.7f * r, r, r);

    g.setColour(colour(sliderTrack).brighter(0.2f));
    g.drawEllipse(face, 0.8f);

    // The stroke is centred on 0.8 r, so the arc covers 0.745 r to 0.855 r and stays inside the
    // face: for r = 40, a 4.4 px line at radius 32.
    const juce::PathStrokeType arcStroke(0.11f * r, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const float arcRadius = 0.8f * r;
    juce::Path track;
    track.addCentredArc(cx, cy, arcRadius, arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour(colour(sliderTrack));
    g.strokePath(track, arcStroke);

    // Angles are in radians, clockwise from straight up. From 1.25 pi to 2.75 pi, a position of
    // 0.5 gives 2 pi, which points up.
    const float angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    // At the very start there is no arc to draw, and the rounded line ends would leave an accent
    // dot that looks like a small value.
    if (sliderPosProportional > 0.001f)
    {
        juce::Path value;
        value.addCentredArc(cx, cy, arcRadius, arcRadius, 0.0f, rotaryStartAngle, angle, true);
        g.setColour(colour(accent));
        g.strokePath(value, arcStroke);
    }

    const float d = 0.2f * r;
    // Centres the dot at 0.68 r from the middle; the last 0.1 r moves from its centre to its
    // top-left corner. The cosine is subtracted because y grows downwards. For r = 50 pointing up,
    // a 10 px dot lands at cx - 5, cy - 39.
    const float px = cx + 0.68f * r * std::sin(angle) - 0.1f * r;
    const float py = cy - 0.68f * r * std::cos(angle) - 0.1f * r;
    g.setColour(juce::Colours::black.withAlpha(0.4f));
    g.fillEllipse(px + 0.5f, py + 1.0f, d, d);
    g.setColour(juce::Colour(0xffffffff));
    g.fillEllipse(px, py, d, d);
    g.setColour(juce::Colours::black.withAlpha(0.2f));
    g.drawEllipse(px, py, d, d, 0.5f);

    // The text comes from the slider's own value formatting, not from the position, so it shows
    // the parameter's units and rounding even where the knob's travel is skewed.
    const auto valueText = makeKnobValueText(slider.getTextFromValue(slider.getValue()));
    g.setFont(knobValueFont(valueText, r));
    g.setColour(colour(secondaryText).brighter(0.4f));
    const juce::Rectangle<int> textBox(static_cast<int>(face.getX()), static_cast<int>(face.getY()),
                                       static_cast<int>(face.getWidth()), static_cast<int>(face.getHeight()));
    // One line at a minimum horizontal scale of 1 means the text is not squeezed; knobValueFont
    // has to make it fit beforehand, or it would be cut with an ellipsis.
    g.drawFittedText(valueText.text, textBox, juce::Justification::centred, 1, 1.0f);
}

// The area drawLabel writes in, in the label's own coordinates: a 100 x 20 label gives 96 x 18 at
// (2, 1). Labels smaller than the margins get an empty area instead of a negative one.
juce::Rectangle<int> KelvarisLookAndFeel::labelTextArea(const juce::Label& label)
{
    return { 2, 1, juce::jmax(0, label.getWidth() - 4), juce::jmax(0, label.getHeight() - 2) };
}

// Starts at 20, past the lamp's widest halo, which ends at 16, and leaves 2 px at the right: a 100
// px button has its caption from 20 to 98.
juce::Rectangle<int> KelvarisLookAndFeel::toggleTextArea(const juce::Button& button)
{
    return { 20, 0, juce::jmax(0, button.getWidth() - 22), button.getHeight() };
}

juce::Font KelvarisLookAndFeel::toggleTextFont() { return juce::Font(11.5f); }

// Starts at the radius times the text's own factor and shrinks until the text fits the width
// allowed at that radius. It does not grow a short text.
juce::Font KelvarisLookAndFeel::knobValueFont(const KnobValueText& text, float radius)
{
    juce::Font font(radius * text.fontFactor, juce::Font::bold);
    const float limit = knobValueTextMaxWidth(radius);
    // Glyph widths grow with the height but not exactly in step (hinting), so measure again.
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const float width = font.getStringWidthFloat(text.text);
        // The test for zero width covers an empty text, which would otherwise divide by zero
        // below.
        if (width <= limit || width <= 0.0f)
            break;
        // Aims 2 per cent under the limit so the next measurement is likely to pass: a height of
        // 20 with a width of 50 and a limit of 40 becomes 15.68.
        font.setHeight(font.getHeight() * limit / width * 0.98f);
    }
    return font;
}

// Draws a square-cornered frame whose top line is broken for the title. The title stands at the
// left whatever justification the group asks for.
void KelvarisLookAndFeel::drawGroupComponentOutline(juce::Graphics& g, int width, int height, const juce::String& text,
                                                    const juce::Justification&, juce::GroupComponent&)
{
    const juce::Font font(13.0f, juce::Font::bold);
    // The extra 10 px give the title air and are part of the gap, so the frame's line does not
    // touch the last letter.
    const float titleWidth = text.isEmpty() ? 0.0f : font.getStringWidthFloat(text) + 10.0f;
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);

    juce::Path outline;
    // Begins to the right of the title and goes clockwise, so the open ends meet the gap. A title
    // measuring 50 px gives titleWidth 60: the line starts at 70 and ends at 8. The y of 6.5 is
    // the middle of the 13 px title row and centres the 1 px line on a pixel.
    outline.startNewSubPath(6.0f + titleWidth + 4.0f, 6.5f);
    outline.lineTo(w - 6.0f, 6.5f);
    outline.lineTo(w - 6.0f, h - 6.0f);
    outline.lineTo(6.0f, h - 6.0f);
    outline.lineTo(6.0f, 6.5f);
    // Without a title the outline closes; with one it stops short, leaving the title's gap.
    if (text.isEmpty())
        outline.closeSubPath();
    else
        outline.lineTo(8.0f, 6.5f);
    g.setColour(accentAt(0.3f));
    g.strokePath(outline, juce::PathStrokeType(1.0f));

    if (text.isNotEmpty())
    {
        g.setColour(colour(accent));
        g.setFont(font);
        // The box starts at 10 and is titleWidth wide, so it ends exactly where the outline
        // begins; changing either offset alone would make line and title overlap.
        g.drawText(text, juce::Rectangle<int>(10, 0, static_cast<int>(titleWidth), 13),
                   juce::Justification::centredLeft, true);
    }
}
