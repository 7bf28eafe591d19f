#include "ui/plugineditor/LibraryImportReader.h"

#include "engine/sampler/SamplerEngine.h"
#include "library/LibraryFileAccess.h"
#include "library/Utf8Text.h"
#include "ui/library/LibraryBrowserModel.h"

namespace velmora::ui
{
juce::StringArray LibraryImportOffer::getGroupNames() const
{
    juce::StringArray names;
    for (const auto& group : groups)
        names.add (group.groupName);
    return names;
}

std::vector<int> LibraryImportOffer::getNoteNumbers() const
{
    std::vector<int> numbers;
    for (const auto& note : notes)
        numbers.push_back (note.note);
    return numbers;
}

juce::String readInstrumentTypeMarker (const juce::File& file)
{
    // The marker sits in the first lines; a huge file is not read whole for it.
    const auto in = library::LibraryFileAccess::openStream (file);
    if (in == nullptr)
        return {};
    juce::MemoryBlock head;
    in->readIntoMemoryBlock (head, 16384);
    return LibraryBrowserModel::readTypeMarker (library::textFromOutsideBytes (head.getData(), head.getSize()));
}

LibraryImportOffer readLibraryImportOffer (const juce::File& file, InstrumentPlaybackMode mode,
                                           engine::SharedSamplePool& pool, const engine::SampleLoadingProfile& profile)
{
    LibraryImportOffer offer;
    offer.file = file;
    offer.mode = mode;
    const bool drums = mode != InstrumentPlaybackMode::tone;
    const auto name = file.getFileName();
    const auto refuse = [&offer] (juce::String why)
    {
        offer.error = std::move (why);
        return offer;
    };

    if (! library::LibraryFileAccess::exists (file))
        return refuse ("Could not import from " + name + ": the file was not found.");
    if (! file.hasFileExtension ("sfz"))
        return refuse ("Could not import from " + name + ": it is not an SFZ instrument.");

    const auto marker = readInstrumentTypeMarker (file);
    if (drums && marker == "Tone")
        return refuse (name + " is a tone instrument. Choose a drum instrument to import notes from.");
    if (! drums && marker == "Drums")
        return refuse (name + " is a drum instrument. Choose a tone instrument to import groups from.");

    engine::SamplerEngine::Options options;
    options.pool = &pool;
    engine::SamplerEngine reader (options);
    juce::String error, warnings;
    if (! reader.setSampleLoadingProfile (profile, &error))
        return refuse ("Could not import from " + name + ": " + error);
    auto prepared = reader.prepareSfzLoad (file, mode, &error, &warnings, {}, {}, {});
    if (prepared == nullptr)
    {
        error = error.trim().upToFirstOccurrenceOf ("\n", false, false);
        return refuse ("Could not import from " + name + ": " + (error.isNotEmpty() ? error : "it did not load."));
    }
    reader.activatePreparedSfzLoad (std::move (prepared), true);

    if (drums)
    {
        std::vector<int> numbers;
        if (const auto instrument = reader.getInstrument())
            for (const auto& note : instrument->structure.drumNotes)
                numbers.push_back (note.note);
        offer.notes = reader.copyDrumNotesToClipboard (numbers);
        if (offer.notes.empty())
            return refuse (name + " has no drum notes to import.");
    }
    else
    {
        offer.groups = reader.copyToneGroupsToClipboard();
        if (offer.groups.empty())
            return refuse (name + " has no groups to import.");
    }
    reader.clearInstrument();
    return offer;
}
} // namespace velmora::ui
