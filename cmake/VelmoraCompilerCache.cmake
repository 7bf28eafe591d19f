# Compiles through ccache when it is installed, set up here rather than on the machine so that any
# clone, in any folder, reuses what a build of the same commit left in the cache: paths on the command
# line are taken relative to the source root, the build folder is left out of the hash, and the source
# root is mapped out of the debug information and __FILE__, so the objects do not name the folder they
# were built in. The sloppiness lets the test programs' precompiled headers be cached too.
find_program(VELMORA_CCACHE ccache)
if(VELMORA_CCACHE)
    set(velmora_launcher "${CMAKE_COMMAND}" -E env
        "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}"
        CCACHE_NOHASHDIR=1
        "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
        "${VELMORA_CCACHE}")
    set(CMAKE_C_COMPILER_LAUNCHER ${velmora_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${velmora_launcher})
endif()
add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.")

# Gives each NAME=VALUE definition only to the listed sources of a target. The values are absolute
# paths into the source tree: given to every source of the target they would make each of its compiles
# differ between clones in different folders, and the cache would miss them all.
function(velmora_source_definitions target)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEFINITIONS" ${ARGN})
    foreach(source IN LISTS ARG_SOURCES)
        if(NOT IS_ABSOLUTE "${source}")
            set(source "${CMAKE_SOURCE_DIR}/${source}")
        endif()
        if(NOT EXISTS "${source}")
            message(FATAL_ERROR "${target}: ${source}, which is given ${ARG_DEFINITIONS}, does not exist")
        endif()
        set_property(SOURCE "${source}" TARGET_DIRECTORY ${target}
            APPEND PROPERTY COMPILE_DEFINITIONS ${ARG_DEFINITIONS})
    endforeach()
endfunction()
