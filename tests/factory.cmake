# The install command's factory-content step (scripts/install-factory-content.sh)
# in a fresh HOME: first run installs, later runs change nothing.
if(NOT TARGET BrontelZ9300_factory)
    return()
endif()

add_test(NAME factory_content_install
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/scripts/factory_content.sh"
            "${CMAKE_SOURCE_DIR}/scripts/install-factory-content.sh" "${SK_FACTORY_DIR}")
set_tests_properties(factory_content_install PROPERTIES TIMEOUT 120)
