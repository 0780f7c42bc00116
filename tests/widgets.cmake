# Widgets and service windows: knobs, preset menu, news bell, settings and about windows.
sk_add_test_program(sk_widgets_tests
    DIRS "${CMAKE_CURRENT_SOURCE_DIR}/widgets" "${SK_TEST_CONFIG}"
    LIBS sk_gui)
