// Feeds bytes to the "UiSettings" section reader as the settings file delivers them: decoded as file text,
// parsed by the guarded XML parser, its document element read as the section. Traps on a field outside its
// range or enumeration, and on a record that does not read back as itself once written.

#include "fuzz/FuzzText.h"
#include "library/SafeXml.h"
#include "settings/interface/UiSettings.h"

#include <cstdint>

namespace
{
using velmora::fuzz::check;
namespace ui = velmora::ui_settings;

template <typename Mode>
bool isOneOf (Mode mode, int count)
{
    return static_cast<int> (mode) >= 0 && static_cast<int> (mode) < count;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > velmora::fuzz::maxTextBytes)
        return 0;

    const auto element = velmora::library::SafeXml::parse (velmora::fuzz::decodeAsFileText (data, size));

    if (element == nullptr)
        return 0;

    const auto settings = ui::readFromElement (*element);
    check (settings.interfaceSizePercent >= ui::minInterfaceSizePercent &&
           settings.interfaceSizePercent <= ui::maxInterfaceSizePercent);
    check (isOneOf (settings.sampleLoading, 3));
    check (isOneOf (settings.libraryPreload, 3));
    check (isOneOf (settings.sampleInterpolation, 2));

    auto expected = settings;
    if (! expected.interfaceSizePreferenceSet)
        expected.interfaceSizePercent = 100; // the size is stored only with its flag

    check (ui::readFromElement (ui::makeElement (settings)) == expected);
    return 0;
}
