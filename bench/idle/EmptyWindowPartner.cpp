// The empty window the EditorIdle benchmark measures beside each editor row (EditorIdleBench.cpp):
// a process of its own with what the benchmark's process has but the editor (the framework, a
// prepared processor, a temporary HOME), showing a window with nothing in it. Both processes run
// on the same core at the same time, so a load that comes and goes on the machine meets both.
// Commands come on standard input, one a line, and each is answered with "done" on standard
// output once it has been carried out:
//   none          no window,
//   show W H      a window of W x H on screen at the screen's top left,
//   minimise W H  that window minimised as a window manager does.
// At the end of standard input the program ends.
#include "TemporaryHome.h"
#include "tests/support/WindowManagerStates.h"

#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

namespace juce
{
// The framework's own step of its message loop, which its headers do not declare.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
int ignoreXError(Display*, XErrorEvent*) { return 0; }

/** Carries out one command on the message thread. */
void apply(const juce::String& command, std::unique_ptr<juce::Component>& window)
{
    const auto words = juce::StringArray::fromTokens(command, true);
    if (words.isEmpty())
        return;
    window.reset();
    if (words[0] == "show" || words[0] == "minimise")
    {
        window = std::make_unique<juce::Component>();
        window->setSize(words[1].getIntValue(), words[2].getIntValue());
        window->setTopLeftPosition(0, 0);
        window->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        window->setVisible(true);
        if (words[0] == "minimise")
            if (auto* peer = window->getPeer())
                varn::test::minimiseLikeAWindowManager(reinterpret_cast<juce::pointer_sized_uint>(peer->getNativeHandle()));
    }
}
} // namespace

int main()
{
    varn::test::declareWindowManagerAtoms();
    const juce::ScopedJuceInitialiser_GUI framework;
    XSetErrorHandler(ignoreXError);
    varn::bench::TemporaryHome home;
    auto processor = std::make_unique<KordoAudioProcessor>();
    processor->prepareToPlay(48000.0, 256);
    std::unique_ptr<juce::Component> window;

    // Asleep in a read while no command comes: the reader adds no wake-up to the measurement.
    std::atomic<bool> ended { false };
    std::thread reader([&] {
        std::string line;
        while (std::getline(std::cin, line))
            juce::MessageManager::callAsync([&window, command = juce::String(line)] {
                apply(command, window);
                std::printf("done\n");
                std::fflush(stdout);
            });
        juce::MessageManager::callAsync([&ended] { ended = true; });
    });

    // The message loop as the benchmark's own: asleep until an event comes.
    while (! ended)
        juce::dispatchNextMessageOnSystemQueue(false);
    reader.join();
    window.reset();
    processor.reset();
    return 0;
}
