# The in-house library and the products are object libraries, each compiled
# once per build configuration against JUCE's headers alone (sk_juce_headers).
# What links them supplies JUCE's compiled code: a plug-in its own (JUCE's
# plug-in client needs the product's JucePlugin_* definitions), the tools and
# test programs the shared static library sk_juce.
#
# An object library's objects reach only the targets that link it directly, so
# a deliverable, tool or test program links its libraries with
# sk_link_libraries, which also links every library they stand on.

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

set(SK_JUCE_MODULE_NAMES
    juce_core juce_events juce_data_structures
    juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_devices juce_audio_formats
    juce_audio_processors juce_audio_utils juce_dsp
    juce_cryptography)

set(SK_JUCE_MODULES)
foreach(_m IN LISTS SK_JUCE_MODULE_NAMES)
    list(APPEND SK_JUCE_MODULES juce::${_m})
endforeach()

# JUCE's headers with the family's settings and the modules' availability
# flags, as a module-linking target sees them, but no module source.
add_library(sk_juce_headers INTERFACE)
target_include_directories(sk_juce_headers INTERFACE "${JUCE_MODULES_DIR}")
target_compile_definitions(sk_juce_headers INTERFACE
    ${SK_JUCE_DEFINITIONS}
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    $<IF:$<CONFIG:DEBUG>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>)
foreach(_m IN LISTS SK_JUCE_MODULE_NAMES)
    target_compile_definitions(sk_juce_headers INTERFACE JUCE_MODULE_AVAILABLE_${_m}=1)
endforeach()
target_link_libraries(sk_juce_headers INTERFACE
    juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)

# sk_add_library(<name> <folder> [FOLDERS <more folders...>] [DEPENDS <libs...>]
#                [COMPILES <template libs...>])
# Every .cpp in <folder> and FOLDERS (not recursive), compiled once into the
# object library <name>; the folders are on its users' include path. COMPILES
# adds the sources of template libraries (see below), compiled here with this
# library's include path.
function(sk_add_library name folder)
    cmake_parse_arguments(ARG "" "" "FOLDERS;DEPENDS;COMPILES" ${ARGN})
    set(_folders "${folder}" ${ARG_FOLDERS})
    set(_sources)
    foreach(_folder IN LISTS _folders)
        file(GLOB _folder_sources CONFIGURE_DEPENDS "${_folder}/*.cpp")
        list(APPEND _sources ${_folder_sources})
    endforeach()
    foreach(_template IN LISTS ARG_COMPILES)
        get_target_property(_template_sources ${_template} SK_TEMPLATE_SOURCES)
        list(APPEND _sources ${_template_sources})
    endforeach()

    if(_sources)
        add_library(${name} OBJECT ${_sources})
        set(_scope PUBLIC)
        target_link_libraries(${name} PUBLIC sk_juce_headers)
    else()
        add_library(${name} INTERFACE)
        set(_scope INTERFACE)
        target_link_libraries(${name} INTERFACE sk_juce_headers)
    endif()

    target_include_directories(${name} ${_scope} ${_folders})
    target_link_libraries(${name} ${_scope} ${ARG_DEPENDS} ${ARG_COMPILES})
    set_target_properties(${name} PROPERTIES SK_DEPENDS "${ARG_DEPENDS};${ARG_COMPILES}")
endfunction()

# sk_add_template_library(<name> <folder> [DEPENDS <libs...>] [SOURCES_OF <template libs...>])
# Library parts compiled inside each library that names them with COMPILES,
# because they are completed by that library's own headers (the shared window
# bodies with a product's window constants). <name> carries the include path
# and dependencies.
function(sk_add_template_library name folder)
    cmake_parse_arguments(ARG "" "" "DEPENDS;SOURCES_OF" ${ARGN})
    set(_sources)
    if(folder)
        file(GLOB _sources CONFIGURE_DEPENDS "${folder}/*.cpp")
    endif()
    foreach(_other IN LISTS ARG_SOURCES_OF)
        get_target_property(_other_sources ${_other} SK_TEMPLATE_SOURCES)
        list(APPEND _sources ${_other_sources})
    endforeach()
    add_library(${name} INTERFACE)
    if(folder)
        target_include_directories(${name} INTERFACE "${folder}")
    endif()
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS} ${ARG_SOURCES_OF})
    set_target_properties(${name} PROPERTIES
        SK_TEMPLATE_SOURCES "${_sources}"
        SK_DEPENDS "${ARG_DEPENDS};${ARG_SOURCES_OF}")
endfunction()

# The object libraries <libs...> stand on, themselves included, in an order
# where each comes before what it uses.
function(sk_collect_libraries out_var)
    set(_result)
    set(_pending ${ARGN})
    while(_pending)
        list(POP_FRONT _pending _lib)
        if(NOT TARGET ${_lib} OR _lib IN_LIST _result)
            continue()
        endif()
        list(APPEND _result ${_lib})
        get_target_property(_deps ${_lib} SK_DEPENDS)
        if(_deps)
            list(APPEND _pending ${_deps})
        endif()
    endwhile()
    set(${out_var} ${_result} PARENT_SCOPE)
endfunction()

# sk_link_libraries(<target> <libs...>)
# Links the libraries and every library of ours they stand on, so each object
# library's objects are linked once into <target>.
function(sk_link_libraries target)
    sk_collect_libraries(_all ${ARGN})
    set(_libraries)
    foreach(_lib IN LISTS _all)
        get_target_property(_type ${_lib} TYPE)
        if(_type STREQUAL "OBJECT_LIBRARY" OR NOT _lib IN_LIST ARGN)
            list(APPEND _libraries ${_lib})
        endif()
    endforeach()
    target_link_libraries(${target} PRIVATE ${ARGN} ${_libraries})
endfunction()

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
