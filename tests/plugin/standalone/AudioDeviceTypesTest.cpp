#include <juce_audio_devices/juce_audio_devices.h>

#include <gtest/gtest.h>

namespace velmora::plugin
{
namespace
{
// The standalone's audio settings offer ALSA first, as the default, and JACK beside it; looking for
// JACK devices without a server (or without the library) finds none and never fails.
TEST (AudioDeviceTypes, AlsaComesFirstAndJackIsOffered)
{
    juce::OwnedArray<juce::AudioIODeviceType> types;
    juce::AudioDeviceManager().createAudioDeviceTypes (types);

    juce::StringArray names;
    for (auto* type : types)
        names.add (type->getTypeName());

    ASSERT_GE (names.size(), 2) << names.joinIntoString (", ").toStdString();
    EXPECT_EQ (names[0], "ALSA");
    ASSERT_TRUE (names.contains ("JACK")) << names.joinIntoString (", ").toStdString();

    auto* jack = types[names.indexOf ("JACK")];
    jack->scanForDevices();
    EXPECT_GE (jack->getDefaultDeviceIndex (false), -1);
}
} // namespace
} // namespace velmora::plugin
