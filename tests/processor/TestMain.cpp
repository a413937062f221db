#include <juce_events/juce_events.h>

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

// The processor needs JUCE's message manager (parameter listeners, timers).
int main(int argc, char** argv)
{
    const TemporaryHome home;
    testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
