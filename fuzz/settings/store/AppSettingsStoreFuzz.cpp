// Feeds bytes to the settings-file reader as the program meets them, decoded as a file's text. Traps when
// the root is missing or misnamed, or when saving one section into a readable file loses or changes any
// other section: a damaged or hostile file must never cost a setting the save did not touch.

#include "fuzz/FuzzText.h"
#include "settings/store/AppSettingsStore.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace
{
using velmora::fuzz::check;
namespace store = velmora::app_settings_store;

bool isReplacedBySave (const juce::XmlElement& child)
{
    return child.getTagName().equalsIgnoreCase ("UiSettings") ||
           child.getTagName().equalsIgnoreCase ("DefaultSettings");
}

/** Tag and attributes of an element and of every element inside it, as one text. Text between
    elements is left out: the writer may join two neighbouring text nodes into one. */
juce::String outline (const juce::XmlElement& element)
{
    juce::String text = element.getTagName();

    for (int i = 0; i < element.getNumAttributes(); ++i)
        text << " " << element.getAttributeName (i) << "=" << element.getAttributeValue (i).length();

    for (auto* child : element.getChildIterator())
        if (! child->isTextElement())
            text << "(" << outline (*child) << ")";

    return text;
}

juce::StringArray outlineSections (const juce::XmlElement& root, bool includeSaved)
{
    juce::StringArray sections;

    for (auto* child : root.getChildIterator())
        if (! child->isTextElement() && (includeSaved || ! isReplacedBySave (*child)))
            sections.add (outline (*child));

    return sections;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > velmora::fuzz::maxTextBytes)
        return 0;

    const auto parsed = store::parseRoot (velmora::fuzz::decodeAsFileText (data, size));
    check (parsed.root != nullptr);
    check (parsed.root->getTagName().equalsIgnoreCase ("VelmoraSettings"));

    if (parsed.isDamaged)
    {
        check (parsed.root->getNumChildElements() == 0);
        return 0;
    }

    const auto kept = outlineSections (*parsed.root, false);

    juce::XmlElement section ("UiSettings");
    section.setAttribute ("uiScale", "1.25");
    store::replaceSection (*parsed.root, section);

    const auto reread = store::parseRoot (store::formatRoot (*parsed.root));
    check (! reread.isDamaged);
    check (reread.root->getStringAttribute ("version") == "1");

    auto after = outlineSections (*reread.root, true);

    check (after.size() == kept.size() + 1);
    check (after[after.size() - 1] == "UiSettings uiScale=4");
    after.remove (after.size() - 1);
    check (after == kept);
    return 0;
}
