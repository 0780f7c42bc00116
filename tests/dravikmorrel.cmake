# Dravik Morrel processor: in-process tests against the product's own sources,
# and a hosted test that loads the built VST3 bundle through JUCE's VST3 host.
set(_morrel_dir "${CMAKE_CURRENT_SOURCE_DIR}/products/DravikMorrel")

sk_add_test_program(sk_morrel_tests
    DIRS "${_morrel_dir}"
    LIBS product_DravikMorrel)

if(TARGET DravikMorrel_VST3)
    sk_add_test_program(sk_morrel_hosted_tests
        DIRS "${_morrel_dir}/hosted")
    add_dependencies(sk_morrel_hosted_tests DravikMorrel_VST3)
    target_compile_definitions(sk_morrel_hosted_tests PRIVATE
        "SK_MORREL_VST3_BUNDLE=\"${SK_DRAVIKMORREL_VST3_BUNDLE}\"")
endif()
target_compile_definitions(sk_morrel_tests PRIVATE
    SK_MORREL_FACTORY_PRESETS="${CMAKE_SOURCE_DIR}/products/DravikMorrel/presets"
    SK_MORREL_REFERENCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/products/DravikMorrel/reference"
    SK_MORREL_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data/DravikMorrel")

# States saved by earlier builds read back exactly.
target_sources(sk_morrel_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/products/StoredStateTests.cpp")
target_compile_definitions(sk_morrel_tests PRIVATE
    SK_STORED_STATE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data/DravikMorrel/states")
