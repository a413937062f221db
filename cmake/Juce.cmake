# JUCE 8.0.6 from the folder the set-up script fills.
set(VANTOR_JUCE_ROOT "${CMAKE_SOURCE_DIR}/.deps/juce" CACHE PATH "Extracted JUCE packages")
find_package(JUCE 8.0.6 EXACT CONFIG REQUIRED
    PATHS "${VANTOR_JUCE_ROOT}/usr/lib/x86_64-linux-gnu/cmake" NO_DEFAULT_PATH)

# JUCE's modules compile once, into the plug-in's shared-code target. Tools and
# tests link `<target>_for_tools`, which adds that target's include paths and
# definitions; the plug-in's format wrappers keep their own.
function(vantor_share_juce_with_tools target)
    add_library(${target}_for_tools INTERFACE)
    target_link_libraries(${target}_for_tools INTERFACE ${target})
    target_include_directories(${target}_for_tools INTERFACE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target}_for_tools INTERFACE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
endfunction()
