// The chat page's global rig tools and its provider hub.
#include "assistant/AiController.h"
#include "assistant/ChatPalette.h"
#include "assistant/ExpertView.h"
#include "ui/shell/DialogFolders.h"
#include "ui/shell/RepaintingAlertWindow.h"

namespace Kordo::UI
{
namespace
{
enum class Tint
{
    exchange, // rig JSON in and out: cyan
    danger,   // reset and clear: red
    prompt    // copy prompt: orange
};

void tint(juce::TextButton& button, Tint kind)
{
    const auto [colour, off, on] = [kind]() -> std::tuple<juce::Colour, float, float> {
        switch (kind)
        {
            case Tint::danger: return { ChatPalette::red, 0.15f, 0.7f };
            case Tint::prompt: return { ChatPalette::orange, 0.12f, 0.6f };
            case Tint::exchange:
            default: return { ChatPalette::cyan, 0.12f, 0.6f };
        }
    }();
    button.setColour(juce::TextButton::buttonColourId, colour.withAlpha(off));
    button.setColour(juce::TextButton::buttonOnColourId, colour.withAlpha(on));
}
} // namespace

void ExpertView::setUpTools()
{
    struct Tool
    {
        juce::TextButton& button;
        const char* tooltip;
        std::optional<Tint> colours; // none: the look-and-feel's until the reference first changes
        std::function<void()> action;
    };
    const Tool tools[] {
        { copyPromptButton,
          "Copy the AI's core tone-shaping rules to your clipboard. Useful for pasting into a standard AI chat (like "
          "ChatGPT or Gemini) to teach it how to write custom tones for Varn Amp.",
          Tint::prompt,
          [this] { juce::SystemClipboard::copyTextToClipboard(controller.getTranslator().buildContextPrompt(false)); } },
        { copyJsonButton, "Copy the current rig state as a JSON snippet.", Tint::exchange,
          [this] { controller.copyRigToClipboard(); } },
        { pasteJsonButton, "Apply a JSON rig configuration from your clipboard.", Tint::exchange,
          [this] { showIfAny(controller.pasteRigFromClipboard()); } },
        { resetRigButton, "Revert every parameter in the entire rig to its factory default state.", Tint::danger,
          [this] { confirmRigReset(); } },
        { abSwapButton, "Quickly swap between your current settings and a stored snapshot.", std::nullopt,
          [this] { historyView.addMessage(controller.toggleReferenceSnapshot(), false, false); } },
        { exportJsonButton, "Save the current rig state to a .json preset file.", Tint::exchange,
          [this] { chooseFile(true); } },
        { importJsonButton, "Load an Varn Amp .json preset file.", Tint::exchange, [this] { chooseFile(false); } },
        { clearChatButton, "Wipe the current AI conversation history and reset the strategist.", Tint::danger,
          [this] { clearChat(); } },
    };
    for (const auto& tool : tools)
    {
        tool.button.setTooltip(tool.tooltip);
        if (tool.colours)
            tint(tool.button, *tool.colours);
        tool.button.onClick = tool.action;
        addAndMakeVisible(tool.button);
    }
    abSwapButton.setButtonText("[A] LIVE");

    toolsLabel.setText("GLOBAL PRESET TOOLS", juce::dontSendNotification);
    toolsLabel.setFont(juce::Font(15.0f, juce::Font::bold));
    toolsLabel.setColour(juce::Label::textColourId, ChatPalette::orange);
    toolsLabel.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(toolsLabel);
}

void ExpertView::confirmRigReset()
{
    // Built here rather than through showOkCancelBox so that it wears the editor's look-and-feel;
    // the page owns it, so a dialog still open when the editor closes goes with it.
    resetDialog = std::make_unique<Kordo::UI::RepaintingAlertWindow>("RESET RIG", juce::String(), juce::MessageBoxIconType::NoIcon, this);
    resetDialog->setLookAndFeel(&getLookAndFeel());
    resetDialog->setMessage("Are you sure you want to reset the entire rig to factory default settings?");
    resetDialog->addButton("RESET", 1, juce::KeyPress(juce::KeyPress::returnKey));
    resetDialog->addButton("CANCEL", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    resetDialog->enterModalState(
        true, juce::ModalCallbackFunction::create([page = juce::Component::SafePointer<ExpertView>(this)](int result) {
            if (page == nullptr)
                return;
            page->resetDialog.reset();
            if (result != 1)
                return;
            page->controller.resetCurrentRig();
            page->showNote("Rig reset to factory default settings.");
        }),
        false);
}

namespace
{
/** The documents folder where it exists; a fresh home may lack it, and a dialog started in a
    missing folder hands back a path nothing can be written to. */
juce::File documentsOrAnExistingFolder()
{
    const auto documents = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
    return documents.isDirectory() ? documents : VarnAmp::existingDialogFolder();
}
} // namespace

void ExpertView::chooseFile(bool saving)
{
    fileChooser = VarnAmp::makeFileChooser(saving ? "Save Varn Amp Preset" : "Load Varn Amp Preset",
                                           documentsOrAnExistingFolder(), "*.json");
    const int mode = (saving ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode)
                      | juce::FileBrowserComponent::canSelectFiles;
    // The controller ignores the empty file of a cancelled dialog.
    fileChooser->launchAsync(mode, [page = juce::Component::SafePointer<ExpertView>(this), saving](const juce::FileChooser& chooser) {
        if (page == nullptr)
            return;
        if (! saving)
            page->showIfAny(page->controller.loadRigFromFile(chooser.getResult()));
        else if (! page->controller.saveRigToFile(chooser.getResult()))
            page->showNote("Could not save the rig to " + chooser.getResult().getFullPathName()
                           + ". Choose a folder you can write to.");
    });
}

//==============================================================================
void ExpertView::openConnectionHub()
{
    if (connectionHub != nullptr)
        return;
    connectionHub = std::make_unique<ModelSelectionOverlay>(controller, [this] { closeConnectionHub(); });
    addAndMakeVisible(*connectionHub);
    connectionHub->setBounds(getLocalBounds());
    connectionHub->toFront(true);
}

void ExpertView::closeConnectionHub()
{
    // The hub calls this as its very last action, so it may go here.
    removeChildComponent(connectionHub.get());
    connectionHub.reset();
    updateEngineLabel();
}
} // namespace Kordo::UI
