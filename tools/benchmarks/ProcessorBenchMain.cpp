#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

// The entry point of the benchmarks that create a VantorProcessor.
int main(int argc, char** argv)
{
    // The processor writes its presets and settings below HOME: keep them out of the user's.
    const auto home = std::filesystem::temp_directory_path() / "vantor-bench-home";
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);

    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
