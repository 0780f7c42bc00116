# pluginval on every built VST3 at strictness 10, editor tests included
# (tests/scripts/pluginval.sh). pluginval is kept beside the repository
# (../shared/tools); where it is absent the tests report it and are skipped.
set(SK_PLUGINVAL "${CMAKE_SOURCE_DIR}/../shared/tools/pluginval" CACHE FILEPATH "pluginval executable")
if(NOT EXISTS "${SK_PLUGINVAL}")
    message(STATUS "pluginval not found at ${SK_PLUGINVAL}: the plug-in validation tests will be skipped")
endif()

get_property(_sk_vst3_products GLOBAL PROPERTY SK_VST3_PRODUCTS)
foreach(_product IN LISTS _sk_vst3_products)
    string(TOUPPER "${_product}" _upper)
    add_test(NAME pluginval_${_product}
        COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/scripts/pluginval.sh" "${SK_PLUGINVAL}" "${SK_${_upper}_VST3_BUNDLE}")
    set_tests_properties(pluginval_${_product} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900)
endforeach()
