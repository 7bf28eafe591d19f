// Feeds bytes to the reader of the host application's program files. The first byte picks the form:
// 0 takes the rest as the program file's text; 1 takes it as one plug-in state's XML, which is wrapped
// as the host stores it (binary XML block, Base64 slot, slot record, JSON) so the fuzzer works on the
// state rather than on the encodings; 2 does the same inside the host's VST3 wrapper. Traps when a
// state breaks the reader's promises (a relative SFZ file, an error text of another kind).

#include "engine/instrument/QuillonProgramReader.h"
#include "fuzz/FuzzText.h"

#include <cstdint>

namespace
{
using velmora::engine::PluginStateSerializer;
using velmora::engine::QuillonProgramReader;
using velmora::fuzz::check;

juce::MemoryBlock wrap (const juce::String& xmlText, bool asVst3)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) xmlText.getNumBytesAsUTF8());
    out << xmlText;
    out.writeByte (0);
    out.flush();

    if (! asVst3)
        return block;

    juce::XmlElement wrapper ("VST3PluginState");
    wrapper.createNewChildElement ("IComponent")->addTextElement (block.toBase64Encoding());
    juce::MemoryBlock outer;
    PluginStateSerializer::wrapDocument (wrapper, outer);
    return outer;
}

juce::String programTextFor (const juce::MemoryBlock& block)
{
    juce::XmlElement record ("Program");
    record.createNewChildElement ("PluginSlotsState")
        ->createNewChildElement ("Slot")
        ->setAttribute ("state", juce::Base64::toBase64 (block.getData(), block.getSize()));
    auto* object = new juce::DynamicObject();
    object->setProperty ("pluginState", record.toString (juce::XmlElement::TextFormat().singleLine()));
    return juce::JSON::toString (juce::var (object));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > velmora::fuzz::maxTextBytes)
        return 0;

    const auto form = data[0] % 3;
    const auto text = velmora::fuzz::decodeAsFileText (data + 1, size - 1);
    const auto programText = form == 0 ? text : programTextFor (wrap (text, form == 2));

    // Roots that hold nothing: stored paths resolve (or not) without touching real files.
    const juce::File base ("/nonexistent-velmora-fuzz");
    velmora::engine::QuillonSamplePathRewriter::Roots roots{ base.getChildFile ("User"), base.getChildFile ("Factory"),
                                                             base.getChildFile ("Library"), base.getChildFile ("Own") };
    const auto program = base.getChildFile ("Program.qprog");

    for (const auto& state : QuillonProgramReader::readStates (programText, program, roots))
    {
        const auto& file = state.snapshot.sfzFile;
        check (file == juce::File() || juce::File::isAbsolutePath (file.getFullPathName()));
        check (state.errorText.isEmpty() || state.errorText.startsWith ("Could not resolve SFZ path in ") ||
               state.errorText.startsWith ("Invalid stored SFZ sample path: "));
    }

    return 0;
}
