#pragma once

#include "ui/pages/CabinetView.h"
#include "ui/shell/RepaintOnChange.h"
#include "ui/shell/TimerWhileShowing.h"

class KelvarisLookAndFeel;

namespace Kordo::UI
{
/** The cabinet page's picture: the chosen cabinet over a glow that follows the rig's output level,
    with the microphones drawn where their tilt and distance put them. It only reads the parameter
    state and the engine's meters. While on screen its 30 Hz timer moves the glow one step (so it
    keeps falling after the output goes quiet) and repaints when the glow or a setting it draws
    has changed. */
class CabinetView::CabinetGallery : public juce::Component, public juce::Timer
{
public:
    CabinetGallery(juce::AudioProcessorValueTreeState& state, KordoAudioProcessor& processor);
    ~CabinetGallery() override;

    void paint(juce::Graphics& g) override;
    void timerCallback() override;

    /** Where a microphone marker lands in its area and how large it and its shadow are. */
    struct MarkerGeometry
    {
        juce::Point<float> centre;
        float scale = 1.0f;
        float diameter = 0.0f;
        float shadowOffset = 0.0f;
        float shadowSpread = 0.0f;
    };
    static MarkerGeometry markerGeometry(juce::Rectangle<float> area, float tilt, float distance);

    /** The cabinet's rectangle in a picture of `bounds`; the boxy cabinets sit deeper inside. */
    static juce::Rectangle<float> cabinetArea(juce::Rectangle<float> bounds, int cabType);
    /** The area the microphones move in: the cabinet's front without its rim. */
    static juce::Rectangle<float> markerArea(juce::Rectangle<float> cabinet);
    /** The picture of `cabType`'s cabinet family (the stadium for Bypass, Custom and unknowns). */
    static const juce::Image& imageFor(const KelvarisLookAndFeel& lookAndFeel, int cabType);

    /** The cabinet type the page last handed over. */
    int cabType = 0;
    /** The smoothed output level, one step per timer tick. */
    float glow = 0.0f;
    /** Steps the glow and looks for a changed picture while the gallery is on screen. */
    TimerWhileShowing ticking { *this, *this, 1000 / 30 };
    /** Whether the last painted frame drew the glow. */
    bool glowDrawn = false;

    /** Everything a frame is drawn from; two frames with equal pictures look the same. */
    struct Picture
    {
        int cabType = 0;
        int glowLevel = 0; // the glow's strength in 1/256 steps, 0 when it is not drawn
        bool dual = false;
        float floorDistance = 0.0f; // the single microphone's, which the floor shadow follows
        float tiltA = 0.0f, distanceA = 0.0f, tiltB = 0.0f, distanceB = 0.0f;
        bool operator==(const Picture& other) const;
    };
    Picture currentPicture() const;

private:
    /** The parameters a picture is drawn from, looked up once (a lookup by name on every tick
        was most of what an idle cabinet page cost); null where the state lacks one. */
    struct Sources
    {
        explicit Sources(juce::AudioProcessorValueTreeState& state);
        const std::atomic<float>* dualMicEnabled;
        const std::atomic<float>* cabDistance;
        const std::atomic<float>* cabTilt;
        const std::atomic<float>* micATilt;
        const std::atomic<float>* micADist;
        const std::atomic<float>* micBTilt;
        const std::atomic<float>* micBDist;
    };
    static float valueOr(const std::atomic<float>* value, float fallback);
    void drawBadge(juce::Graphics& g, juce::Rectangle<float> cabinet) const;
    void drawMicMarker(juce::Graphics& g, juce::Rectangle<float> area, float tilt, float distance,
                       juce::Colour colour, const juce::String& letter) const;

    const Sources sources;
    KordoAudioProcessor& processor;
    RepaintOnChange<Picture> shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CabinetGallery)
};
} // namespace Kordo::UI
