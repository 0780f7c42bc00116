# Ombrelle window and editor: the real window in the library's editor frame,
# against the product's processor (GUI: run under xvfb).
sk_add_test_program(sk_ombrelle_window_tests
    DIRS "${CMAKE_CURRENT_SOURCE_DIR}/products/Ombrelle/window"
    LIBS product_Ombrelle sk_test_x_error_guard)
target_include_directories(sk_ombrelle_window_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/widgets")

# The hosted VST3 test opens the real editor under xvfb.
if(TARGET sk_ombrelle_hosted_tests)
    target_link_libraries(sk_ombrelle_hosted_tests PRIVATE sk_test_x_error_guard)
endif()
