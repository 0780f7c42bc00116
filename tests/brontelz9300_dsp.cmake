# Brontel Z9300 stages: linked without the processor, so they are tested alone.
sk_add_test_program(sk_z9300_dsp_tests
    DIRS "${CMAKE_CURRENT_SOURCE_DIR}/products/BrontelZ9300/dsp"
    LIBS product_BrontelZ9300_dsp sk_cabinet_ir)
target_include_directories(sk_z9300_dsp_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/dsp")
