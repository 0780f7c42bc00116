# Family rules checked on every product's built VST3, one table of products.
if(TARGET BrontelZ9300_VST3 AND TARGET DravikMorrel_VST3 AND TARGET Ulmaroom_VST3
   AND TARGET Kestrane_VST3 AND TARGET Ombrelle_VST3)
    sk_add_test_program(sk_family_hosted_tests
        DIRS "${CMAKE_CURRENT_SOURCE_DIR}/hosted")
    add_dependencies(sk_family_hosted_tests
        BrontelZ9300_VST3 DravikMorrel_VST3 Ulmaroom_VST3 Kestrane_VST3 Ombrelle_VST3)
    target_compile_definitions(sk_family_hosted_tests PRIVATE
        "SK_BRONTELZ9300_VST3_BUNDLE=\"${SK_BRONTELZ9300_VST3_BUNDLE}\""
        "SK_DRAVIKMORREL_VST3_BUNDLE=\"${SK_DRAVIKMORREL_VST3_BUNDLE}\""
        "SK_ULMAROOM_VST3_BUNDLE=\"${SK_ULMAROOM_VST3_BUNDLE}\""
        "SK_KESTRANE_VST3_BUNDLE=\"${SK_KESTRANE_VST3_BUNDLE}\""
        "SK_OMBRELLE_VST3_BUNDLE=\"${SK_OMBRELLE_VST3_BUNDLE}\"")
endif()
