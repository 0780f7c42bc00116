# Kestrane engine: linked without a processor, so it is tested alone.
sk_add_test_program(sk_kestrane_engine_tests
    DIRS "${CMAKE_CURRENT_SOURCE_DIR}/products/Kestrane/engine"
    LIBS product_Kestrane_engine)
target_include_directories(sk_kestrane_engine_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/dsp")
