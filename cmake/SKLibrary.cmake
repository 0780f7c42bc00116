# The in-house library is a set of source-only (INTERFACE) libraries, like JUCE's
# own modules: their sources are compiled into each target that links them, with
# that target's SK_ProductConfig.h on the include path. A product therefore
# supplies its identity and per-product bodies at named configuration points and
# never copies a library file.

# sk_add_source_library(<name> <folder> [DEPENDS <libs...>])
# Every .cpp in <folder> (not recursive) becomes a source of the consumer.
function(sk_add_source_library name folder)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    file(GLOB _sources CONFIGURE_DEPENDS "${folder}/*.cpp")
    add_library(${name} INTERFACE)
    target_sources(${name} INTERFACE ${_sources})
    target_include_directories(${name} INTERFACE "${folder}")
    if(ARG_DEPENDS)
        target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
    endif()
endfunction()

# JUCE settings every target of ours shares (plug-ins, applications, tests).
# Debian's JUCE is used under the GPL (see LICENSE), so no splash screen.
set(SK_JUCE_DEFINITIONS
    JUCER_ENABLE_GPL_MODE=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_JACK=1
    JUCE_ALSA=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_MODAL_LOOPS_PERMITTED=0)

set(SK_JUCE_MODULES
    juce::juce_core juce::juce_events juce::juce_data_structures
    juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra
    juce::juce_audio_basics juce::juce_audio_devices juce::juce_audio_formats
    juce::juce_audio_processors juce::juce_audio_utils juce::juce_dsp
    juce::juce_cryptography)

function(sk_link_system_libraries target)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(SK_CURL REQUIRED IMPORTED_TARGET libcurl)
    pkg_check_modules(SK_JACK REQUIRED IMPORTED_TARGET jack)
    pkg_check_modules(SK_ALSA REQUIRED IMPORTED_TARGET alsa)
    pkg_check_modules(SK_FONTS REQUIRED IMPORTED_TARGET freetype2 fontconfig)
    target_link_libraries(${target} PUBLIC
        PkgConfig::SK_SYSTEM_LIBS PkgConfig::SK_CURL PkgConfig::SK_JACK
        PkgConfig::SK_ALSA PkgConfig::SK_FONTS)
endfunction()
include("${CMAKE_CURRENT_LIST_DIR}/SKArt.cmake")

# sk_juce: JUCE compiled once for every tool and test program. Plug-in targets
# compile their own copy (one per product), because JUCE's plug-in client needs
# the product's JucePlugin_* definitions in every module. Hosting is on here
# (VST3 and LV2) for the hosted tests and the benchmark.
function(sk_add_juce_library name)
    add_library(${name} STATIC)
    target_link_libraries(${name}
        PRIVATE ${SK_JUCE_MODULES}
        PUBLIC juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)
    target_compile_definitions(${name} PUBLIC
        ${SK_JUCE_DEFINITIONS}
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=1
        JUCE_STANDALONE_APPLICATION=1)
    target_include_directories(${name} INTERFACE
        $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} INTERFACE
        $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
    sk_link_system_libraries(${name})
endfunction()

# sk_add_compiled_library(<name> <source library>)
# The source library (with everything it depends on) compiled once into a
# static library against sk_juce, so the test programs and tools that use one
# product share a single compile of it. Built only when something links it.
function(sk_add_compiled_library name source_library)
    add_library(${name} STATIC EXCLUDE_FROM_ALL)
    target_link_libraries(${name} PRIVATE ${source_library} PUBLIC sk_juce)
    target_include_directories(${name} INTERFACE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} INTERFACE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
endfunction()
