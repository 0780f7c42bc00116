# The VST3 benchmark tool (tools/vst3_benchmark) hosts plug-ins through the
# test JUCE library, which has VST3 hosting on; so it is registered here.
find_package(benchmark REQUIRED)

add_executable(sk_vst3_benchmark "${CMAKE_SOURCE_DIR}/tools/vst3_benchmark/Vst3Benchmark.cpp")
target_link_libraries(sk_vst3_benchmark PRIVATE sk_test_juce benchmark::benchmark)

if(TARGET BrontelZ9300_VST3_VST3)
    add_dependencies(sk_vst3_benchmark BrontelZ9300_VST3_VST3)
    target_compile_definitions(sk_vst3_benchmark PRIVATE
        "SK_DEFAULT_VST3_BUNDLE=\"${SK_BRONTELZ9300_VST3_BUNDLE}\"")
else()
    target_compile_definitions(sk_vst3_benchmark PRIVATE "SK_DEFAULT_VST3_BUNDLE=\"\"")
endif()
