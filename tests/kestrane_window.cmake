# Kestrane window and editor: the real window in the real editor, against the
# product's processor.
sk_add_test_program(sk_kestrane_window_tests
    DIRS "${CMAKE_CURRENT_SOURCE_DIR}/products/Kestrane/window"
    LIBS product_Kestrane sk_test_x_error_guard)
target_include_directories(sk_kestrane_window_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/widgets")

# The hosted test opens the real editor too; without a window manager (xvfb)
# X reports missing atoms, which must not end the test.
if(TARGET sk_kestrane_hosted_tests)
    target_link_libraries(sk_kestrane_hosted_tests PRIVATE sk_test_x_error_guard)
endif()
