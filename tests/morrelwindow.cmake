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

# The Dravik Morrel editor inside the application's main window: the standalone
# host's sources compiled against the product (the compiled product already
# holds the library).
sk_add_test_program(sk_morrel_application_tests
    DIRS "${CMAKE_CURRENT_SOURCE_DIR}/products/DravikMorrel/standalone"
    CONFIG "${CMAKE_SOURCE_DIR}/products/DravikMorrel"
    LIBS product_DravikMorrel_compiled
    SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/widgets/XErrorGuard.cpp"
            $<TARGET_PROPERTY:sk_standalone,INTERFACE_SOURCES>)
target_include_directories(sk_morrel_application_tests PRIVATE
    $<TARGET_PROPERTY:sk_standalone,INTERFACE_INCLUDE_DIRECTORIES>)
