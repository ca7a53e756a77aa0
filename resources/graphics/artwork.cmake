include_guard(GLOBAL)

# kolva_add_artwork(<target> PREFIX <prefix> ALIAS_FOLDER <folder>
#                   PICTURES <name>... [PLAIN_FILES <file>...])
#
# Builds the static library <target> holding the resources
# ":<prefix>/<folder>/<name>". Each picture is drawn at build time from the SVG
# source <stem>.svg beside the calling CMakeLists.txt (a name ending in .jpg
# gives a JPEG, any other a PNG); plain files are bundled as they are.
#
# The library's resources register themselves from a static initialiser, which
# a linker drops with its archive member when nothing refers to it. The
# interface link option marks the initialiser as needed, so every executable
# that links the library, directly or through other static libraries, gets the
# resources without calling Q_INIT_RESOURCE.
function(kolva_add_artwork target)
  cmake_parse_arguments(ARG "" "PREFIX;ALIAS_FOLDER" "PICTURES;PLAIN_FILES" ${ARGN})
  if(NOT ARG_PREFIX OR NOT ARG_ALIAS_FOLDER OR NOT ARG_PICTURES)
    message(FATAL_ERROR "kolva_add_artwork(${target}) needs PREFIX, ALIAS_FOLDER and PICTURES")
  endif()

  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/artwork)
  set(qrc ${out_dir}/${target}.qrc)
  set(rcc_source ${out_dir}/qrc_${target}.cpp)

  set(svg_sources)
  set(pictures)
  foreach(name IN LISTS ARG_PICTURES)
    get_filename_component(stem ${name} NAME_WLE)
    list(APPEND svg_sources ${CMAKE_CURRENT_SOURCE_DIR}/${stem}.svg)
    list(APPEND pictures ${out_dir}/${name})
  endforeach()

  set(plain_files)
  set(plain_arguments)
  foreach(file IN LISTS ARG_PLAIN_FILES)
    get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND plain_files ${file})
    list(APPEND plain_arguments --plain ${file})
  endforeach()

  add_custom_command(
    OUTPUT ${qrc} ${pictures}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND render_artwork
            --sources ${CMAKE_CURRENT_SOURCE_DIR} --qrc ${qrc}
            --prefix ${ARG_PREFIX} --alias-folder ${ARG_ALIAS_FOLDER}
            ${plain_arguments} ${ARG_PICTURES}
    DEPENDS render_artwork ${svg_sources} ${CMAKE_CURRENT_LIST_FILE}
    COMMENT "Drawing the pictures of ${target}"
    VERBATIM)

  add_custom_command(
    OUTPUT ${rcc_source}
    COMMAND Qt6::rcc --name ${target} --output ${rcc_source} ${qrc}
    DEPENDS Qt6::rcc ${qrc} ${pictures} ${plain_files}
    COMMENT "Compiling the resources of ${target}"
    VERBATIM)
  set_source_files_properties(${rcc_source} PROPERTIES SKIP_AUTOGEN ON)

  add_library(${target} STATIC ${rcc_source})
  target_link_libraries(${target} PUBLIC Qt6::Core)
  string(LENGTH "qInitResources_${target}" name_length)
  target_link_options(${target} INTERFACE
    "LINKER:--undefined=_Z${name_length}qInitResources_${target}v")
endfunction()
