# Services: HTTP request helper and newsfeed, against a local HTTP server.
sk_add_test_program(sk_services_tests
    DIRS "${CMAKE_CURRENT_SOURCE_DIR}/services" "${SK_TEST_CONFIG}"
    CONFIG "${SK_TEST_CONFIG}"
    LIBS sk_services)
