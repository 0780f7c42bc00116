# Deliverables. formats/CMakeLists.txt holds the list of products, one
# sk_add_product line each; this function makes every target of one product.
#
# sk_add_product(<Folder> NAME <product name> CODE <plug-in code> VERSION <x.y.z>
#                STATE_TAG <root> FORMATS <VST3 [Standalone]> CATEGORIES <VST3 categories...>
#                [BUILD_ID <id>] [LIBRARY_BUILD_ID <id>] [FACTORY_IRS]
#                [SETTINGS_FOLDER <folder>] [INDEX_PARAMETER_IDS])
#
# <Folder> is the product's folder under products/, whose CMakeLists.txt
# defines the object library product_<Folder> (and the libraries it stands on).
#
# The line is the product's identity: the build writes it into
# SK_ProductIdentity.h (in <build>/products/<Folder>/identity), which the
# product's processor source includes; the header registers the identity with
# the library (SK_ProductInfo) as the product's code is loaded. The host sees
# VERSION; windows and states show it without a zero revision ("1.9.0" as
# "1.9"). States and presets are tagged <STATE_TAG>_Preset. BUILD_ID and
# LIBRARY_BUILD_ID are the build identifiers of the about window.
#
# With SK_BUILD_PLUGINS, one juce_add_plugin target <Folder> compiles JUCE
# with the product's definitions and archives it with the product's and the
# library's objects (compiled once, shared with the tests); its formats are
# thin clients on it: <Folder>_VST3 ("<name>.vst3") and, with Standalone,
# <Folder>_Standalone (the application "<name>", run by the in-house host in
# standalone/, whose sources only that client compiles).
#
# SETTINGS_FOLDER names the folder under ~/.config that holds the application's
# properties file, when it is not the application name.
#
# INDEX_PARAMETER_IDS: the VST3 parameter IDs are the parameter indexes, not
# hashes of the ID texts (for a table whose ID texts share a hash, as
# Kestrane's "ER34" and "ER2S" do: one host ID would name two parameters).
#
# Factory content: products/<Folder>/presets/ is copied to
# <build>/factory/Presets/<name>/ and, with FACTORY_IRS, the cabinet responses
# of tools/ir_generator are written to <build>/factory/IRs/<name>/. The
# install command copies <build>/factory into the user's documents folder.
#
# Sets SK_<FOLDER>_VST3_BUNDLE (the built bundle) and appends <Folder> to the
# global property SK_VST3_PRODUCTS (every product validated by pluginval).

include("${CMAKE_CURRENT_LIST_DIR}/SKJuceVst3Patch.cmake")

set(SK_FACTORY_DIR "${PROJECT_BINARY_DIR}/factory")

function(sk_add_product folder)
    cmake_parse_arguments(ARG "FACTORY_IRS;INDEX_PARAMETER_IDS"
        "NAME;CODE;VERSION;STATE_TAG;SETTINGS_FOLDER;BUILD_ID;LIBRARY_BUILD_ID" "FORMATS;CATEGORIES" ${ARGN})

    if(NOT TARGET product_${folder})
        message(FATAL_ERROR "sk_add_product(${folder}): products/${folder} defines no product_${folder}")
    endif()
    foreach(_required NAME CODE VERSION STATE_TAG FORMATS)
        if(NOT ARG_${_required})
            message(FATAL_ERROR "sk_add_product(${folder}): ${_required} missing")
        endif()
    endforeach()
    string(LENGTH "${ARG_CODE}" _code_length)
    if(NOT _code_length EQUAL 4 OR NOT ARG_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
        message(FATAL_ERROR "sk_add_product(${folder}): CODE needs four characters and VERSION the form x.y.z")
    endif()
    foreach(_id BUILD_ID LIBRARY_BUILD_ID)
        if(NOT ARG_${_id})
            set(ARG_${_id} "b0001.0000000")
        endif()
    endforeach()

    set(_identity_dir "${PROJECT_BINARY_DIR}/products/${folder}/identity")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/SK_ProductIdentity.h.in" "${_identity_dir}/SK_ProductIdentity.h" @ONLY)
    target_include_directories(product_${folder} PRIVATE "${_identity_dir}")

    if(NOT SK_BUILD_PLUGINS)
        return()
    endif()

    sk_use_patched_juce_vst3_wrapper()

    juce_add_plugin(${folder}
        PRODUCT_NAME "${ARG_NAME}"
        COMPANY_NAME "Sonderik"
        VERSION ${ARG_VERSION}
        PLUGIN_MANUFACTURER_CODE Sndk
        PLUGIN_CODE ${ARG_CODE}
        FORMATS ${ARG_FORMATS}
        IS_SYNTH FALSE
        NEEDS_MIDI_INPUT FALSE
        NEEDS_MIDI_OUTPUT FALSE
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS FALSE
        VST3_CATEGORIES ${ARG_CATEGORIES}
        COPY_PLUGIN_AFTER_BUILD FALSE)

    # JUCE with this product's definitions, archived with the product's and
    # the library's objects.
    sk_link_libraries(${folder} product_${folder})
    target_link_libraries(${folder}
        PRIVATE ${SK_JUCE_MODULES}
        PUBLIC juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)
    target_compile_definitions(${folder} PUBLIC
        ${SK_JUCE_DEFINITIONS}
        JUCE_VST3_CAN_REPLACE_VST2=0)
    sk_link_system_libraries(${folder})

    if(ARG_INDEX_PARAMETER_IDS)
        target_compile_definitions(${folder} PUBLIC JUCE_FORCE_USE_LEGACY_PARAM_IDS=1)
    endif()

    if(TARGET ${folder}_Standalone)
        # The in-house host replaces JUCE's standalone application. Only the
        # application links it, so no plug-in links a standalone class; the
        # library it stands on comes from the shared code.
        target_sources(${folder}_Standalone PRIVATE "${SK_STANDALONE_ENTRY}")
        target_link_libraries(${folder}_Standalone PRIVATE sk_standalone)
        target_compile_definitions(${folder}_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
    endif()

    if(TARGET ${folder}_VST3)
        string(TOUPPER "${folder}" _upper)
        set(SK_${_upper}_VST3_BUNDLE
            "${CMAKE_CURRENT_BINARY_DIR}/${folder}_artefacts/$<CONFIG>/VST3/${ARG_NAME}.vst3"
            CACHE INTERNAL "")
        set_property(GLOBAL APPEND PROPERTY SK_VST3_PRODUCTS ${folder})
    endif()

    # Factory content.
    set(_outputs)
    set(_presets_in "${PROJECT_SOURCE_DIR}/products/${folder}/presets")
    file(GLOB_RECURSE _presets CONFIGURE_DEPENDS "${_presets_in}/*.skp")
    foreach(_preset IN LISTS _presets)
        file(RELATIVE_PATH _relative "${_presets_in}" "${_preset}")
        set(_out "${SK_FACTORY_DIR}/Presets/${ARG_NAME}/${_relative}")
        add_custom_command(OUTPUT "${_out}"
            COMMAND ${CMAKE_COMMAND} -E copy "${_preset}" "${_out}"
            DEPENDS "${_preset}"
            VERBATIM)
        list(APPEND _outputs "${_out}")
    endforeach()

    if(ARG_FACTORY_IRS)
        set(_irs "${SK_FACTORY_DIR}/IRs/${ARG_NAME}")
        set(_stamp "${CMAKE_CURRENT_BINARY_DIR}/${folder}_factory_irs.stamp")
        add_custom_command(OUTPUT "${_stamp}"
            COMMAND ${CMAKE_COMMAND} -E rm -rf "${_irs}"
            COMMAND sk_ir_generator "${_irs}" --rate 48000 --length-ms 200 --bits 24 --format wav
            COMMAND ${CMAKE_COMMAND} -E touch "${_stamp}"
            DEPENDS sk_ir_generator
            COMMENT "Synthesising the factory cabinets of ${ARG_NAME}"
            VERBATIM)
        list(APPEND _outputs "${_stamp}")
    endif()

    if(_outputs)
        add_custom_target(${folder}_factory ALL DEPENDS ${_outputs})
    endif()
endfunction()
