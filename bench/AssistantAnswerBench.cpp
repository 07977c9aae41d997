// The editor's message thread after a large assistant answer: the time from the moment a local
// provider begins sending a reply of 1 MB or 10 MB until the editor answers again (a message
// posted once the reply is shown runs). The chat page, its thought panel and the conversation
// keep a bounded excerpt and the client stops reading at its limit, so this stays short whatever
// the answer's size. The editor is a real window; run under X (xvfb-run).
//   xvfb-run -a ./build/bench/varn_bench --benchmark_filter=AssistantAnswer
#include "TemporaryHome.h"
#include "tests/support/WindowHarness.h"

#include "assistant/AiController.h"
#include "assistant/ExpertView.h"
#include "processor/PluginProcessor.h"
#include "tests/support/LoopbackHttpServer.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <memory>

namespace
{
/** An OpenAI-style reply whose message is a JSON answer with an explanation of the given size. */
juce::String chatReplyOfBytes(size_t bytes)
{
    const juce::String words = "Warm, round and singing, with a touch of plate reverb. ";
    const auto explanation = juce::String::repeatedString(words, (int) (bytes / (size_t) words.length()));
    const auto answer = "{\"explanation\":\"" + explanation + "\",\"resetRig\":0,\"parameters\":{\"preampGain\":0.7}}";
    return "{\"choices\":[{\"message\":{\"role\":\"assistant\",\"content\":" + juce::JSON::toString(answer) + "}}]}";
}

bool pumpUntil(const std::function<bool()>& done, double timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    return true;
}

void AssistantAnswer(benchmark::State& state)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    // A plug-in's windows live in a host that handles X errors; without one, Xlib's default
    // handler ends the process on the first property a missing window manager did not define.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    varn::bench::TemporaryHome home;
    VarnTest::LoopbackHttpServer provider;
    auto processor = std::make_unique<KordoAudioProcessor>();
    auto& controller = *processor->aiController;
    controller.setProvider(Kordo::AI::NetworkClient::Local);
    controller.setLocalBaseUrl(provider.root());
    provider.script("/v1/chat/completions",
                    VarnTest::LoopbackHttpServer::Reply::json(200, chatReplyOfBytes((size_t) state.range(0) * 1024 * 1024)));

    // The editor inside a plain window, as the test harness shows it (a host's window is its own).
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor->createEditor());
    editor->setSize(1100, 880);
    juce::Component window;
    window.setBounds(0, 0, 1100, 880);
    window.addAndMakeVisible(*editor);
    window.addToDesktop(0);
    window.setVisible(true);
    auto* page = varn::test::findChild<Kordo::UI::ExpertView>(*editor);
    if (page == nullptr)
    {
        state.SkipWithError("no chat page");
        return;
    }
    pumpUntil([] { return false; }, 300); // the window is shown and painted once

    for (auto _ : state)
    {
        controller.clearHistory();
        page->refreshChatHistory();
        const auto answered = provider.deliveries().size();
        page->chatInput.messageEditor.setText("Give me a singing lead tone", false);
        page->chatInput.sendButton.triggerClick();

        // The click is posted; the input is off while the request runs. The reply is on the page
        // once the input takes words again, and a message posted then runs when the editor would
        // answer the next click.
        if (! pumpUntil([&] { return page->chatInput.isAwaitingAnswer(); }, 10000)
            || ! pumpUntil([&] { return ! page->chatInput.isAwaitingAnswer(); }, 600000))
        {
            state.SkipWithError("no reply shown within ten minutes");
            return;
        }
        bool probed = false;
        juce::MessageManager::callAsync([&probed] { probed = true; });
        pumpUntil([&] { return probed; }, 600000);
        const auto end = juce::Time::getMillisecondCounterHiRes();

        provider.waitForDeliveries(answered + 1, 10000);
        const auto delivery = provider.deliveries().back();
        state.SetIterationTime((end - delivery.startedAt) / 1000.0);
        state.counters["answer_MB"] = (double) delivery.bodyBytes / (1024.0 * 1024.0);
        state.counters["sent_before_hangup_MB"] = (double) delivery.bodyBytesWritten / (1024.0 * 1024.0);
    }
    window.removeChildComponent(editor.get());
    window.removeFromDesktop();
    editor.reset();
}
} // namespace

BENCHMARK(AssistantAnswer)->Name("AssistantAnswer/MB")->Arg(1)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
