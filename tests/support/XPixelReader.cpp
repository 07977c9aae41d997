#include "support/XPixelReader.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace varn::test
{
namespace
{
int lowestSetBit(unsigned long mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1ul) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

Display* asDisplay(void* display) { return static_cast<Display*>(display); }

// A plug-in's X errors are its host's to handle; JUCE installs no handler outside a standalone
// app, and Xlib's default one ends the process. Without a window manager JUCE sets a few window
// properties through atoms that do not exist yet, which the server answers with BadAtom.
int ignoreXError(Display*, XErrorEvent*) { return 0; }
} // namespace

XPixelReader::XPixelReader()
{
    const char* name = std::getenv("DISPLAY");
    auto* connection = XOpenDisplay(nullptr);
    if (connection == nullptr)
        throw std::runtime_error(std::string("no X display (DISPLAY=") + (name != nullptr ? name : "unset")
                                 + "): run the window tests under xvfb-run -a -s \"-screen 0 1280x1024x24\"");
    display = connection;
    XSetErrorHandler(ignoreXError);

    // The real pointer goes to the far corner so that only the test's own mouse events count.
    const int screen = DefaultScreen(connection);
    XWarpPointer(connection, 0, DefaultRootWindow(connection), 0, 0, 0, 0, DisplayWidth(connection, screen) - 1,
                 DisplayHeight(connection, screen) - 1);
    XSync(connection, 0);
}

XPixelReader::~XPixelReader() { XCloseDisplay(asDisplay(display)); }

void XPixelReader::movePointer(int x, int y) const
{
    // Warped from this connection, not JUCE's: a warp JUCE sends sits in its output buffer, and
    // the round trip that would flush it also reads the resulting events into Xlib's queue,
    // where JUCE's file-descriptor wake-up never sees them.
    auto* connection = asDisplay(display);
    XWarpPointer(connection, 0, DefaultRootWindow(connection), 0, 0, 0, 0, x, y);
    XSync(connection, 0);
}

juce::Image XPixelReader::capture(unsigned long window) const
{
    auto* connection = asDisplay(display);
    XSync(connection, 0);
    XWindowAttributes attributes {};
    if (XGetWindowAttributes(connection, window, &attributes) == 0 || attributes.map_state != IsViewable)
        return {};

    XImage* pixels = XGetImage(connection, window, 0, 0, static_cast<unsigned>(attributes.width),
                               static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (pixels == nullptr)
        return {};

    const int redShift = lowestSetBit(pixels->red_mask);
    const int greenShift = lowestSetBit(pixels->green_mask);
    const int blueShift = lowestSetBit(pixels->blue_mask);
    juce::Image image(juce::Image::RGB, attributes.width, attributes.height, false);
    {
        juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
            {
                const unsigned long p = XGetPixel(pixels, x, y);
                data.setPixelColour(x, y,
                                    juce::Colour(static_cast<juce::uint8>((p & pixels->red_mask) >> redShift),
                                                 static_cast<juce::uint8>((p & pixels->green_mask) >> greenShift),
                                                 static_cast<juce::uint8>((p & pixels->blue_mask) >> blueShift)));
            }
    }
    XDestroyImage(pixels);
    return image;
}
} // namespace varn::test
