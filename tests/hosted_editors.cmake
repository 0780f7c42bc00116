# Every product's editor in JUCE's VST3 host, one table of products
# (tests/products/hosted); run under xvfb-run.
get_property(_sk_vst3_products GLOBAL PROPERTY SK_VST3_PRODUCTS)
if(_sk_vst3_products)
    sk_add_test_program(sk_hosted_editor_tests
        DIRS "${CMAKE_CURRENT_SOURCE_DIR}/products/hosted"
        LIBS sk_test_x_error_guard)
    foreach(_product IN LISTS _sk_vst3_products)
        string(TOUPPER "${_product}" _upper)
        add_dependencies(sk_hosted_editor_tests ${_product}_VST3)
        target_compile_definitions(sk_hosted_editor_tests PRIVATE
            "SK_${_upper}_VST3_BUNDLE=\"${SK_${_upper}_VST3_BUNDLE}\"")
    endforeach()
endif()
