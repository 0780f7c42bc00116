# Kestrane processor: in-process tests against the product's own sources, and
# a hosted test that loads the built VST3 bundle through JUCE's VST3 host.
set(_kestrane_dir "${CMAKE_CURRENT_SOURCE_DIR}/products/Kestrane")

sk_add_test_program(sk_kestrane_tests
    DIRS "${_kestrane_dir}/processor"
    LIBS product_Kestrane)
target_compile_definitions(sk_kestrane_tests PRIVATE
    SK_KESTRANE_FACTORY_PRESETS="${CMAKE_SOURCE_DIR}/products/Kestrane/presets"
    SK_KESTRANE_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data/Kestrane"
    SK_KESTRANE_EVERY_SECTION_STATE="${CMAKE_SOURCE_DIR}/tools/vst3_benchmark/states/Kestrane-every-section.xml")

if(TARGET Kestrane_VST3)
    sk_add_test_program(sk_kestrane_hosted_tests
        DIRS "${_kestrane_dir}/hosted")
    add_dependencies(sk_kestrane_hosted_tests Kestrane_VST3)
    target_compile_definitions(sk_kestrane_hosted_tests PRIVATE
        "SK_KESTRANE_VST3_BUNDLE=\"${SK_KESTRANE_VST3_BUNDLE}\"")
endif()

# States saved by earlier builds read back exactly.
target_sources(sk_kestrane_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/products/StoredStateTests.cpp")
target_compile_definitions(sk_kestrane_tests PRIVATE
    SK_STORED_STATE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data/Kestrane/states")
