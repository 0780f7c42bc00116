# Services: HTTP request helper and newsfeed, against a local HTTP server.
# Only the newsfeed sources are compiled here: the other services are windows
# on the widget set and are tested with it (sk_widgets_tests).
set(_sk_services_dir "${CMAKE_SOURCE_DIR}/library/services")
sk_add_test_program(sk_services_tests
    DIRS "${CMAKE_CURRENT_SOURCE_DIR}/services" "${SK_TEST_CONFIG}"
    CONFIG "${SK_TEST_CONFIG}"
    LIBS sk_core
    SOURCES "${_sk_services_dir}/SK_NewsfeedServer.cpp"
            "${_sk_services_dir}/SK_NewsfeedThread.cpp"
            "${_sk_services_dir}/SK_NewsfeedProcessor.cpp")
target_include_directories(sk_services_tests PRIVATE "${_sk_services_dir}")
