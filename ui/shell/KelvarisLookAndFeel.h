#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's dark, amber-accented look: a colour table over the framework's dark scheme, the
    drawing of the widgets every page uses, and the sixteen embedded pictures, decoded once.

    The editor owns one instance and installs it on itself, so every child draws through it.
    Pages reach the pictures by casting their look-and-feel to this class; a failed cast or an
    invalid image means the page draws its own shapes instead. */
struct KnobValueText;

class KelvarisLookAndFeel : public juce::LookAndFeel_V4
{
public:
    KelvarisLookAndFeel();
    ~KelvarisLookAndFeel() override;

    // Palette shared by the colour table and the drawing code.
    static constexpr juce::uint32 windowBackground = 0xff121215;
    static constexpr juce::uint32 sliderTrack = 0xff18181c;
    static constexpr juce::uint32 fieldBackground = 0xff141418;
    static constexpr juce::uint32 comboBackground = 0xff1e1e24;
    static constexpr juce::uint32 buttonBody = 0xff2e2e36;
    static constexpr juce::uint32 knobBody = 0xff28282e;
    static constexpr juce::uint32 unlitLamp = 0xff404048;
    static constexpr juce::uint32 mainText = 0xffc8c8d0;
    static constexpr juce::uint32 secondaryText = 0xffa0a0b0;
    static constexpr juce::uint32 accent = 0xffffb040;
    static constexpr juce::uint32 warningLamp = 0xffff3311;

    void drawScrollbar(juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                       int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;
    void drawAlertBox(juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                      juce::TextLayout&) override;
    int getAlertWindowButtonHeight() override;
    juce::AlertWindow* createAlertWindow(const juce::String& title, const juce::String& message, const juce::String& button1,
                                         const juce::String& button2, const juce::String& button3,
                                         juce::MessageBoxIconType iconType, int numButtons,
                                         juce::Component* associatedComponent) override;
    /** The icon of an alert that has one, and the column it stands in left of the text. */
    static constexpr float alertIconSize = 30.0f;
    static constexpr float alertIconColumn = 44.0f;
    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                      int buttonH, juce::ComboBox&) override;
    /** Plain 12, in a typeface that holds the box's text (a category named in Japanese). */
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    /** A menu's items, each in a typeface that holds its text (a preset or category name). */
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth,
                                   int& idealHeight) override;
    /** A box's placeholder in its own text colour, quieter than a choice but still readable:
        at 70 % over the box it reads at 5:1 or more, where the framework's half reads 3.5:1. */
    void drawComboBoxTextWhenNothingSelected(juce::Graphics&, juce::ComboBox&, juce::Label&) override;
    /** A level meter's segments: lit from the left as far as the level reaches, the rest drawn as
        empty wells, so a silent input reads as silent. */
    void drawLevelMeter(juce::Graphics&, int width, int height, float level) override;
    /** The framework's size for the button's height, made smaller where the text would not fit
        the button's width, down to smallestButtonText. */
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    static constexpr float smallestButtonText = 9.5f;
    void drawLabel(juce::Graphics&, juce::Label&) override;
    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    void drawGroupComponentOutline(juce::Graphics&, int width, int height, const juce::String& text,
                                   const juce::Justification&, juce::GroupComponent&) override;
    /** A caret that blinks only while its field has the keys and is on screen (FieldCaret). */
    juce::CaretComponent* createCaretComponent(juce::Component* keyFocusOwner) override;

    /** Where drawLabel puts a label's text: 2 px in from the sides, 1 px from top and bottom. */
    static juce::Rectangle<int> labelTextArea(const juce::Label& label);
    /** Where drawToggleButton puts a switch's caption (right of its lamp), and in which font. */
    static juce::Rectangle<int> toggleTextArea(const juce::Button& button);
    static juce::Font toggleTextFont();
    /** The bold font a knob face of radius `radius` prints its value in: the height the text's
        length suggests, made smaller where the text would reach under the pointer. */
    static juce::Font knobValueFont(const KnobValueText& text, float radius);

    juce::Image knobVintageImage;
    juce::Image pilotLightImage;
    juce::Image panelSteelImage;
    juce::Image frontPanelTolexImage;
    juce::Image rackScrewImage;
    juce::Image jackSocketImage;
    juce::Image industrialMeshImage;
    juce::Image premiumTolexImage;
    juce::Image vintageClothImage;
    juce::Image carbonFiberImage;
    juce::Image cabStadiumImage;
    juce::Image cabVintageBrightImage;
    juce::Image cabVintageMuffledImage;
    juce::Image cabOpenBackImage;
    juce::Image cabDoomImage;
    juce::Image cabBoxyImage;

private:
    /** The pictures decoded once for every look-and-feel alive: a second one (the tempo control's)
        shares their pixels. */
    struct Pictures;
    juce::SharedResourcePointer<Pictures> pictures;
    void loadImages();

    juce::String popupItemText; // the item a menu draws or measures now, for getPopupMenuFont

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KelvarisLookAndFeel)
};
