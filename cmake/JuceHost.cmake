# `vantor_juce_host`: JUCE's modules with VST3 and LV2 plug-in hosting, compiled
# once for every program that loads the built plug-ins the way a host does (the
# host tests, benchmarks and validation tools of the bundles). Such a program
# links this one target and nothing else of JUCE:
#
#     add_executable(my_host_tool my_host_tool.cpp)
#     target_link_libraries(my_host_tool PRIVATE vantor_juce_host)
#     add_dependencies(my_host_tool Vantor_VST3 Vantor_LV2)
#
# The plug-in itself is built without hosting; tests and tools that run
# VantorProcessor directly link `Vantor_for_tools` instead. One program cannot
# link both: each carries its own copy of JUCE.
add_library(vantor_juce_host STATIC EXCLUDE_FROM_ALL)
target_link_libraries(vantor_juce_host
    PRIVATE
        juce::juce_audio_utils
    PUBLIC
        juce::juce_recommended_config_flags)
# Debian's JUCE takes libpng and libjpeg from the system; its own targets link them.
if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_link_libraries(vantor_juce_host PRIVATE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()
target_compile_definitions(vantor_juce_host
    PUBLIC
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
    # Users compile against the same module headers and settings, the modules' own included.
    INTERFACE
        $<TARGET_PROPERTY:vantor_juce_host,COMPILE_DEFINITIONS>)
target_include_directories(vantor_juce_host INTERFACE $<TARGET_PROPERTY:vantor_juce_host,INCLUDE_DIRECTORIES>)
