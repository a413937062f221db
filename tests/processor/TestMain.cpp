#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace
{
/** A throwaway home folder for this test process. The processor writes presets
    below the documents folder and settings below the application-data folder,
    both of which JUCE resolves from HOME (and ~/.config/user-dirs.dirs), so the
    real user's files are never touched. Set before JUCE resolves any location. */
class TemporaryHome
{
public:
    TemporaryHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantor-test-home-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        folder = pattern;
        setenv("HOME", folder.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder / ".config").c_str(), 1);
        unsetenv("XDG_DOCUMENTS_DIR");
    }

    ~TemporaryHome()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

private:
    std::filesystem::path folder;
};
} // namespace

#ifdef VANTOR_TEST_WEB_VIEW
extern "C" int juce_gtkWebkitMain(int argc, const char* const* argv);

/** JUCE runs the web view in a child process. For an executable it starts the
    executable itself again with this argument (a plug-in's helper would dlopen the
    module, which an executable cannot be); JUCE takes the executable path only for an
    application, which it recognises by a non-null createInstance. */
juce::JUCEApplicationBase* noApplication() { return nullptr; }
#endif

// The processor needs JUCE's message manager (parameter listeners, timers).
int main(int argc, char** argv)
{
#ifdef VANTOR_TEST_WEB_VIEW
    if (argc > 1 && std::string(argv[1]) == "--juce-gtkwebkitfork-child")
        return juce_gtkWebkitMain(argc, argv);
    juce::JUCEApplicationBase::createInstance = noApplication;
#endif
    const TemporaryHome home;
    testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
