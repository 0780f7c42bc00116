# Ulmaroom processor: in-process tests against the product's own sources, and
# a hosted test that loads the built VST3 bundle through JUCE's VST3 host.
set(_ulmaroom_dir "${CMAKE_CURRENT_SOURCE_DIR}/products/Ulmaroom")

sk_add_test_program(sk_ulmaroom_tests
    DIRS "${_ulmaroom_dir}/processor"
    LIBS product_Ulmaroom)

if(TARGET Ulmaroom_VST3)
    sk_add_test_program(sk_ulmaroom_hosted_tests
        DIRS "${_ulmaroom_dir}/hosted")
    add_dependencies(sk_ulmaroom_hosted_tests Ulmaroom_VST3)
    target_compile_definitions(sk_ulmaroom_hosted_tests PRIVATE
        "SK_ULMAROOM_VST3_BUNDLE=\"${SK_ULMAROOM_VST3_BUNDLE}\"")
endif()
target_compile_definitions(sk_ulmaroom_tests PRIVATE
    SK_ULMAROOM_FACTORY_PRESETS="${CMAKE_SOURCE_DIR}/products/Ulmaroom/presets")
target_compile_definitions(sk_ulmaroom_tests PRIVATE
    SK_ULMAROOM_REFERENCE_RENDERS="${CMAKE_SOURCE_DIR}/tests/data/Ulmaroom")

# States saved by earlier builds read back exactly.
target_sources(sk_ulmaroom_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/products/StoredStateTests.cpp")
target_compile_definitions(sk_ulmaroom_tests PRIVATE
    SK_STORED_STATE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data/Ulmaroom/states")
