# pluginval on every built VST3 at strictness 10, editor tests included
# (tests/scripts/pluginval.sh). pluginval is not packaged; it is taken from,
# in this order: the PLUGINVAL CMake variable, the PLUGINVAL environment
# variable, ../shared/tools/pluginval beside the repository, the PATH. Where
# none has it, the tests say so and are skipped (the script looks again at
# PLUGINVAL and the PATH when it runs).
if(PLUGINVAL)
    set(_sk_pluginval "${PLUGINVAL}")
elseif(DEFINED ENV{PLUGINVAL} AND NOT "$ENV{PLUGINVAL}" STREQUAL "")
    set(_sk_pluginval "$ENV{PLUGINVAL}")
elseif(EXISTS "${CMAKE_SOURCE_DIR}/../shared/tools/pluginval")
    set(_sk_pluginval "${CMAKE_SOURCE_DIR}/../shared/tools/pluginval")
else()
    find_program(_sk_pluginval pluginval NO_CACHE)
endif()

if(_sk_pluginval)
    message(STATUS "pluginval: ${_sk_pluginval}")
else()
    set(_sk_pluginval "")
    message(STATUS "pluginval not found (PLUGINVAL, ../shared/tools/pluginval, PATH): "
                   "the plug-in validation tests will be skipped")
endif()

get_property(_sk_vst3_products GLOBAL PROPERTY SK_VST3_PRODUCTS)
foreach(_product IN LISTS _sk_vst3_products)
    string(TOUPPER "${_product}" _upper)
    add_test(NAME pluginval_${_product}
        COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/scripts/pluginval.sh" "${_sk_pluginval}" "${SK_${_upper}_VST3_BUNDLE}")
    set_tests_properties(pluginval_${_product} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900)
endforeach()
