# The DSP benchmark lives in tools/dsp_benchmark; it is registered here because
# the kit's sources need the JUCE static library built for the tests.
find_package(benchmark QUIET)
if(benchmark_FOUND)
    file(GLOB _sk_dsp_benchmark_sources CONFIGURE_DEPENDS
        "${CMAKE_SOURCE_DIR}/tools/dsp_benchmark/*.cpp")
    add_executable(sk_dsp_benchmark ${_sk_dsp_benchmark_sources})
    target_include_directories(sk_dsp_benchmark PRIVATE "${CMAKE_SOURCE_DIR}/tools/dsp_benchmark")
    target_link_libraries(sk_dsp_benchmark PRIVATE sk_dsp sk_test_juce benchmark::benchmark)
    # Product stages built on the kit (Z9300StageBenchmarks.cpp).
    target_link_libraries(sk_dsp_benchmark PRIVATE product_BrontelZ9300_dsp)
    # The Kestrane engine (KestraneEngineBenchmarks.cpp).
    target_link_libraries(sk_dsp_benchmark PRIVATE product_Kestrane_engine)
    # Dravik Morrel circuit stages (MorrelCircuitBenchmarks.cpp).
    target_link_libraries(sk_dsp_benchmark PRIVATE product_DravikMorrel_circuit)
    # Ombrelle's grain engine (OmbrelleEngineBenchmarks.cpp).
    target_link_libraries(sk_dsp_benchmark PRIVATE product_Ombrelle_engine)
    # Ulmaroom engines (UlmaroomEngineBenchmarks.cpp).
    target_link_libraries(sk_dsp_benchmark PRIVATE product_Ulmaroom_engines)
else()
    message(STATUS "Google Benchmark not found: sk_dsp_benchmark is not built")
endif()
