# Brontel Z9300 window and editor frame: the real window in the real editor,
# against the product's processor.
sk_add_test_program(sk_z9300_window_tests
    DIRS "${CMAKE_CURRENT_SOURCE_DIR}/products/BrontelZ9300/window"
    LIBS product_BrontelZ9300 sk_test_x_error_guard)
target_include_directories(sk_z9300_window_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/widgets")

# The hosted VST3 test opens the real editor; without a window manager (xvfb)
# X reports missing atoms, which must not end the test.
if(TARGET sk_z9300_hosted_tests)
    target_link_libraries(sk_z9300_hosted_tests PRIVATE sk_test_x_error_guard)
endif()
