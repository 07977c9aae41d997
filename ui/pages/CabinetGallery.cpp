/*
 * Keeps the picture's moving parts current and draws the whole scene with JUCE graphics calls.
 * Each timer tick smooths the engine's output level into glow, gathers the values a frame depends
 * on with currentPicture, and repaints when shown reports a change. paint does not use that
 * Picture: it reads glow, cabType and the parameter values again, so a value newly drawn in paint
 * must also go into Picture, or changing it will not refresh the screen. Positions follow one
 * chain, from the bounds through cabinetArea and markerArea to markerGeometry.
 */
#include "ui/pages/CabinetGallery.h"

#include "processor/PluginProcessor.h"
#include "ui/shell/KelvarisLookAndFeel.h"

#include <algorithm>

namespace Kordo::UI
{
namespace
{
const juce::Colour amber(0xffffb040);
const juce::Colour micBColour(0xff00d4ff);
constexpr float glowFloor = 0.02f; // below this the glow would not show, so it is not drawn

// Only sets the current fill; the caller's next fill or stroke call does the drawing. The gradient
// reaches `outer` on the circle around `centre` that passes through `edge`, so `edge` sets the
// radius and not a direction.
void fillRadial(juce::Graphics& g, juce::Colour inner, juce::Point<float> centre, juce::Colour outer,
                juce::Point<float> edge)
{
    g.setGradientFill(juce::ColourGradient(inner, centre, outer, edge, true));
}

// Like fillRadial, this leaves the gradient as the current fill, which outlines use as well as
// filled shapes.
void fillLinear(juce::Graphics& g, juce::Colour from, juce::Point<float> start, juce::Colour to, juce::Point<float> end)
{
    g.setGradientFill(juce::ColourGradient(from, start, to, end, false));
}
} // namespace

CabinetView::CabinetGallery::CabinetGallery(juce::AudioProcessorValueTreeState& state, KordoAudioProcessor& owner)
    : sources(state), processor(owner)
{
    // The background has rounded corners, so the pixels outside them must come from whatever lies
    // behind this component.
    setOpaque(false);
}

CabinetView::CabinetGallery::~CabinetGallery() = default;

void CabinetView::CabinetGallery::timerCallback()
{
    // Each level is read on its own and orders no other data, so relaxed loads are enough. The
    // louder channel drives the glow.
    const auto& meters = processor.engine.meters;
    const float level = std::max(meters.outputLevelLeft.load(std::memory_order_relaxed),
                                 meters.outputLevelRight.load(std::memory_order_relaxed));
    // Moves 30 % of the way to the new level each tick. From 0 with a steady level of 1 it goes
    // 0.3, 0.51, 0.657; in silence it keeps 70 % per tick.
    glow = 0.7f * glow + 0.3f * level;

    if (shown.changed(currentPicture()))
        repaint();
}

// Floats are compared exactly, so even a tiny knob movement counts as a new picture. A field added
// to Picture must be compared here too, or its changes go unnoticed.
bool CabinetView::CabinetGallery::Picture::operator==(const Picture& other) const
{
    return cabType == other.cabType && glowLevel == other.glowLevel && dual == other.dual
           && floorDistance == other.floorDistance && tiltA == other.tiltA && distanceA == other.distanceA
           && tiltB == other.tiltB && distanceB == other.distanceB;
}

CabinetView::CabinetGallery::Picture CabinetView::CabinetGallery::currentPicture() const
{
    Picture picture;
    picture.cabType = cabType;
    // paint works out its intensity with the same expression and the same glowFloor test, so the
    // two must change together. Full intensity is reached at a glow of two thirds.
    const float intensity = juce::jlimit(0.0f, 1.0f, 1.5f * glow);
    // Whole steps keep tiny level changes from forcing repaints. A glow of 0.2 gives an intensity
    // of 0.3 and step 77. The faintest glow that is drawn rounds to 5, so 0 can only mean that it
    // is not drawn.
    picture.glowLevel = intensity > glowFloor ? juce::roundToInt(intensity * 256.0f) : 0;
    picture.dual = valueOr(sources.dualMicEnabled, 0.0f) > 0.5f;
    // Taken from the single microphone even in dual mode, because paint derives the floor shadow
    // from it in both modes.
    picture.floorDistance = valueOr(sources.cabDistance, 0.0f);
    // In single mode the A fields carry the single microphone, which paint draws as marker A.
    picture.tiltA = valueOr(picture.dual ? sources.micATilt : sources.cabTilt, 0.5f);
    picture.distanceA = picture.dual ? valueOr(sources.micADist, 0.0f) : picture.floorDistance;
    // In single mode the B fields keep their zero defaults, so moving microphone B's parameters
    // then causes no repaint.
    if (picture.dual)
    {
        picture.tiltB = valueOr(sources.micBTilt, 0.5f);
        picture.distanceB = valueOr(sources.micBDist, 0.0f);
    }
    return picture;
}

// getRawParameterValue returns null for an unknown ID, which valueOr later replaces with a
// fallback. The values belong to the state, so it must outlive the gallery.
CabinetView::CabinetGallery::Sources::Sources(juce::AudioProcessorValueTreeState& state)
    : dualMicEnabled(state.getRawParameterValue("dualMicEnabled")),
      cabDistance(state.getRawParameterValue("cabDistance")),
      cabTilt(state.getRawParameterValue("cabTilt")),
      micATilt(state.getRawParameterValue("micATilt")),
      micADist(state.getRawParameterValue("micADist")),
      micBTilt(state.getRawParameterValue("micBTilt")),
      micBDist(state.getRawParameterValue("micBDist"))
{
}

// Callers pass 0.5 as the fallback for a tilt, which centres the marker, and 0 for a distance or a
// switch.
float CabinetView::CabinetGallery::valueOr(const std::atomic<float>* value, float fallback)
{
    return value != nullptr ? value->load(std::memory_order_relaxed) : fallback;
}

CabinetView::CabinetGallery::MarkerGeometry CabinetView::CabinetGallery::markerGeometry(juce::Rectangle<float> area,
                                                                                        float tilt, float distance)
{
    // With an area 200 wide starting at 0, tilt 0 puts the centre at 15, 0.5 at 100 and 1 at 185.
    // Neither argument is clamped, so values outside 0 to 1 carry on along the same lines.
    MarkerGeometry marker;
    // Tilt swings the microphone across the speaker, 42.5 % of the area to either side.
    marker.centre = { area.getX() + area.getWidth() / 2.0f + (tilt - 0.5f) * 0.85f * area.getWidth(),
                      area.getY() + area.getHeight() / 2.0f };
    // A distant microphone is drawn larger (nearer the viewer) and throws a longer, softer shadow.
    marker.scale = 0.75f + 0.25f * distance;
    // Distance 0 gives a diameter of 34.5, a shadow offset of 8 and a spread of 4; distance 1
    // gives 46, 33 and 19.
    marker.diameter = 46.0f * marker.scale;
    marker.shadowOffset = 8.0f + 25.0f * distance;
    marker.shadowSpread = 4.0f + 15.0f * distance;
    return marker;
}

juce::Rectangle<float> CabinetView::CabinetGallery::cabinetArea(juce::Rectangle<float> bounds, int type)
{
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    // The bottom 15 % is kept free for the floor, and both cabinet sizes are centred in what
    // remains. Bounds of 300 by 300 give a 230 by 185 cabinet at (35, 35) or a boxy one of 180 by
    // 161 at (60, 47). The clamps to 0 keep small bounds from producing negative sizes.
    const float floor = 0.15f * h;
    if (type >= 24 && type <= 26) // the boxy picture is a smaller cabinet
        return { x + 60.0f, y + 47.0f, std::max(w - 120.0f, 0.0f), std::max(h - floor - 94.0f, 0.0f) };
    return { x + 35.0f, y + 35.0f, std::max(w - 70.0f, 0.0f), std::max(h - floor - 70.0f, 0.0f) };
}

juce::Rectangle<float> CabinetView::CabinetGallery::markerArea(juce::Rectangle<float> cabinet)
{
    // drawBadge insets by the same 18 pixels, so the badge lines up with this area's lower left
    // corner.
    return { cabinet.getX() + 18.0f, cabinet.getY() + 18.0f, std::max(cabinet.getWidth() - 36.0f, 0.0f),
             std::max(cabinet.getHeight() - 36.0f, 0.0f) };
}

const juce::Image& CabinetView::CabinetGallery::imageFor(const KelvarisLookAndFeel& lookAndFeel, int type)
{
    // Types 0 to 8 and those above 26 fall through to the last return. The range 24 to 26 is also
    // tested in cabinetArea, and the two must agree for the boxy image to get its smaller
    // rectangle. The result refers to an image held by the look and feel, and it may be invalid,
    // which paint checks before drawing.
    if (type >= 9 && type <= 12)
        return lookAndFeel.cabVintageBrightImage;
    if (type >= 13 && type <= 16)
        return lookAndFeel.cabVintageMuffledImage;
    if (type >= 17 && type <= 20)
        return lookAndFeel.cabOpenBackImage;
    if (type >= 21 && type <= 23)
        return lookAndFeel.cabDoomImage;
    if (type >= 24 && type <= 26)
        return lookAndFeel.cabBoxyImage;
    return lookAndFeel.cabStadiumImage;
}

// Paints from back to front: background, glow, floor shadow, cabinet shadows, cabinet, badge,
// microphones. Later layers cover earlier ones, so the order of the calls is part of the picture.
void CabinetView::CabinetGallery::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const auto centre = bounds.getCentre();

    const float intensity = juce::jlimit(0.0f, 1.0f, 1.5f * glow);

    fillRadial(g, juce::Colour(0xff2c2c34), centre, juce::Colour(0xff08080a), { x, y });
    g.fillRoundedRectangle(bounds, 10.0f);

    glowDrawn = intensity > glowFloor;
    if (glowDrawn)
    {
        // The amber light is centred a third of the height below the middle. Its ellipse starts 20
        // pixels down but is as tall as the bounds, so the component's edge cuts off its lower
        // end.
        fillRadial(g, amber.withAlpha(0.25f * intensity), { centre.x, centre.y + h / 3.0f },
                   juce::Colours::transparentBlack, { x, y + h });
        g.fillEllipse(x + 20.0f, y + 20.0f, std::max(w - 40.0f, 0.0f), h);
        // A faint white sheen from the top left corner, gone by the centre.
        fillRadial(g, juce::Colours::white.withAlpha(0.1f * intensity), { x, y }, juce::Colours::white.withAlpha(0.0f),
                   centre);
        g.fillRoundedRectangle(bounds, 10.0f);
    }

    // The floor shadow fades as the microphone moves away from the cabinet.
    const float floor = 0.15f * h;
    const float distance = valueOr(sources.cabDistance, 0.0f);
    // The alpha is 0.85 at distance 0 and 0.425 at distance 1.
    fillRadial(g, juce::Colours::black.withAlpha((1.0f - 0.5f * distance) * 0.85f), { centre.x, y + h - floor / 2.0f },
               juce::Colours::transparentBlack, { centre.x, y + h + floor / 2.0f });
    g.fillRoundedRectangle(x + 25.0f, y + h - floor + 5.0f, std::max(w - 50.0f, 0.0f), std::max(floor - 10.0f, 0.0f),
                           10.0f);

    const auto cabinet = cabinetArea(bounds, cabType);
    // A dense shadow dropped 15 pixels comes first, then a lighter one reaching 4 pixels past the
    // cabinet's sides to soften its edge.
    g.setColour(juce::Colours::black.withAlpha(0.95f));
    g.fillRoundedRectangle(cabinet.translated(0.0f, 15.0f), 14.0f);
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.fillRoundedRectangle(cabinet.getX() - 4.0f, cabinet.getY() + 4.0f, cabinet.getWidth() + 8.0f,
                           cabinet.getHeight() + 8.0f, 16.0f);

    // The cast gives null under any other look and feel. That case and an invalid image both end
    // in the plain grey cabinet below, so the page works without artwork.
    const auto* kelvaris = dynamic_cast<const KelvarisLookAndFeel*>(&getLookAndFeel());
    if (kelvaris != nullptr && imageFor(*kelvaris, cabType).isValid())
    {
        g.setOpacity(1.0f); // an image takes the current colour's alpha, still the shadow's
        g.drawImage(imageFor(*kelvaris, cabType), cabinet, juce::RectanglePlacement::stretchToFit);
        fillLinear(g, juce::Colours::white.withAlpha(0.08f), cabinet.getTopLeft(), juce::Colours::black.withAlpha(0.35f),
                   cabinet.getBottomRight());
        // Stroked with the gradient just set, so the rim runs from light at the top left to dark
        // at the bottom right.
        g.drawRoundedRectangle(cabinet, 12.0f, 1.0f);
    }
    else
    {
        g.setColour(juce::Colour(0xff555555));
        g.fillRoundedRectangle(cabinet, 12.0f);
    }

    drawBadge(g, cabinet);

    const auto area = markerArea(cabinet);
    const bool dual = valueOr(sources.dualMicEnabled, 0.0f) > 0.5f;
    if (dual)
    {
        // B is drawn second and covers A where the two overlap.
        drawMicMarker(g, area, valueOr(sources.micATilt, 0.5f), valueOr(sources.micADist, 0.0f), amber, "A");
        drawMicMarker(g, area, valueOr(sources.micBTilt, 0.5f), valueOr(sources.micBDist, 0.0f), micBColour, "B");
    }
    else
    {
        drawMicMarker(g, area, valueOr(sources.cabTilt, 0.5f), distance, amber, "A");
    }
}

void CabinetView::CabinetGallery::drawBadge(juce::Graphics& g, juce::Rectangle<float> cabinet) const
{
    // The badge is 50 by 24 unless the cabinet's inner area is smaller, in which case it shrinks
    // with it, down to nothing. Its top is worked out from that height, so its bottom edge stays
    // 18 pixels above the cabinet's.
    const float bw = std::min(std::max(cabinet.getWidth() - 36.0f, 0.0f), 50.0f);
    const float bh = std::min(std::max(cabinet.getHeight() - 36.0f, 0.0f), 24.0f);
    const float bx = cabinet.getX() + 18.0f;
    const float by = cabinet.getBottom() - 18.0f - bh;

    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.fillRoundedRectangle(bx + 2.0f, by + 3.0f, bw, bh, 3.0f);
    fillLinear(g, juce::Colour(0xff181818), { bx, by }, juce::Colours::black, { bx + bw, by + bh });
    g.fillRoundedRectangle(bx, by, bw, bh, 3.0f);
    g.setColour(juce::Colours::white.withAlpha(0.15f));
    g.drawRoundedRectangle(bx, by - 0.5f, bw, bh, 3.0f, 0.8f);
    g.setColour(amber);
    g.setFont(juce::Font("Impact", 14.0f, juce::Font::plain));
    g.drawText("VARN", juce::Rectangle<float>(bx, by, bw, bh), juce::Justification::centred, false);
}

void CabinetView::CabinetGallery::drawMicMarker(juce::Graphics& g, juce::Rectangle<float> area, float tilt,
                                                float distance, juce::Colour colour, const juce::String& letter) const
{
    const auto marker = markerGeometry(area, tilt, distance);
    const float mx = marker.centre.x, my = marker.centre.y;
    const float s = marker.scale, diameter = marker.diameter, offset = marker.shadowOffset;
    const float spread = marker.shadowSpread;

    // Stacks translucent ellipses, each 2 pixels wider on every side and fainter than the last, so
    // the overlap is darkest in the middle. At distance 0 the spread of 4 gives two, with alphas
    // 0.35 and 0.175.
    for (float i = 0.0f; i < spread; i += 2.0f)
    {
        g.setColour(juce::Colours::black.withAlpha((1.0f - i / spread) * 0.35f * (1.0f - 0.3f * distance)));
        g.fillEllipse(mx - diameter / 2.0f + offset - i, my - diameter / 2.0f + offset - i, diameter + 2.0f * i,
                      diameter + 2.0f * i);
    }

    // The cable hangs from the microphone to the picture's right edge near the floor.
    const auto local = getLocalBounds().toFloat();
    juce::Path cable;
    // Starts 5 pixels inside the body's lower edge; the body is painted afterwards and hides the
    // joint.
    cable.startNewSubPath(mx, my + diameter / 2.0f - 5.0f);
    cable.quadraticTo(mx + 15.0f, local.getBottom() - 20.0f, local.getRight(), local.getBottom() - 10.0f);
    const juce::PathStrokeType::JointStyle curved = juce::PathStrokeType::curved;
    const juce::PathStrokeType::EndCapStyle rounded = juce::PathStrokeType::rounded;
    g.setColour(juce::Colours::black.withAlpha(0.4f - 0.2f * distance));
    g.strokePath(cable, juce::PathStrokeType(4.0f * s),
                 juce::AffineTransform::translation(offset / 2.0f, offset / 2.0f));
    // A thin lighter stroke on top of a wide dark one makes the cable look round.
    g.setColour(juce::Colour(0xff181818));
    g.strokePath(cable, juce::PathStrokeType(6.0f * s, curved, rounded));
    g.setColour(juce::Colour(0xff555555));
    g.strokePath(cable, juce::PathStrokeType(2.0f * s, curved, rounded));

    const juce::Rectangle<float> body(mx - diameter / 2.0f, my - diameter / 2.0f, diameter, diameter);
    fillLinear(g, juce::Colour(0xff555555), body.getTopLeft(), juce::Colour(0xff111111), body.getBottomRight());
    g.fillEllipse(body);

    const auto grille = body.reduced(0.15f * diameter);
    fillLinear(g, juce::Colour(0xff999999), grille.getTopLeft(), juce::Colour(0xff222222), grille.getBottomRight());
    g.fillEllipse(grille);
    g.setColour(juce::Colours::black.withAlpha(0.4f));
    // The pitch grows with the marker, so the mesh has 13 lines each way at every scale. It must
    // stay above zero or the loops would not end; distance 0 gives 1.875.
    const float pitch = 2.5f * s;
    for (float lx = grille.getX(); lx < grille.getRight(); lx += pitch)
        g.drawLine(lx, grille.getY(), lx, grille.getBottom(), 0.8f * s);
    for (float ly = grille.getY(); ly < grille.getBottom(); ly += pitch)
        g.drawLine(grille.getX(), ly, grille.getRight(), ly, 0.8f * s);

    g.setColour(juce::Colours::black.withAlpha(0.8f));
    g.fillEllipse(juce::Rectangle<float>(0.3f * diameter, 0.3f * diameter).withCentre(grille.getCentre()));

    g.setColour(colour);
    g.drawEllipse(grille, 2.5f * s);
    juce::Path highlight;
    // JUCE measures these angles clockwise from twelve o'clock, so the arc covers the upper left
    // quarter of the ring.
    highlight.addCentredArc(grille.getCentreX(), grille.getCentreY(), grille.getWidth() / 2.0f,
                            grille.getHeight() / 2.0f, 0.0f, -juce::MathConstants<float>::halfPi, 0.0f, true);
    g.setColour(juce::Colours::white.withAlpha(0.8f));
    g.strokePath(highlight, juce::PathStrokeType(1.5f * s));

    const float radius = 8.0f * s;
    const auto badge = juce::Rectangle<float>(2.0f * radius, 2.0f * radius)
                           .withCentre({ mx + 0.3f * diameter, my - 0.4f * diameter });
    g.setColour(juce::Colours::black.withAlpha(0.75f));
    g.fillEllipse(badge);
    g.setColour(colour);
    g.setFont(juce::Font(1.2f * radius, juce::Font::bold));
    g.drawText(letter, badge.getSmallestIntegerContainer(), juce::Justification::centred, false);
}
} // namespace Kordo::UI
