# Ulmaroom reverb engines and their building blocks, tested without the processor.
sk_add_test_program(sk_ulmaroom_engines_tests
    DIRS "${CMAKE_CURRENT_SOURCE_DIR}/products/Ulmaroom/engines"
    LIBS product_Ulmaroom_engines)
# Stored reference renders of the engines (raw float32).
target_compile_definitions(sk_ulmaroom_engines_tests PRIVATE
    SK_ULMAROOM_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data/Ulmaroom")
