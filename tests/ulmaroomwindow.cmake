# Ulmaroom window, look-and-feel and caption pictures: the real window in the
# library's editor frame, against the product's processor.
sk_add_test_program(sk_ulmaroom_window_tests
    DIRS "${CMAKE_CURRENT_SOURCE_DIR}/products/Ulmaroom/window"
    LIBS product_Ulmaroom sk_test_x_error_guard)
target_include_directories(sk_ulmaroom_window_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/widgets")

# The hosted VST3 test opens the real editor; without a window manager (xvfb)
# X reports missing atoms, which must not end the test.
if(TARGET sk_ulmaroom_hosted_tests)
    target_link_libraries(sk_ulmaroom_hosted_tests PRIVATE sk_test_x_error_guard)
endif()
