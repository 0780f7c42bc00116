# Ombrelle grain engine: linked without the processor, so it is tested alone.
sk_add_test_program(sk_ombrelle_engine_tests
    DIRS "${CMAKE_CURRENT_SOURCE_DIR}/products/Ombrelle/engine"
    LIBS product_Ombrelle_engine)
target_include_directories(sk_ombrelle_engine_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/dsp")
