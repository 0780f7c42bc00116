# Product window: shared window bodies against a small test window, and the
# Brontel Z9300 cabinet browser and section preset bars.
sk_add_test_program(sk_window_tests
    DIRS "${CMAKE_CURRENT_SOURCE_DIR}/window" "${CMAKE_CURRENT_SOURCE_DIR}/window/product"
    LIBS sk_window sk_test_x_error_guard
    SOURCES "${SK_TEST_CONFIG}/TestProductIdentity.cpp")
target_include_directories(sk_window_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/widgets")

# The Brontel Z9300 cabinet browser and section preset bars, on the stages alone.
set(_sk_z9300_gui "${CMAKE_SOURCE_DIR}/products/BrontelZ9300/gui")
target_sources(sk_window_tests PRIVATE "${_sk_z9300_gui}/SK_CabLoaderList.cpp")
target_include_directories(sk_window_tests PRIVATE "${_sk_z9300_gui}")
target_link_libraries(sk_window_tests PRIVATE product_BrontelZ9300_dsp)
target_sources(sk_window_tests PRIVATE
    "${_sk_z9300_gui}/SK_EffectsPresetToolbar.cpp"
    "${_sk_z9300_gui}/Z9300SectionPresets.cpp")

# The section preset bars on the Brontel Z9300 processor itself.
if(TARGET product_BrontelZ9300)
    sk_add_test_program(sk_z9300_sections_tests
        DIRS "${CMAKE_CURRENT_SOURCE_DIR}/products/BrontelZ9300/sections"
        LIBS product_BrontelZ9300 sk_test_x_error_guard)
    target_include_directories(sk_z9300_sections_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/widgets")
endif()
