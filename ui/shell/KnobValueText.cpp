#include "ui/shell/KnobValueText.h"

KnobValueText makeKnobValueText(const juce::String& sliderText, double value)
{
    auto text = sliderText;
    if (text.endsWith(".0"))
        text = text.dropLastCharacters(2);
    else if (text.endsWith(".00"))
        text = text.dropLastCharacters(3);

    if (text.length() >= 6 && text.containsChar('.'))
        text = juce::String(value, 1);

    const auto length = text.length();
    const float factor = length <= 3 ? 0.62f : length == 4 ? 0.52f : length == 5 ? 0.44f : 0.38f;
    return { text, factor };
}
