# Brontel Z9300 as a VST3 plug-in ("Brontel Z9300.vst3"). Other deliverables of
# the same product (the standalone application) add their format here.
if(NOT DEFINED SK_BRONTELZ9300_FORMATS)
    set(SK_BRONTELZ9300_FORMATS VST3)
endif()

juce_add_plugin(BrontelZ9300_VST3
    PRODUCT_NAME "Brontel Z9300"
    COMPANY_NAME "Sonderik"
    VERSION 1.3.0
    PLUGIN_MANUFACTURER_CODE Sndk
    PLUGIN_CODE Bz93
    FORMATS ${SK_BRONTELZ9300_FORMATS}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES Fx Distortion
    COPY_PLUGIN_AFTER_BUILD FALSE)

target_link_libraries(BrontelZ9300_VST3
    PRIVATE product_BrontelZ9300 ${SK_JUCE_MODULES}
    PUBLIC juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)

target_compile_definitions(BrontelZ9300_VST3 PUBLIC
    ${SK_JUCE_DEFINITIONS}
    JUCE_VST3_CAN_REPLACE_VST2=0)

sk_link_system_libraries(BrontelZ9300_VST3)

# Where the built bundle lands, for the hosted test and the benchmark tool.
set(SK_BRONTELZ9300_VST3_BUNDLE
    "${CMAKE_CURRENT_BINARY_DIR}/BrontelZ9300_VST3_artefacts/$<CONFIG>/VST3/Brontel Z9300.vst3"
    CACHE INTERNAL "")
