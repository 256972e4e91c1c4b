# A library of the program sees the headers of its own folder and of the libraries it links, and
# nothing else: the build tree holds one include root per library, with a single link in it that
# points at the library's folder. "engine/portworker.h" is found through engine's root; an include
# of a folder the library does not link (an upward include) does not compile.
#
#   quellmar_library(NAME SOURCES... [LINKS lib...] [QT Core|Gui|Widgets...])
#
# The include root is named after the folder (cli's library is clicommands, its headers are
# "cli/..."); a folder below gui/ is reached as "gui/<sub>/...".
function(quellmar_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LINKS;QT")
    add_library(${name} STATIC ${arg_UNPARSED_ARGUMENTS})

    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    set(root ${PROJECT_BINARY_DIR}/include-roots/${name})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT EXISTS ${root}/${folder})
        file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
    endif()
    target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${root}>)

    foreach(module IN LISTS arg_QT)
        target_link_libraries(${name} PUBLIC Qt6::${module})
    endforeach()
    target_link_libraries(${name} PUBLIC ${arg_LINKS})
endfunction()

# The folders of the program from the bottom up: a folder may include only the folders before
# it in this list (and itself). The layer check of the tests reads it.
set(QUELLMAR_LAYERS platform settings editor log engine extension script tools session cli gui
    CACHE INTERNAL "")
