# Standalone host: holder, window, settings dialog. The tests start their own
# JACK server (dummy backend) and run the application as a person would.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SK_X11 REQUIRED IMPORTED_TARGET x11)

# A standalone application around the test product, for the end-to-end test.
add_executable(sk_standalone_testapp
    "${CMAKE_CURRENT_SOURCE_DIR}/standalone/app/TestStandaloneApp.cpp"
    "${SK_TEST_CONFIG}/TestProductIdentity.cpp")
target_include_directories(sk_standalone_testapp PRIVATE "${SK_TEST_CONFIG}")
sk_link_libraries(sk_standalone_testapp sk_standalone)
target_link_libraries(sk_standalone_testapp PRIVATE sk_test_juce)

sk_add_test_program(sk_standalone_tests
    DIRS "${CMAKE_CURRENT_SOURCE_DIR}/standalone" "${SK_TEST_CONFIG}"
    LIBS sk_standalone PkgConfig::SK_X11
    ONE_AT_A_TIME)
add_dependencies(sk_standalone_tests sk_standalone_testapp)
target_compile_definitions(sk_standalone_tests PRIVATE
    SK_STANDALONE_TESTAPP="$<TARGET_FILE:sk_standalone_testapp>")
if(TARGET BrontelZ9300_Standalone)
    add_dependencies(sk_standalone_tests BrontelZ9300_Standalone)
    target_compile_definitions(sk_standalone_tests PRIVATE
        SK_BRONTEL_STANDALONE="$<TARGET_FILE:BrontelZ9300_Standalone>")
endif()
if(TARGET DravikMorrel_Standalone)
    add_dependencies(sk_standalone_tests DravikMorrel_Standalone)
    target_compile_definitions(sk_standalone_tests PRIVATE
        SK_MORREL_STANDALONE="$<TARGET_FILE:DravikMorrel_Standalone>")
endif()
