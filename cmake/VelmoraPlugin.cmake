# The Standalone application and the VST3 plug-in, both named "Velmora", around the plug-in layer.
# juce_add_plugin makes the shared-code library "Velmora" and one wrapper target per format
# (Velmora_Standalone, Velmora_VST3); the JUCE modules come compiled from velmora_juce and
# velmora_juce_gui, so the wrappers compile only JUCE's format glue.

juce_add_plugin(Velmora
    PRODUCT_NAME "Velmora"
    COMPANY_NAME "Brevont Audio"
    BUNDLE_ID "com.brevontaudio.velmora"
    DESCRIPTION "SFZ sampler instrument"
    VERSION "${PROJECT_VERSION}"
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    PLUGIN_MANUFACTURER_CODE Brev
    PLUGIN_CODE Vlmr
    VST3_CATEGORIES Instrument Sampler
    FORMATS Standalone VST3)

# The wrappers see the same module configuration as the modules were compiled with: the shared code
# re-exports the module availability it is given here, and velmora_plugin brings the rest.
target_compile_definitions(Velmora
    PRIVATE ${velmora_gui_definitions}
        JUCE_MODULE_AVAILABLE_juce_core=1 JUCE_MODULE_AVAILABLE_juce_events=1
        JUCE_MODULE_AVAILABLE_juce_data_structures=1 JUCE_MODULE_AVAILABLE_juce_audio_basics=1
        JUCE_MODULE_AVAILABLE_juce_audio_formats=1 JUCE_MODULE_AVAILABLE_juce_dsp=1
        JUCE_MODULE_AVAILABLE_juce_cryptography=1
        JUCE_MODULE_AVAILABLE_juce_audio_plugin_client=1
    PUBLIC
        JUCE_VST3_CAN_REPLACE_VST2=0)
target_link_libraries(Velmora PUBLIC velmora_plugin velmora_ui)

# JUCE's format glue is not ours to check (cmake/VelmoraCheckLevels.cmake).
get_target_property(wrapper_module juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
file(GLOB wrapper_sources "${wrapper_module}/juce_audio_plugin_client/*.cpp")
foreach(wrapper Velmora Velmora_VST3 Velmora_Standalone)
    velmora_uninstrumented(SOURCES ${wrapper_sources} TARGET_DIRECTORY ${wrapper})
endforeach()

# The processor the wrappers create, with the editor of the interface layer (plugin/ never sees ui/).
target_sources(Velmora PRIVATE "${CMAKE_SOURCE_DIR}/plugin/entry/PluginEntry.cpp")

# The VST3 module exports its entry points only: its own sources are compiled with hidden visibility
# and the linker's version script keeps every other symbol (those of the static libraries linked in
# too) out of the dynamic symbol table. The standalone program and the renderer are left as they are.
set_target_properties(Velmora_VST3 PROPERTIES
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_link_options(Velmora_VST3 PRIVATE "LINKER:--version-script=${CMAKE_CURRENT_LIST_DIR}/Vst3Exports.map")
set_property(TARGET Velmora_VST3 APPEND PROPERTY LINK_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/Vst3Exports.map")

# The standalone program is our own application class around JUCE's plug-in window, so that it can say
# when no audio device opened.
target_sources(Velmora_Standalone PRIVATE "${CMAKE_SOURCE_DIR}/plugin/standalone/VelmoraStandaloneApplication.cpp"
    "${CMAKE_SOURCE_DIR}/plugin/standalone/StandaloneWindowSizing.cpp"
    "${CMAKE_SOURCE_DIR}/plugin/standalone/StandaloneX11EventWake.cpp"
    "${CMAKE_SOURCE_DIR}/plugin/standalone/StandaloneJackMidiInput.cpp"
    "${CMAKE_SOURCE_DIR}/plugin/standalone/StandaloneAudioMidiSettings.cpp")
# The window's size hints go to the X server over a connection of the program's own; the JACK MIDI
# input is a JACK client of its own.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VELMORA_JACK REQUIRED IMPORTED_TARGET jack)
target_link_libraries(Velmora_Standalone PRIVATE X11 PkgConfig::VELMORA_JACK)
target_compile_definitions(Velmora_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)

# The two programs as a user and a host meet them (tests/programs): the standalone program started for
# real with instruments on its command line and with its window screenshotted, and the VST3 module's
# symbols and entry points (tests/host loads the bundle in a host of our own). The
# standalone's tests carry the label "display": the main test run leaves them out, and each runs on a
# virtual screen of its own.
if(VELMORA_BUILD_TESTS)
    find_package(GTest REQUIRED)
    file(GLOB program_test_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/programs/*.cpp")
    add_executable(velmora_program_tests ${program_test_sources})
    target_link_libraries(velmora_program_tests PRIVATE velmora_test_support velmora_test_main GTest::gtest
        juce::juce_vst3_headers PkgConfig::VELMORA_JACK)
    target_compile_definitions(velmora_program_tests PRIVATE
        VELMORA_STANDALONE_PROGRAM="$<TARGET_FILE:Velmora_Standalone>"
        VELMORA_VST3_MODULE="$<TARGET_FILE:Velmora_VST3>")
    add_dependencies(velmora_program_tests Velmora_Standalone Velmora_VST3)
    # Compiled as the layers' test programs are, once those are declared (tests/CMakeLists.txt).
    # Each case starts the program and drives it for seconds to minutes: every case is a test of its
    # own, started before the window suites (a few seconds each) in a parallel run.
    velmora_add_test_suites(velmora_program_tests SCREEN EACH_CASE COST 50
        FILTER "StandaloneProgram*:Table/StandaloneProgram*"
        LABELS display ENVIRONMENT "VELMORA_SNAPSHOT_DIR=${CMAKE_BINARY_DIR}")
    velmora_add_test_suites(velmora_program_tests FILTER "Vst3Module*" ENVIRONMENT "DISPLAY=")

    # The standalone program's window on a virtual screen of the script's own, screenshotted under the
    # build tree, with the checks of the editor's pixels and of its File menu.
    add_test(NAME StandaloneWindow
        COMMAND bash "${CMAKE_SOURCE_DIR}/tests/programs/standalone-window.sh"
            "$<TARGET_FILE:Velmora_Standalone>")
    set(window_environment "VELMORA_SNAPSHOT_DIR=${CMAKE_BINARY_DIR}")
    if(VELMORA_SANITIZE)
        # Leaks at exit are JUCE's and the X libraries', as scripts/check-standalone.sh runs the program.
        list(APPEND window_environment "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
    endif()
    set_tests_properties(StandaloneWindow PROPERTIES LABELS display TIMEOUT 90 ENVIRONMENT "${window_environment}")

    # The program started with the shared test instrument as its argument shows it loaded.
    add_test(NAME StandaloneLoad
        COMMAND bash "${CMAKE_SOURCE_DIR}/tests/programs/standalone-load.sh"
            "$<TARGET_FILE:Velmora_Standalone>" "${CMAKE_SOURCE_DIR}/tests/data/ui/tone.sfz")
    set_tests_properties(StandaloneLoad PROPERTIES LABELS display TIMEOUT 90 ENVIRONMENT "${window_environment}")
endif()
