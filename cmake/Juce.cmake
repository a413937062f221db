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

# Compiles the targets' code with hidden symbols, so nothing of it is exported
# from a plug-in binary unless marked for export.
function(vantor_hide_symbols)
    set_target_properties(${ARGN} PROPERTIES
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN TRUE)
endfunction()

# Links a plug-in binary with a version script that exports only the names it
# lists. Hidden visibility alone leaves the standard library's template code,
# which its headers mark for export.
function(vantor_export_only target version_script)
    target_link_options(${target} PRIVATE "LINKER:--version-script=${version_script}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${version_script})
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/JuceHost.cmake)
