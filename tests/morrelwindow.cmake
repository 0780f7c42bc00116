# Dravik Morrel window and editor: the real window in the real editor, against
# the product's processor.
sk_add_test_program(sk_morrel_window_tests
    DIRS "${CMAKE_CURRENT_SOURCE_DIR}/products/DravikMorrel/window"
    CONFIG "${CMAKE_SOURCE_DIR}/products/DravikMorrel"
    LIBS product_DravikMorrel_compiled
    SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/widgets/XErrorGuard.cpp")
target_include_directories(sk_morrel_window_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/widgets")

if(TARGET sk_morrel_hosted_tests)
    target_sources(sk_morrel_hosted_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/widgets/XErrorGuard.cpp")
    target_include_directories(sk_morrel_hosted_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/widgets")
endif()
