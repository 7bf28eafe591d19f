# Compiles the non-GUI JUCE modules once, into velmora_juce, and re-exports their include paths and
# definitions so every layer, test and tool links the same objects instead of recompiling JUCE.

# HTTPS through libcurl stays switched off until a layer downloads anything.
option(VELMORA_USE_CURL "Build JUCE's URL streams on libcurl" OFF)

add_library(velmora_juce STATIC)

target_link_libraries(velmora_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_audio_basics
        juce::juce_audio_formats
        juce::juce_dsp
        juce::juce_cryptography
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags
        PkgConfig::VELMORA_CODECS
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS)

target_compile_definitions(velmora_juce
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=$<BOOL:${VELMORA_USE_CURL}>
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_USE_LAME_AUDIO_FORMAT=0
        JUCE_USE_WINDOWS_MEDIA_FORMAT=0)

target_include_directories(velmora_juce INTERFACE $<TARGET_PROPERTY:velmora_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(velmora_juce INTERFACE $<TARGET_PROPERTY:velmora_juce,COMPILE_DEFINITIONS>)

if(VELMORA_USE_CURL)
    target_link_libraries(velmora_juce PUBLIC juce::pkgconfig_JUCE_CURL_LINUX_DEPS)
endif()

find_package(Threads REQUIRED)
target_link_libraries(velmora_juce PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
