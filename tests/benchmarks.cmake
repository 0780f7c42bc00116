# The DSP benchmark lives in tools/dsp_benchmark; it is registered here because
# the kit's sources need the JUCE static library built for the tests.
find_package(benchmark QUIET)
if(benchmark_FOUND)
    file(GLOB _sk_dsp_benchmark_sources CONFIGURE_DEPENDS
        "${CMAKE_SOURCE_DIR}/tools/dsp_benchmark/*.cpp")
    add_executable(sk_dsp_benchmark ${_sk_dsp_benchmark_sources})
    target_include_directories(sk_dsp_benchmark PRIVATE "${CMAKE_SOURCE_DIR}/tools/dsp_benchmark")
    # The kit, and the product stages, engines and circuits built on it
    # (Z9300StageBenchmarks.cpp, KestraneEngineBenchmarks.cpp,
    # MorrelCircuitBenchmarks.cpp, OmbrelleEngineBenchmarks.cpp,
    # UlmaroomEngineBenchmarks.cpp).
    sk_link_libraries(sk_dsp_benchmark sk_dsp product_BrontelZ9300_dsp product_Kestrane_engine
        product_DravikMorrel_circuit product_Ombrelle_engine product_Ulmaroom_engines)
    target_link_libraries(sk_dsp_benchmark PRIVATE sk_test_juce benchmark::benchmark)
else()
    message(STATUS "Google Benchmark not found: sk_dsp_benchmark is not built")
endif()
