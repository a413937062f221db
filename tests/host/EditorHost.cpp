#include "HostedPlugin.h"

#include "BareXServer.h"

#include <iostream>

// A minimal host: loads the plug-in bundle given on the command line, shows its
// editor in a window and runs until it is killed. EditorHelperExitTest kills it
// to play a crashing DAW.

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: vantor_editor_host VST3|LV2 <bundle>" << std::endl;
        return 2;
    }

    vantor::test::defineWindowManagerAtoms();
    const juce::ScopedJuceInitialiser_GUI juce;
    auto plugin = vantor::test::loadPlugin(argv[1], argv[2]);
    if (plugin == nullptr)
    {
        std::cerr << "cannot load " << argv[2] << std::endl;
        return 1;
    }

    juce::DocumentWindow window("Vantor", juce::Colours::black, juce::DocumentWindow::allButtons);
    window.setContentNonOwned(plugin->createEditorIfNeeded(), true);
    window.setVisible(true);
    juce::MessageManager::getInstance()->runDispatchLoop();
    return 0;
}
