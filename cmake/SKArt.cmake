# Product art and the library's typefaces.
#
# Every image a product window shows is drawn at build time by sk_artgen from a
# short description file (one row per image: kind, resource name, pixel size,
# options) and embedded like JUCE's binary data. The font files come from the
# installed Debian packages.

set(SK_FONT_REGULAR "/usr/share/fonts/truetype/paratype/PTS55F.ttf" CACHE FILEPATH "Regular text face")
set(SK_FONT_BOLD    "/usr/share/fonts/truetype/paratype/PTS75F.ttf" CACHE FILEPATH "Bold text face")
set(SK_FONT_ICONS   "/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf" CACHE FILEPATH "Icon font")

# The resource file names a description file declares: the second word of
# every unindented, non-comment row.
function(sk_read_art_names description out_var)
    file(STRINGS "${description}" _rows)
    set(_names)
    foreach(_row IN LISTS _rows)
        if(_row MATCHES "^([a-z]+)[ \t]+([^ \t]+)")
            list(APPEND _names "${CMAKE_MATCH_2}")
        endif()
    endforeach()
    set(${out_var} ${_names} PARENT_SCOPE)
endfunction()

# sk_add_product_art(<target> <description file> [NAMESPACE <ns>] [HEADER_NAME <h>])
# Draws every image of the description and compiles them into a static
# binary-data library <target> (namespace BinaryData, header BinaryData.h by
# default), the same layout juce_add_binary_data gives.
function(sk_add_product_art target description)
    cmake_parse_arguments(ARG "" "NAMESPACE;HEADER_NAME" "" ${ARGN})
    if(NOT ARG_NAMESPACE)
        set(ARG_NAMESPACE BinaryData)
    endif()
    if(NOT ARG_HEADER_NAME)
        set(ARG_HEADER_NAME BinaryData.h)
    endif()

    get_filename_component(description "${description}" ABSOLUTE)
    sk_read_art_names("${description}" _names)
    list(LENGTH _names _count)
    if(_count LESS 1)
        message(FATAL_ERROR "${description} declares no images")
    endif()

    set(_image_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_images")
    set(_code_dir  "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_${target}/JuceLibraryCode")
    file(MAKE_DIRECTORY "${_image_dir}" "${_code_dir}")

    set(_list "")
    foreach(_n IN LISTS _names)
        string(APPEND _list "${_image_dir}/${_n}\n")
    endforeach()
    file(WRITE "${_code_dir}/input_file_list" "${_list}")

    set(_code_files)
    foreach(_i RANGE 1 ${_count})
        list(APPEND _code_files "${_code_dir}/BinaryData${_i}.cpp")
    endforeach()
    list(APPEND _code_files "${_code_dir}/${ARG_HEADER_NAME}")

    add_custom_command(OUTPUT ${_code_files}
        COMMAND sk_artgen "${description}" "${_image_dir}"
                --fonts "${SK_FONT_REGULAR}" "${SK_FONT_BOLD}"
        COMMAND juce::juceaide binarydata "${ARG_NAMESPACE}" "${ARG_HEADER_NAME}"
                "${_code_dir}" "${_code_dir}/input_file_list"
        DEPENDS sk_artgen "${description}"
        COMMENT "Drawing the images of ${description}"
        VERBATIM)

    add_library(${target} STATIC ${_code_files})
    target_include_directories(${target} INTERFACE "${_code_dir}")
    target_compile_features(${target} PRIVATE cxx_std_17)
    set_target_properties(${target} PROPERTIES SK_ART_DESCRIPTION "${description}")
endfunction()

# sk_add_contact_sheet(<target> <description> <output png>)
# A custom target that renders one sheet with every image of the description
# (frames sampled from each strip), for the docs.
function(sk_add_contact_sheet target description output)
    get_filename_component(description "${description}" ABSOLUTE)
    add_custom_target(${target}
        COMMAND sk_artgen "${description}" "${CMAKE_CURRENT_BINARY_DIR}/${target}_images"
                --fonts "${SK_FONT_REGULAR}" "${SK_FONT_BOLD}" --sheet "${output}"
        DEPENDS sk_artgen "${description}"
        VERBATIM)
endfunction()
