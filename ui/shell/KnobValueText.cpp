#include "ui/shell/KnobValueText.h"

#include <cmath>

namespace
{
/** A number, alone or followed by a unit after a space ("12.00 dB"); "1/8 D" is not one. */
bool isNumber(const juce::String& text)
{
    const auto number = text.initialSectionContainingOnly("+-.0123456789");
    if (! number.containsAnyOf("0123456789"))
        return false;
    const auto rest = text.substring(number.length());
    return rest.isEmpty() || rest.startsWithChar(' ');
}

/** `decimals` places with trailing zeros (and a bare point) cut. */
juce::String trimmed(double number, int decimals)
{
    auto text = juce::String(number, decimals);
    if (text.containsChar('.'))
        text = text.trimCharactersAtEnd("0").trimCharactersAtEnd(".");
    return text == "-0" ? juce::String("0") : text;
}

juce::String compactNumber(double number)
{
    const double magnitude = std::abs(number);
    if (magnitude >= 9999.5)
        return trimmed(number / 1000.0, 1) + "k";
    if (magnitude >= 99.95)
        return trimmed(std::round(number), 0);
    if (magnitude >= 9.995)
        return trimmed(number, 1);
    return trimmed(number, 2);
}
} // namespace

KnobValueText makeKnobValueText(const juce::String& sliderText)
{
    auto text = sliderText.trim();
    if (isNumber(text))
        text = compactNumber(text.getDoubleValue());

    const auto length = text.length();
    const float factor = length <= 3 ? 0.62f : length == 4 ? 0.52f : length == 5 ? 0.44f : 0.38f;
    return { text, factor };
}
