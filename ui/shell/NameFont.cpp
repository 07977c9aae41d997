#include "ui/shell/NameFont.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#if JUCE_LINUX
 #include <fontconfig/fontconfig.h>
#endif

namespace Kordo::UI::NameFont
{
namespace
{
/** Characters that draw no glyph of their own: any typeface may hold them. */
bool drawsNothing(juce::juce_wchar c) { return c < 0x20 || juce::CharacterFunctions::isWhitespace(c) || (c >= 0x200b && c <= 0x200f) || c == 0xfe0f; }

bool isPlainAscii(const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (p.getAndAdvance() >= 0x80)
            return false;
    return true;
}

#if JUCE_LINUX
/** What the system's font configuration knows of the installed typefaces that JUCE can draw
    with (its own list: scalable ".ttf", ".otf", ".pfb" and ".pcf" files). */
class SystemTypefaces
{
    using CharsetPtr = std::unique_ptr<FcCharSet, decltype(&FcCharSetDestroy)>;

public:
    /** The family to draw `characters` with, the given family first; empty when that one holds
        them all. */
    juce::String familyHolding(const juce::String& family, const std::set<juce::juce_wchar>& characters)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (countHeld(charsetOf(family), characters) == characters.size())
            return {};

        juce::String key = family + "|";
        for (const auto c : characters)
            key += juce::String::charToString(c);
        if (const auto known = chosen.find(key); known != chosen.end())
            return known->second;
        return chosen[key] = bestFamily(family, characters);
    }

private:
    static size_t countHeld(FcCharSet* charset, const std::set<juce::juce_wchar>& characters)
    {
        size_t held = 0;
        for (const auto c : characters)
            held += charset != nullptr && FcCharSetHasChar(charset, static_cast<FcChar32>(c)) ? 1 : 0;
        return held;
    }

    /** The character set of a face of the family; null when the system has none. */
    FcCharSet* charsetOf(const juce::String& family)
    {
        if (const auto known = charsets.find(family); known != charsets.end())
            return known->second.get();
        FcCharSet* charset = nullptr;
        if (auto* pattern = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, family.toRawUTF8(), nullptr))
        {
            if (auto* fonts = FcFontList(nullptr, pattern, objects.get()))
            {
                for (int i = 0; i < fonts->nfont && charset == nullptr; ++i)
                    if (FcCharSet* found = nullptr; FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &found) == FcResultMatch)
                        charset = FcCharSetCopy(found);
                FcFontSetDestroy(fonts);
            }
            FcPatternDestroy(pattern);
        }
        return charsets.emplace(family, CharsetPtr(charset, FcCharSetDestroy)).first->second.get();
    }

    /** The first family, in the order the system would fall back from `family`, that JUCE can draw
        with and that holds every character; else the one holding the most. */
    juce::String bestFamily(const juce::String& family, const std::set<juce::juce_wchar>& characters)
    {
        juce::String best;
        size_t bestHeld = countHeld(charsetOf(family), characters);
        for (const auto& candidate : fallbacksOf(family))
            if (const auto held = countHeld(candidate.charset.get(), characters); held > bestHeld)
            {
                best = candidate.family;
                bestHeld = held;
                if (held == characters.size())
                    break;
            }
        return best;
    }

    struct Fallback
    {
        juce::String family;
        CharsetPtr charset;
    };

    /** The typefaces JUCE can draw with, in the order the system falls back from `family` (asked
        once per family: the order is the same for every text). */
    const std::vector<Fallback>& fallbacksOf(const juce::String& family)
    {
        if (const auto known = fallbacks.find(family); known != fallbacks.end())
            return known->second;
        auto& list = fallbacks[family];
        auto* pattern = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, family.toRawUTF8(), FC_FAMILY, FcTypeString, "sans-serif",
                                       nullptr);
        if (pattern == nullptr)
            return list;
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result {};
        auto* fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
        FcPatternDestroy(pattern);
        if (fonts == nullptr)
            return list;
        const auto& drawable = juceFamilies();
        for (int i = 0; i < fonts->nfont; ++i)
        {
            FcCharSet* charset = nullptr;
            if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch)
                continue;
            // A family JUCE lists, by one of the names the system gives it.
            FcChar8* name = nullptr;
            for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &name) == FcResultMatch; ++n)
                if (const auto text = juce::String::fromUTF8(reinterpret_cast<const char*>(name)); drawable.count(text) > 0)
                {
                    list.push_back({ text, CharsetPtr(FcCharSetCopy(charset), FcCharSetDestroy) });
                    break;
                }
        }
        FcFontSetDestroy(fonts);
        return list;
    }

    const std::set<juce::String>& juceFamilies()
    {
        if (families.empty())
            for (const auto& name : juce::Font::findAllTypefaceNames())
                families.insert(name);
        return families;
    }

    std::mutex mutex;
    std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects { FcObjectSetBuild(FC_CHARSET, nullptr),
                                                                           FcObjectSetDestroy };
    std::map<juce::String, CharsetPtr> charsets;
    std::map<juce::String, std::vector<Fallback>> fallbacks;
    std::map<juce::String, juce::String> chosen; // family and characters -> family to draw them with
    std::set<juce::String> families;
};

SystemTypefaces& systemTypefaces()
{
    static SystemTypefaces typefaces;
    return typefaces;
}
#endif
} // namespace

juce::Font holding(const juce::String& text, const juce::Font& font)
{
    // Every typeface the editor draws with holds the plain Latin letters: most names cost nothing.
    if (isPlainAscii(text))
        return font;
#if JUCE_LINUX
    std::set<juce::juce_wchar> characters;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (const auto c = p.getAndAdvance(); ! drawsNothing(c))
            characters.insert(c);
    auto typeface = font.getTypefacePtr();
    if (characters.empty() || typeface == nullptr)
        return font;
    const auto family = systemTypefaces().familyHolding(typeface->getName(), characters);
    if (family.isEmpty())
        return font;
    juce::Font found(family, font.getHeight(), font.getStyleFlags());
    found.setHorizontalScale(font.getHorizontalScale());
    found.setExtraKerningFactor(font.getExtraKerningFactor());
    return found;
#else
    // Elsewhere the system's text drawing falls back to a typeface that holds the character.
    return font;
#endif
}

void fitField(juce::TextEditor& field, const juce::Font& base, bool follow)
{
    if (const auto fitting = holding(field.getText(), base); fitting != field.getFont())
        field.applyFontToAllText(fitting);
    if (follow)
        field.onTextChange = [&field, base] { fitField(field, base); }; // the field owns the call
}
} // namespace Kordo::UI::NameFont
