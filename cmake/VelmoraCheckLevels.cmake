# Compile levels of the three check builds (sanitizers, ThreadSanitizer, fuzzing). What they find does
# not depend on the debug level, and lower optimisation only keeps more of the checked memory accesses,
# so these builds compile at the levels the sanitizers and libFuzzer are meant to run at rather than
# at the build type's:
#  - every source -O1 with line tables only (-g1), which is all a sanitizer's or fuzzer's report needs
#    to name functions, files and lines (inlined frames too); locals are left out;
#  - the test sources -O0 in the sanitizer build (their running time is the layers'); the threaded
#    suites, which loop in the test code itself, stay at -O1 under ThreadSanitizer;
#  - the GUI modules no check leans on for speed -O0, and -O0 -g0 in the ThreadSanitizer and fuzz
#    builds, which run none of their code (cmake/VelmoraJuceGui.cmake); so too the amplifier resource
#    generator (tools/), which the checks build so that it does not rot but never run.
#  - JUCE's GUI modules and plug-in glue without the sanitizers in the sanitizer and fuzz builds
#    (velmora_uninstrumented, below); the editor's and the plug-in's layers -O0 in the sanitizer build.
# The benchmarks run once in the sanitizer build, so that none rots: their figures come from a
# Release build. VELMORA_CHECK_LEVELS=OFF keeps the build type's own levels (full debug information,
# say).
option(VELMORA_CHECK_LEVELS "Cheaper compile levels in the sanitizer, ThreadSanitizer and fuzz builds" ON)

set(VELMORA_TEST_LEVELS)
set(VELMORA_UNRUN_LEVELS)
if(VELMORA_CHECK_LEVELS AND (VELMORA_SANITIZE OR VELMORA_TSAN OR VELMORA_FUZZ))
    add_compile_options($<$<CONFIG:RelWithDebInfo>:-O1> $<$<CONFIG:RelWithDebInfo>:-g1>)
    if(VELMORA_SANITIZE)
        set(VELMORA_TEST_LEVELS $<$<CONFIG:RelWithDebInfo>:-O0>)
        set(VELMORA_UNRUN_LEVELS $<$<CONFIG:RelWithDebInfo>:-O0>)
    else()
        set(VELMORA_UNRUN_LEVELS -O0 -g0)
    endif()
endif()

# GCC collects its garbage once its heap has grown by a share of what is live, from a small heap on: a
# check build's compile (the precompiled header loaded, the sanitizers' instrumentation generated)
# collects many times over and spends up to a fifth of its time there. Collecting from half a gigabyte
# on, and then only once the heap has tripled, leaves the objects as they are; a compile's peak memory
# grows a little (a test file 506 to 569 MB), the precompiled header is most of it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND (VELMORA_SANITIZE OR VELMORA_TSAN))
    add_compile_options(--param=ggc-min-expand=200 --param=ggc-min-heapsize=524288)
endif()

# The programs the check builds link (tests, benchmarks, fuzz targets) link with lld when the compiler
# can: linking is not cached, and lld links these large instrumented programs several times faster.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld VELMORA_HAS_LLD)
function(velmora_fast_link target)
    if(VELMORA_HAS_LLD)
        target_link_options(${target} PRIVATE -fuse-ld=lld)
    endif()
endfunction()

# The test programs start once per test case, some two thousand times a run. Linked position
# independent, an instrumented test program carries millions of dynamic relocations (the sanitizers'
# data about every checked access and global points at strings and type descriptors), which the
# loader applies at every start: half the start-up time of a test case. Linked at a fixed address
# they are resolved at link time. Only the sanitizer build: ThreadSanitizer expects its program
# position independent.
check_linker_flag(CXX -no-pie VELMORA_HAS_NO_PIE)
function(velmora_fast_start target)
    if(VELMORA_HAS_NO_PIE AND NOT VELMORA_TSAN)
        target_link_options(${target} PRIVATE -no-pie)
    endif()
endfunction()

# JUCE's GUI and plug-in wrapper sources in the sanitizer and fuzz builds (cmake/VelmoraJuceGui.cmake,
# cmake/VelmoraPlugin.cmake) compile without the sanitizers (and without the fuzzer's coverage, which
# would only steer it into code no target is about).
function(velmora_uninstrumented)
    cmake_parse_arguments(UNCHECKED "" "" "SOURCES;TARGET_DIRECTORY" ${ARGN})
    if(VELMORA_CHECK_LEVELS AND (VELMORA_SANITIZE OR VELMORA_FUZZ))
        set_property(SOURCE ${UNCHECKED_SOURCES} TARGET_DIRECTORY ${UNCHECKED_TARGET_DIRECTORY}
            APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize=all)
    endif()
endfunction()
