# Ombrelle processor: in-process tests against the product's own sources, and
# a hosted test that loads the built VST3 bundle through JUCE's VST3 host.
set(_ombrelle_dir "${CMAKE_CURRENT_SOURCE_DIR}/products/Ombrelle")

sk_add_test_program(sk_ombrelle_tests
    DIRS "${_ombrelle_dir}"
    LIBS product_Ombrelle)

if(TARGET Ombrelle_VST3)
    sk_add_test_program(sk_ombrelle_hosted_tests
        DIRS "${_ombrelle_dir}/hosted")
    add_dependencies(sk_ombrelle_hosted_tests Ombrelle_VST3)
    target_compile_definitions(sk_ombrelle_hosted_tests PRIVATE
        "SK_OMBRELLE_VST3_BUNDLE=\"${SK_OMBRELLE_VST3_BUNDLE}\"")
endif()
target_compile_definitions(sk_ombrelle_tests PRIVATE
    SK_OMBRELLE_FACTORY_PRESETS="${CMAKE_SOURCE_DIR}/products/Ombrelle/presets"
    SK_OMBRELLE_REFERENCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data/Ombrelle")

# States saved by earlier builds read back exactly.
target_sources(sk_ombrelle_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/products/StoredStateTests.cpp")
target_compile_definitions(sk_ombrelle_tests PRIVATE
    SK_STORED_STATE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data/Ombrelle/states")
