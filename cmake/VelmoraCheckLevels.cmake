# Compile levels of the three check builds (sanitizers, ThreadSanitizer, fuzzing). What they find does
# not depend on the debug level, and lower optimisation only keeps more of the checked memory accesses,
# so where code is compiled for the checks rather than for speed it gets the cheaper level:
#  - every source: line tables only (-g1), which is all a sanitizer's or fuzzer's report needs to name
#    functions, files and lines (inlined frames too); locals are left out;
#  - the test sources: -O0 in the sanitizer build, -O1 in the ThreadSanitizer build (whose threaded
#    suites loop in the test code itself);
#  - JUCE's modules: -O1; the GUI modules that only the standalone check and the window tests run
#    (all but graphics and the audio processor): -O0, and in the ThreadSanitizer and fuzz builds, which
#    run no GUI code, every GUI module but the audio processor -O0 -g0;
#  - the layers and the benchmarks keep -O2, which the audio tests' and benchmarks' running time relies on.
# VELMORA_CHECK_LEVELS=OFF keeps the build type's own levels (full debug information, say).
option(VELMORA_CHECK_LEVELS "Cheaper compile levels in the sanitizer, ThreadSanitizer and fuzz builds" ON)

set(VELMORA_TEST_LEVELS)
set(VELMORA_JUCE_LEVELS)
set(VELMORA_UNRUN_GUI_LEVELS)
if(VELMORA_CHECK_LEVELS AND (VELMORA_SANITIZE OR VELMORA_TSAN OR VELMORA_FUZZ))
    add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
    if(VELMORA_SANITIZE)
        set(VELMORA_TEST_LEVELS $<$<CONFIG:RelWithDebInfo>:-O0>)
        set(VELMORA_UNRUN_GUI_LEVELS $<$<CONFIG:RelWithDebInfo>:-O0>)
    else()
        set(VELMORA_TEST_LEVELS $<$<CONFIG:RelWithDebInfo>:-O1>)
        set(VELMORA_UNRUN_GUI_LEVELS -O0 -g0)
    endif()
    set(VELMORA_JUCE_LEVELS $<$<CONFIG:RelWithDebInfo>:-O1>)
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
