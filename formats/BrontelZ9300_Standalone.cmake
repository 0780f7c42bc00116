# Brontel Z9300 as a desktop application (executable "Brontel Z9300"), run by
# the in-house standalone host (standalone/) instead of JUCE's default one.
# It compiles the same product as the plug-in.
if(TARGET BrontelZ9300_VST3)
    juce_add_plugin(BrontelZ9300_App
        PRODUCT_NAME "Brontel Z9300"
        COMPANY_NAME "Sonderik"
        VERSION 1.3.0
        PLUGIN_MANUFACTURER_CODE Sndk
        PLUGIN_CODE Bz93
        FORMATS Standalone
        IS_SYNTH FALSE
        NEEDS_MIDI_INPUT FALSE
        NEEDS_MIDI_OUTPUT FALSE
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS FALSE
        COPY_PLUGIN_AFTER_BUILD FALSE)

    target_link_libraries(BrontelZ9300_App
        PRIVATE product_BrontelZ9300 sk_standalone ${SK_JUCE_MODULES}
        PUBLIC juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)

    target_compile_definitions(BrontelZ9300_App PUBLIC
        ${SK_JUCE_DEFINITIONS}
        JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)

    sk_link_system_libraries(BrontelZ9300_App)
endif()
