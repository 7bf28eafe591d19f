// Feeds bytes to the library metadata reader as a metadata file delivers them: decoded as file text,
// parsed by the guarded parser, stripped of factory entries and read into a record of a library folder
// and a factory folder. Traps when a read record holds an invalid program change, an empty or relative
// file key, an empty category name or an order key without its slash, when a factory entry survives
// the stripping, or when the element built from the record does not read back as metadata.

#include "fuzz/FuzzText.h"
#include "settings/library/LibraryMetadataElement.h"
#include "settings/library/LibraryPaths.h"

#include <cstdint>

namespace
{
using velmora::fuzz::check;
namespace ls = velmora::library_settings;

bool isFileKey (const juce::String& key)
{
    return key.isNotEmpty() && juce::File::isAbsolutePath (key);
}

void checkRecord (const ls::LibrarySettings& record)
{
    for (const auto& [file, category] : record.categoryByFile)
        check (isFileKey (file) && category.isNotEmpty() && category == category.trim() &&
               ! ls::isFactoryPatch (record, juce::File (file)));

    for (const auto& [file, address] : record.programChanges)
        check (isFileKey (file) && address.isValid() && ! ls::isFactoryPatch (record, juce::File (file)));

    for (const auto& name : record.categoryOrder)
        check (name.isNotEmpty());

    for (const auto& key : record.manualOrder)
        check (key.startsWithChar ('/'));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > velmora::fuzz::maxTextBytes)
        return 0;

    const auto element = ls::parseMetadataText (velmora::fuzz::decodeAsFileText (data, size));

    if (element == nullptr)
        return 0;

    ls::LibrarySettings record;
    record.path = juce::File ("/velmora-fuzz/L");
    record.factoryPath = juce::File ("/velmora-fuzz/F");

    const auto user = ls::userMetadata (record, *element);
    ls::loadLibraryMetadataInto (record, user);
    checkRecord (record);

    const auto rebuilt = ls::makeMetadataXml (record);
    check (ls::parseMetadataText (rebuilt.toString()) != nullptr);
    return 0;
}
