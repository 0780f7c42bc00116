# Services: HTTP request helper and newsfeed, against a local HTTP server. The
# other services are windows on the widget set and are tested with it
# (sk_widgets_tests); the layer's objects are linked whole, so with the gui's.
sk_add_test_program(sk_services_tests
    DIRS "${CMAKE_CURRENT_SOURCE_DIR}/services" "${SK_TEST_CONFIG}"
    LIBS sk_gui)
