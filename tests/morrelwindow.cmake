# Dravik Morrel window and editor: the real window in the real editor, against
# the product's processor.
sk_add_test_program(sk_morrel_window_tests
    DIRS "${CMAKE_CURRENT_SOURCE_DIR}/products/DravikMorrel/window"
    LIBS product_DravikMorrel sk_test_x_error_guard)
target_include_directories(sk_morrel_window_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/widgets")

if(TARGET sk_morrel_hosted_tests)
    target_link_libraries(sk_morrel_hosted_tests PRIVATE sk_test_x_error_guard)
    target_include_directories(sk_morrel_hosted_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/widgets")
endif()

# The Dravik Morrel editor inside the application's main window: the standalone
# host's sources compiled against the product.
sk_add_test_program(sk_morrel_application_tests
    DIRS "${CMAKE_CURRENT_SOURCE_DIR}/products/DravikMorrel/standalone"
    LIBS product_DravikMorrel sk_standalone sk_test_x_error_guard)
