#include "HostedPlugin.h"

#include <X11/Xlib.h>

#include <iostream>

// A minimal host: loads the plug-in bundle given on the command line, shows its
// editor in a window and runs until it is killed. EditorHelperExitTest kills it
// to play a crashing DAW.

/** A bare X server (Xvfb without a window manager) lacks the atoms JUCE's windows
    set, which JUCE only looks up; this defines them. The connection stays open, as
    the server forgets its atoms when its last client leaves. */
Display* defineWindowManagerAtoms()
{
    auto* display = XOpenDisplay(nullptr);
    for (const auto* name : {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                             "WM_STATE", "_NET_WM_USER_TIME", "_NET_ACTIVE_WINDOW", "_NET_WM_PID",
                             "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"})
        if (display != nullptr)
            XInternAtom(display, name, False);
    return display;
}

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: vantor_editor_host VST3|LV2 <bundle>" << std::endl;
        return 2;
    }

    [[maybe_unused]] auto* display = defineWindowManagerAtoms();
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
