# Widgets, look-and-feel, typefaces and the Brontel Z9300 art (run under xvfb-run).
sk_add_test_program(sk_gui_tests
    DIRS "${CMAKE_CURRENT_SOURCE_DIR}/gui" "${SK_TEST_CONFIG}"
    LIBS sk_gui product_BrontelZ9300_art)
get_target_property(_z9300_art product_BrontelZ9300_art SK_ART_DESCRIPTION)
target_compile_definitions(sk_gui_tests PRIVATE SK_Z9300_ART_DESCRIPTION="${_z9300_art}")
