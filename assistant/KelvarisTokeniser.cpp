/*
 * Splits the thought panel's text into coloured tokens for the code editor, which calls the
 * tokeniser repeatedly and looks up each returned number as an index into the colour scheme. The
 * order of the scheme's entries must therefore follow the Token values.
 */
#include "assistant/ExpertView.h"

namespace Kordo::UI
{
int ExpertView::KelvarisTokeniser::readNextToken(juce::CodeDocument::Iterator& source)
{
    source.skipWhitespace();
    if (source.isEOF())
        return plain;

    const auto first = source.peekNextChar();
    if (juce::CharacterFunctions::isLetter(first))
    {
        juce::String word;
        for (auto c = source.peekNextChar(); juce::CharacterFunctions::isLetterOrDigit(c) || c == ':' || c == '_';
             c = source.peekNextChar())
            word += juce::String::charToString(source.nextChar());

        // The colon is part of the word, so "LAW:" matches here but "OK:" does not and becomes a
        // label.
        if (word == "LAW:" || word == "OK" || word == "FIXED" || word == "STADIUM")
            return marker;
        return word.endsWithChar(':') ? label : plain;
    }

    if (juce::CharacterFunctions::isDigit(first))
    {
        // Dots are taken along, so "0.75" is one token; a minus sign before it is a plain token of
        // its own.
        while (juce::CharacterFunctions::isDigit(source.peekNextChar()) || source.peekNextChar() == '.')
            source.skip();
        return number;
    }

    // Consumes one character of anything else, so the iterator moves on.
    source.skip();
    return plain;
}

juce::CodeEditorComponent::ColourScheme ExpertView::KelvarisTokeniser::getDefaultColourScheme()
{
    // Only the first four are produced; the rest keep the scheme complete for the editor.
    static const std::pair<const char*, juce::uint32> types[] {
        { "Text", 0xffcccccc },        { "Error", 0xffff3311 },        { "Keyword", 0xffffb040 },
        { "Operator", 0xff808080 },    { "Comment", 0xff555555 },      { "String", 0xff40d0ff },
        { "Number", 0xff44ffaa },      { "Preprocessor", 0xffcc88ff }, { "tokenType_1", 0xffffb040 },
        { "tokenType_2", 0xff40d0ff }, { "tokenType_3", 0xff44ffaa },
    };
    juce::CodeEditorComponent::ColourScheme scheme;
    // Position decides the colour: marker (1) gets "Error", label (2) "Keyword" and number (3)
    // "Operator".
    for (const auto& [name, colour] : types)
        scheme.set(name, juce::Colour(colour));
    return scheme;
}
} // namespace Kordo::UI
