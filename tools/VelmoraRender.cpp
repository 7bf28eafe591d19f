// velmora-render: plays an SFZ instrument from a MIDI file through the audio processor, offline, into a
// 32-bit float WAV file. See plugin/render/RenderCommand.h for the command line.

#include "plugin/render/RenderCommand.h"

#include <cstring>
#include <iostream>

int main (int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::createStringFromData (argv[i], static_cast<int> (std::strlen (argv[i]))));

    const auto result = velmora::plugin::RenderCommand::run (arguments, std::cout, std::cerr);
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
