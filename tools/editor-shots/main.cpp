// Opens the plug-in's editor at each of its four sizes with audio running (the
// analyser moving), then with the preset menu open, and saves a PNG of the X screen
// for each. Usage: vantor_editor_shots OUTDIR (on a display, e.g. under xvfb-run).
#include "EditorDriver.h"
#include "EditorLayout.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef KeyPress // X11's macro hides juce::KeyPress

#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace
{
/** The whole X screen, read with Xlib: the web view draws in a window of its own
    process, which a JUCE component snapshot cannot see. */
juce::Image captureScreen()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return {};
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    XImage* shot = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                             static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    juce::Image image(juce::Image::RGB, attributes.width, attributes.height, false);
    if (shot != nullptr)
    {
        const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
            {
                const auto p = XGetPixel(shot, x, y);
                pixels.setPixelColour(x, y, juce::Colour(static_cast<juce::uint8>((p & shot->red_mask) >> 16),
                                                         static_cast<juce::uint8>((p & shot->green_mask) >> 8),
                                                         static_cast<juce::uint8>(p & shot->blue_mask)));
            }
        XDestroyImage(shot);
    }
    XCloseDisplay(display);
    return image;
}

bool save(const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream(image, out);
}

void rememberSize(int width, int height)
{
    const auto settings = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                              .getChildFile("Brenlow/Vantor/settings.xml");
    settings.getParentDirectory().createDirectory();
    settings.replaceWithText("<VantorSettings editorScale=\"1.0\" editorWidth=\"" + juce::String(width)
                             + "\" editorHeight=\"" + juce::String(height) + "\"/>");
}

/** Runs audio for a while so the analyser has history, then captures. */
bool shoot(vantor::test::EditorDriver& driver, const juce::File& file)
{
    driver.runWithAudioUntil([] { return false; }, 2500);
    const auto ok = save(captureScreen(), file);
    std::cout << (ok ? "wrote " : "could not write ") << file.getFullPathName() << std::endl;
    return ok;
}

int run(const juce::File& outDir)
{
    outDir.createDirectory();
    bool ok = true;
    for (const auto& size : vantor::ui::kEditorSizes)
    {
        rememberSize(size.width, size.height);
        vantor::test::EditorDriver driver;
        if (! driver.waitForPage())
        {
            std::cerr << "the page did not load at " << size.label << std::endl;
            return 1;
        }
        ok = shoot(driver, outDir.getChildFile("editor-" + juce::String(size.label).toLowerCase() + ".png")) && ok;

        if (size.width == 1000)
        {
            driver.evaluate("__deepQuery('.preset .name').click(); true");
            auto* modal = juce::ModalComponentManager::getInstance();
            if (! vantor::test::runUntil([&] { return modal->getNumModalComponents() > 0; }, 5000))
            {
                std::cerr << "the preset menu did not open" << std::endl;
                return 1;
            }
            // Open the "Drums" sub-menu too.
            auto* menu = modal->getModalComponent(0);
            menu->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
            menu->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
            menu->keyPressed(juce::KeyPress(juce::KeyPress::rightKey));
            ok = shoot(driver, outDir.getChildFile("editor-preset-menu.png")) && ok;
            juce::PopupMenu::dismissAllActiveMenus();
            vantor::test::runUntil([&] { return modal->getNumModalComponents() == 0; }, 2000);
        }
    }
    return ok ? 0 : 1;
}
} // namespace

extern "C" int juce_gtkWebkitMain(int argc, const char* const* argv);

/** JUCE starts this executable again as the web view's child process; it recognises an
    executable by a non-null createInstance. */
juce::JUCEApplicationBase* noApplication() { return nullptr; }

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--juce-gtkwebkitfork-child")
        return juce_gtkWebkitMain(argc, argv);
    juce::JUCEApplicationBase::createInstance = noApplication;
    if (argc < 2)
    {
        std::cerr << "usage: vantor_editor_shots OUTDIR" << std::endl;
        return 2;
    }
    const auto outDir = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);

    // The processor writes presets and settings below HOME: keep them out of the user's.
    const auto home = std::filesystem::temp_directory_path() / "vantor-shots-home";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);

    juce::ScopedJuceInitialiser_GUI juce;
    return run(outDir);
}
