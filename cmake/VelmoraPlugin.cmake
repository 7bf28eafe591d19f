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
target_link_libraries(Velmora PUBLIC velmora_plugin)

# The standalone program is our own application class around JUCE's plug-in window, so that it can say
# when no audio device opened.
target_sources(Velmora_Standalone PRIVATE "${CMAKE_SOURCE_DIR}/plugin/standalone/VelmoraStandaloneApplication.cpp")
target_compile_definitions(Velmora_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
