# Brontel Z9300 processor: in-process tests against the product's own sources,
# and a hosted test that loads the built VST3 bundle through JUCE's VST3 host.
set(_z9300_dir "${CMAKE_CURRENT_SOURCE_DIR}/products/BrontelZ9300")

sk_add_test_program(sk_z9300_tests
    DIRS "${_z9300_dir}"
    LIBS product_BrontelZ9300)
target_compile_definitions(sk_z9300_tests PRIVATE
    SK_Z9300_FACTORY_PRESETS="${CMAKE_SOURCE_DIR}/products/BrontelZ9300/presets"
    SK_Z9300_REFERENCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data/BrontelZ9300")

if(TARGET BrontelZ9300_VST3)
    sk_add_test_program(sk_z9300_hosted_tests
        DIRS "${_z9300_dir}/hosted")
    add_dependencies(sk_z9300_hosted_tests BrontelZ9300_VST3)
    target_compile_definitions(sk_z9300_hosted_tests PRIVATE
        "SK_Z9300_VST3_BUNDLE=\"${SK_BRONTELZ9300_VST3_BUNDLE}\"")
    # The hosted tests call the plug-in's VST3 interfaces directly to see every
    # parameter change it reports to a host.
    target_include_directories(sk_z9300_hosted_tests SYSTEM PRIVATE
        "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")
endif()

# States saved by earlier builds read back exactly.
target_sources(sk_z9300_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/products/StoredStateTests.cpp")
target_compile_definitions(sk_z9300_tests PRIVATE
    SK_STORED_STATE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data/BrontelZ9300/states")
