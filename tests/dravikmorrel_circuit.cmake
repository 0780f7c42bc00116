# Dravik Morrel circuit: primitives, stages, sample chain and gate unit,
# linked without a processor.
sk_add_test_program(sk_morrel_circuit_tests
    DIRS "${CMAKE_CURRENT_SOURCE_DIR}/products/DravikMorrel/circuit"
    LIBS product_DravikMorrel_circuit)
target_include_directories(sk_morrel_circuit_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/dsp")
target_compile_definitions(sk_morrel_circuit_tests PRIVATE
    SK_MORREL_REFERENCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/products/DravikMorrel/reference")
