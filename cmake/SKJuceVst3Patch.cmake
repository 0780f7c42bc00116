# sk_use_patched_juce_vst3_wrapper()
#
# Every VST3 compiles JUCE's VST3 wrapper from a copy in the build tree with
# cmake/patches/juce-7.0.5-vst3-wrapper-guards.patch applied: a state chunk
# whose private-data trailer claims more bytes than the chunk holds is refused
# (the current state is kept), and a block longer than the one announced in
# setupProcessing is processed in slices of the announced size. Debian's
# installation is left as it is. The copy is made at configure time; a JUCE of
# another version, or a wrapper the patch no longer fits exactly, stops the
# configuration. The first call does the work, later calls change nothing.
set(SK_JUCE_VST3_PATCH "${CMAKE_CURRENT_LIST_DIR}/patches/juce-7.0.5-vst3-wrapper-guards.patch")

function(sk_use_patched_juce_vst3_wrapper)
    get_property(_done GLOBAL PROPERTY SK_JUCE_VST3_WRAPPER_PATCHED)
    if(_done)
        return()
    endif()
    set_property(GLOBAL PROPERTY SK_JUCE_VST3_WRAPPER_PATCHED TRUE)

    if(NOT JUCE_VERSION VERSION_EQUAL 7.0.5)
        message(FATAL_ERROR "${SK_JUCE_VST3_PATCH} is made for JUCE 7.0.5, found JUCE ${JUCE_VERSION}: "
                            "check whether that JUCE still needs it and renew the patch")
    endif()
    if(NOT TARGET juce_audio_plugin_client_VST3)
        message(FATAL_ERROR "JUCE defines no juce_audio_plugin_client_VST3: the VST3 wrapper cannot be patched")
    endif()
    find_program(SK_PATCH_PROGRAM patch REQUIRED)

    set(_client "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
    set(_copy "${PROJECT_BINARY_DIR}/sk_juce_vst3/juce_audio_plugin_client")
    set(_staging "${PROJECT_BINARY_DIR}/sk_juce_vst3/staging")
    file(REMOVE_RECURSE "${_staging}")
    file(MAKE_DIRECTORY "${_staging}/VST3" "${_copy}/VST3")

    # JUCE ships CRLF files; the patch is in LF.
    file(READ "${_client}/VST3/juce_VST3_Wrapper.cpp" _wrapper)
    string(REPLACE "\r\n" "\n" _wrapper "${_wrapper}")
    file(WRITE "${_staging}/VST3/juce_VST3_Wrapper.cpp" "${_wrapper}")

    execute_process(
        COMMAND "${SK_PATCH_PROGRAM}" -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch
                -i "${SK_JUCE_VST3_PATCH}"
        WORKING_DIRECTORY "${_staging}"
        RESULT_VARIABLE _result
        OUTPUT_VARIABLE _output
        ERROR_VARIABLE _output)
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "${SK_JUCE_VST3_PATCH} no longer applies to ${_client}/VST3/juce_VST3_Wrapper.cpp "
                            "(JUCE ${JUCE_VERSION}):\n${_output}")
    endif()

    # Copied only when changed, so a new configuration rebuilds nothing. The
    # wrapper's relative includes ("../utility/...") resolve through a link to
    # JUCE's own folder.
    file(COPY_FILE "${_staging}/VST3/juce_VST3_Wrapper.cpp" "${_copy}/VST3/juce_VST3_Wrapper.cpp" ONLY_IF_DIFFERENT)
    file(COPY_FILE "${_client}/juce_audio_plugin_client_VST3.cpp" "${_copy}/juce_audio_plugin_client_VST3.cpp" ONLY_IF_DIFFERENT)
    if(NOT IS_SYMLINK "${_copy}/utility")
        file(CREATE_LINK "${_client}/utility" "${_copy}/utility" SYMBOLIC)
    endif()
    file(REMOVE_RECURSE "${_staging}")

    get_target_property(_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    set(_replaced ${_sources})
    list(TRANSFORM _replaced REPLACE "^.*/juce_audio_plugin_client_VST3\\.cpp$" "${_copy}/juce_audio_plugin_client_VST3.cpp")
    if(_replaced STREQUAL _sources)
        message(FATAL_ERROR "juce_audio_plugin_client_VST3 no longer compiles juce_audio_plugin_client_VST3.cpp: "
                            "the VST3 wrapper cannot be patched")
    endif()
    set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES ${_replaced})

    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        "${SK_JUCE_VST3_PATCH}" "${_client}/VST3/juce_VST3_Wrapper.cpp")
endfunction()
