# Compiles JUCE's graphics, GUI, device, plug-in and audio-utility modules once, into velmora_juce_gui,
# for the plug-in layer, its tests and the Standalone and VST3 wrappers. The layers below link only
# velmora_juce and stay free of them. Only the module sources are compiled here: the modules they rest
# on (juce_core, juce_events, juce_audio_basics...) come from velmora_juce.

set(velmora_gui_modules
    juce_graphics juce_gui_basics juce_gui_extra juce_audio_devices juce_audio_processors juce_audio_utils)

set(velmora_gui_sources)
set(velmora_gui_definitions)
foreach(module IN LISTS velmora_gui_modules)
    get_target_property(module_sources juce::${module} INTERFACE_JUCE_MODULE_SOURCES)
    get_target_property(module_base juce::${module} INTERFACE_JUCE_MODULE_PATH)
    set(velmora_${module}_sources)
    foreach(source IN LISTS module_sources)
        if(NOT IS_ABSOLUTE "${source}")
            set(source "${module_base}/${source}")
        endif()
        list(APPEND velmora_gui_sources "${source}")
        list(APPEND velmora_${module}_sources "${source}")
    endforeach()
    list(APPEND velmora_gui_definitions JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()
# JACK beside ALSA: JUCE loads the JACK library when it looks for devices, so the program runs (on ALSA)
# where neither the library nor a server is there.
list(APPEND velmora_gui_definitions JUCE_ALSA=1 JUCE_JACK=1)

add_library(velmora_juce_gui STATIC ${velmora_gui_sources})
target_link_libraries(velmora_juce_gui
    PUBLIC
        velmora_juce
        juce::juce_vst3_headers
        juce::pkgconfig_juce_graphics_LINUX_DEPS
        juce::pkgconfig_juce_audio_devices_LINUX_DEPS)
target_compile_definitions(velmora_juce_gui PUBLIC ${velmora_gui_definitions})
# JUCE's own sources are not ours to warn about.
target_compile_options(velmora_juce_gui PRIVATE -w)
# The GUI modules no check leans on for speed get the check builds' lowest level:
# in the sanitizer build all but graphics (which the window tests render with) and the audio processor
# (which every plug-in test runs); in the ThreadSanitizer build, whose threaded suites run the audio
# processor but no graphics, window or device code, all but the audio processor; in the fuzz build, whose
# targets only construct a processor from these modules and never fuzz them, all of them.
# GCC compiles the graphics module at -Og in little more than half its -O0 time (the GUI basics module
# the other way round), and -Og code runs no slower than -O0's: the ThreadSanitizer build takes -Og for
# it. (Clang's -Og is its -O1, slower to compile than its -O0.)
foreach(module IN LISTS velmora_gui_modules)
    if(VELMORA_FUZZ OR NOT (module STREQUAL "juce_audio_processors"
                            OR (VELMORA_SANITIZE AND module STREQUAL "juce_graphics")))
        set(levels ${VELMORA_UNRUN_LEVELS})
        if(levels AND VELMORA_TSAN AND module STREQUAL "juce_graphics" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            set(levels -Og -g0)
        endif()
        set_property(SOURCE ${velmora_${module}_sources} TARGET_DIRECTORY velmora_juce_gui
            APPEND PROPERTY COMPILE_OPTIONS ${levels})
    endif()
endforeach()
# The sanitizer and fuzz builds check our code, and these modules are JUCE's: they compile without the
# sanitizers' instrumentation, which at these levels was two thirds of their compile time (the GUI
# basics module 75 s instrumented, 23 s without). Our code calling them keeps every check, heap
# overflows into JUCE's calls are still caught where they pass through the C library, and leaks are
# still found (allocation stays intercepted). The ThreadSanitizer build keeps them instrumented: an
# atomic it could not see (JUCE's reference counts, inlined into these modules) would read as a race.
velmora_uninstrumented(SOURCES ${velmora_gui_sources} TARGET_DIRECTORY velmora_juce_gui)
