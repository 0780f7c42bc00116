# Ulmaroom reverb engines and their building blocks, tested without the processor.
sk_add_test_program(sk_ulmaroom_engines_tests
    DIRS "${CMAKE_CURRENT_SOURCE_DIR}/products/Ulmaroom/engines"
    LIBS product_Ulmaroom_engines)
