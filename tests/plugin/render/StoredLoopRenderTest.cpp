#include "engine/samples/DeferredSampleData.h"
#include "engine/samples/MemoryMappedSampleData.h"
#include "engine/samples/StreamingSampleData.h"
#include "plugin/render/OfflineRenderer.h"
#include "tests/plugin/render/OfflineRenderFixture.h"
#include "tests/support/SfzLibWriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace velmora::plugin::test
{
namespace
{
using velmora::test::TestAudioFormat;
using velmora::test::TestMidiEvent;

constexpr int sampleFrames = 48000; // one second at the render's rate
constexpr int loopStart = 12032;    // the 64-frame sine's cycles fill the loop, so it needs no crossfade

/** Where a render's samples come from, and so the kind of sample data that plays them. */
enum class SampleForm
{
    preloaded, // decoded whole at the load, as the players do in the full-load profile
    renderer,  // decoded whole once the score reaches it, as the offline renderer does
    paged,     // fast-disk profile: memory-mapped (WAV, AIFF) or streamed (FLAC)
    archived   // fast-disk profile from a library archive entry: streamed
};

const char* nameOf (SampleForm form)
{
    switch (form)
    {
        case SampleForm::preloaded:
            return "preloaded";
        case SampleForm::renderer:
            return "renderer";
        case SampleForm::paged:
            return "paged";
        case SampleForm::archived:
            return "archived";
    }
    return "";
}

const char* extensionOf (TestAudioFormat format)
{
    return format == TestAudioFormat::aiff ? ".aif" : format == TestAudioFormat::flac ? ".flac" : ".wav";
}

double rmsDb (const std::vector<float>& channel, double fromSeconds, double toSeconds)
{
    const auto from = (size_t) (fromSeconds * 48000.0), to = std::min (channel.size(), (size_t) (toSeconds * 48000.0));
    double sum = 0.0;
    for (auto i = from; i < to; ++i)
        sum += (double) channel[i] * channel[i];
    return to > from ? 10.0 * std::log10 (std::max (sum / (double) (to - from), 1.0e-30)) : -300.0;
}

std::int64_t lastSounding (const std::vector<float>& channel)
{
    for (auto i = (std::int64_t) channel.size() - 1; i >= 0; --i)
        if (std::abs (channel[(size_t) i]) > 1.0e-4f)
            return i;
    return -1;
}

/** One-second mono sines in WAV, AIFF and FLAC (the flac tool's, keeping a WAV file's chunks), each
    with ("looped") and without ("plain") a loop stored in the file from frame 12,032 to its end, beside
    instruments that play them on every key, rendered through the processor from a score. */
class StoredLoopRender : public OfflineRenderTest
{
protected:
    void SetUp() override
    {
        if (! velmora::test::isFlacToolInstalled())
            GTEST_SKIP() << "the flac tool is not installed";

        for (const auto format : { TestAudioFormat::wav, TestAudioFormat::aiff, TestAudioFormat::flac })
            for (const auto looped : { true, false })
            {
                velmora::test::TestWavSpec spec;
                spec.numFrames = sampleFrames;
                spec.waveform = velmora::test::TestWaveform::sine;
                const auto source = format == TestAudioFormat::flac ? TestAudioFormat::wav : format;
                spec.format = source;
                if (looped)
                    spec.metadata = velmora::test::storedLoopMetadata (source, loopStart, sampleFrames);

                const auto name = sampleName (format, looped);
                auto file = velmora::test::writeTestWav (
                    folder, format == TestAudioFormat::flac ? "sources/" + name + ".wav" : "samples/" + name, spec);
                if (format == TestAudioFormat::flac)
                    file = velmora::test::encodeWithFlacTool (folder, file, "samples/" + name);
                addToArchive ("samples/" + name, file);
            }
    }

    static juce::String sampleName (TestAudioFormat format, bool looped)
    {
        return juce::String (looped ? "looped" : "plain") + extensionOf (format);
    }

    void addToArchive (const juce::String& path, const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        archive.addEntry (path, bytes);
    }

    /** An instrument of one region on every key, this program's own (header comment) or another
        player's, as a plain file and as an entry of the library archive. */
    void writeInstrument (const juce::String& name, bool ownFile, const juce::String& sample,
                          const juce::String& opcodes)
    {
        const auto text = juce::String (ownFile ? "// Velmora: Tone\n" : "") +
                          "<control>\ndefault_path=samples/\n<group>\n<region> sample=" + sample +
                          " lokey=0 hikey=127 pitch_keycenter=60 " + opcodes + "\n";
        folder.writeText (name, text);
        archive.addEntry (name, text);
        archive.addPatch (name);
    }

    juce::File instrumentFile (const juce::String& name, SampleForm form) const
    {
        return form == SampleForm::archived ? juce::File (library.getFullPathName() + "/" + name)
                                            : folder.getFolder().getChildFile (name);
    }

    void writeArchive() { library = archive.write (folder.getFolder().getChildFile ("Loops.sfzlib")); }

    /** The left channel of the score rendered at 48 kHz in blocks of 256, the sample in the form, with
        the load's warnings; fails the test when the sample does not play in that form (in the paged one
        streamed, or else memory-mapped). */
    std::vector<float> render (const juce::File& sfz, SampleForm form, bool streamsWhenPaged, double noteSeconds,
                               juce::String& warnings, juce::String* savedText = nullptr)
    {
        // A pool of its own: a whole sample another render left in the pool would serve a streamed load.
        engine::SharedSamplePool ownPool{ engine::SharedSamplePool::ThreadMode::steppedByCaller };
        auto options = processorOptions();
        options.pool = &ownPool;
        OfflineRenderer::Settings settings{ 48000.0, 256, 0.5 };
        settings.decodeSamplesWhenReached = form == SampleForm::renderer;
        OfflineRenderer renderer (settings, options);

        const auto paged = form == SampleForm::paged || form == SampleForm::archived;
        juce::String error;
        EXPECT_TRUE (renderer.getProcessor().setSampleLoadingMode (
            paged ? engine::SampleLoadingMode::fastDisk : engine::SampleLoadingMode::fullLoad, &error))
            << error;
        EXPECT_TRUE (renderer.loadSfzFile (sfz, &error, &warnings)) << error;
        expectForm (renderer, form, streamsWhenPaged);

        const auto ticks = (int) std::lround (noteSeconds * 960.0); // the score's 960 ticks a second
        const std::vector<TestMidiEvent> heldNote{ { 0, noteOn (60) },
                                                   { ticks, noteOff (60) },
                                                   { ticks, juce::MidiMessage::endOfTrack() } };
        const auto score = engine::MidiScore::readFile (writeMidi ("score.mid", { heldNote }), 48000.0);
        EXPECT_TRUE (score.success) << score.error;

        std::vector<float> left, right;
        const auto result = renderer.render (score.score, appendTo (left, right));
        EXPECT_TRUE (result.success) << result.error;

        // The canonical save of what played, as the plug-in state keeps it (samples by full path).
        if (savedText != nullptr)
            *savedText = renderer.getProcessor().getEngine().capturePluginDocument ({}, {}, nullptr);
        return left;
    }

    static void expectForm (OfflineRenderer& renderer, SampleForm form, bool streamsWhenPaged)
    {
        const auto instrument = renderer.getProcessor().getEngine().getInstrument();
        ASSERT_NE (instrument, nullptr);
        ASSERT_EQ (instrument->regions.size(), 1u);
        const auto* data = instrument->regions[0].sampleData.get();
        ASSERT_NE (data, nullptr);

        const auto isDeferred = dynamic_cast<const engine::DeferredSampleData*> (data) != nullptr;
        const auto isMapped = dynamic_cast<const engine::MemoryMappedSampleData*> (data) != nullptr;
        const auto isStreamed = dynamic_cast<const engine::StreamingSampleData*> (data) != nullptr;
        SCOPED_TRACE (typeid (*data).name());
        switch (form)
        {
            case SampleForm::preloaded:
                EXPECT_TRUE (data->isFullyPreloaded() && ! isDeferred);
                break;
            case SampleForm::renderer:
                EXPECT_TRUE (isDeferred);
                break;
            case SampleForm::paged:
                EXPECT_TRUE (streamsWhenPaged ? isStreamed : isMapped);
                break;
            case SampleForm::archived:
                EXPECT_TRUE (isStreamed);
                break;
        }
    }

    velmora::test::SfzLibWriter archive;
    juce::File library;
};

// A one-second sample held for five seconds: looped, it still sounds at its held level at 4.5 s; played
// once, it has ended there. Without a loop mode, another player's file plays the loop its sample file
// stores (and none when the file stores none); this program's own files play only the loops they state.
TEST_F (StoredLoopRender, AHeldNoteLoopsOnTheLoopItsSampleFileStores)
{
    struct Case
    {
        const char* name;
        bool ownFile;
        bool loopedSample;
        const char* opcodes;
        bool loops;
    };
    const Case cases[] = {
        { "another player's file, no loop mode", false, true, "", true },
        { "another player's file, no loop mode, nothing stored", false, false, "", false },
        { "another player's file, no_loop", false, true, "loop_mode=no_loop", false },
        { "another player's file, loop_continuous", false, true, "loop_mode=loop_continuous", true },
        { "another player's file, one_shot", false, true, "loop_mode=one_shot", false },
        { "this program's file, no loop mode", true, true, "", false },
        { "this program's file, loop_continuous", true, true, "loop_mode=loop_continuous", true },
    };

    const TestAudioFormat formats[] = { TestAudioFormat::wav, TestAudioFormat::aiff, TestAudioFormat::flac };
    for (const auto format : formats)
        for (size_t i = 0; i < std::size (cases); ++i)
            writeInstrument ("case" + juce::String ((int) i) + extensionOf (format) + ".sfz", cases[i].ownFile,
                             sampleName (format, cases[i].loopedSample), cases[i].opcodes);
    writeArchive();

    for (const auto format : formats)
        for (const auto form : { SampleForm::preloaded, SampleForm::renderer, SampleForm::paged, SampleForm::archived })
            for (size_t i = 0; i < std::size (cases); ++i)
            {
                const auto& c = cases[i];
                SCOPED_TRACE (testing::Message() << c.name << ", " << extensionOf (format) << ", " << nameOf (form));
                juce::String warnings;
                const auto left =
                    render (instrumentFile ("case" + juce::String ((int) i) + extensionOf (format) + ".sfz", form),
                            form, format == TestAudioFormat::flac, 5.0, warnings);

                const auto held = rmsDb (left, 0.25, 0.5);
                const auto late = rmsDb (left, 4.5, 4.6);
                EXPECT_GT (held, -20.0);
                if (c.loops)
                    EXPECT_GT (late, held - 20.0) << "held " << held << " dB";
                else
                    EXPECT_LT (late, held - 60.0) << "held " << held << " dB";
            }
}

// Saved by this program, another player's instrument states the loop it played: opened again, it plays
// the same.
TEST_F (StoredLoopRender, TheCanonicalSaveKeepsTheLoopThatPlayed)
{
    for (const auto format : { TestAudioFormat::wav, TestAudioFormat::aiff, TestAudioFormat::flac })
        for (const auto looped : { true, false })
            writeInstrument (sampleName (format, looped) + ".sfz", false, sampleName (format, looped), "");
    writeArchive();

    for (const auto format : { TestAudioFormat::wav, TestAudioFormat::aiff, TestAudioFormat::flac })
        for (const auto looped : { true, false })
        {
            SCOPED_TRACE (sampleName (format, looped));
            juce::String warnings, saved;
            const auto before = render (instrumentFile (sampleName (format, looped) + ".sfz", SampleForm::preloaded),
                                        SampleForm::preloaded, false, 2.0, warnings, &saved);
            ASSERT_TRUE (saved.contains ("<region>")) << saved;
            EXPECT_EQ (saved.contains ("loop_mode=loop_continuous"), looped) << saved;

            const auto after =
                render (folder.writeText ("saved.sfz", saved), SampleForm::preloaded, false, 2.0, warnings);
            ASSERT_EQ (after.size(), before.size()) << saved;
            auto worst = 0.0f;
            for (size_t i = 0; i < before.size(); ++i)
                worst = std::max (worst, std::abs (after[i] - before[i]));
            EXPECT_LT (worst, 1.0e-6f) << saved;
        }
}

// Files as other players read them: bytes after the RIFF size are no part of the file; a RIFF size or a
// data chunk that claims more than the file holds plays what is there, with a warning naming the file;
// a FLAC header that leaves the length unknown (0, as streaming encoders write) decodes to its end.
TEST_F (StoredLoopRender, OddWavAndFlacFilesPlayWhatTheyHold)
{
    const auto bytesOf = [] (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    };
    const auto put32 = [] (juce::MemoryBlock& bytes, size_t at, juce::uint32 value)
    {
        value = juce::ByteOrder::swapIfBigEndian (value);
        std::memcpy ((char*) bytes.getData() + at, &value, 4);
    };
    const auto get32 = [] (const juce::MemoryBlock& bytes, size_t at)
    { return juce::ByteOrder::littleEndianInt ((const char*) bytes.getData() + at); };
    const auto dataAt = [] (const juce::MemoryBlock& bytes)
    {
        const auto* text = (const char*) bytes.getData();
        for (size_t i = 12; i + 4 <= bytes.getSize(); ++i)
            if (std::memcmp (text + i, "data", 4) == 0)
                return i;
        return (size_t) 0;
    };

    const auto wav = bytesOf (folder.getFolder().getChildFile ("samples/plain.wav"));
    const auto write = [&] (const juce::String& name, juce::MemoryBlock bytes)
    {
        const auto file = folder.writeBytes ("samples/" + name, bytes.getData(), bytes.getSize());
        addToArchive ("samples/" + name, file);
    };

    auto trailing = wav;
    trailing.append ("\0\x01 junk after the RIFF size", 28);
    write ("trailing.wav", trailing);

    auto riffTooLarge = wav;
    put32 (riffTooLarge, 4, get32 (riffTooLarge, 4) + 5000);
    write ("riff.wav", riffTooLarge);

    auto dataPastTheEnd = wav;
    put32 (dataPastTheEnd, 4, get32 (dataPastTheEnd, 4) + 20000);
    put32 (dataPastTheEnd, dataAt (dataPastTheEnd) + 4, get32 (dataPastTheEnd, dataAt (dataPastTheEnd) + 4) + 20000);
    write ("data.wav", dataPastTheEnd);

    // The 36-bit total sample count ends the stream info's 64-bit field at byte 26 of the file.
    auto unknownLength = bytesOf (folder.getFolder().getChildFile ("samples/plain.flac"));
    auto* info = (unsigned char*) unknownLength.getData();
    info[21] = (unsigned char) (info[21] & 0xf0);
    std::memset (info + 22, 0, 4);
    write ("unknown.flac", unknownLength);

    // 24-bit extensible files, as converters write them, some with a RIFF size that ends before the
    // audio: one that counts a 16-byte format chunk (24 bytes short, inside the data), one that ends
    // after the format chunk, before a chunk ahead of the data, and one that ends inside that chunk.
    std::vector<float> sine ((size_t) sampleFrames);
    velmora::test::TestWavSpec sineSpec;
    sineSpec.numFrames = sampleFrames;
    sineSpec.waveform = velmora::test::TestWaveform::sine;
    for (int i = 0; i < sampleFrames; ++i)
        sine[(size_t) i] = velmora::test::testWavValue (sineSpec, 0, i);
    const auto extensible = [&] (velmora::test::ExtensibleWavLayout layout)
    { return velmora::test::extensibleWav24Bytes (sine, 48000.0, layout); };
    write ("ext24.wav", extensible ({ 30, -1 }));
    write ("ext24-riff-in-data.wav", extensible ({ 0, 36 + sampleFrames * 3 }));
    write ("ext24-riff-before-list.wav", extensible ({ 30, 4 + 48 }));
    write ("ext24-riff-in-list.wav", extensible ({ 30, 4 + 48 + 10 }));

    struct Case
    {
        const char* sample;
        const char* warning; // empty: none
        bool streamsWhenPaged;
    };
    // A WAV file holding less audio than its header states is streamed, never mapped, and so is one whose
    // RIFF size ends before its data (the mapped reader would find no audio).
    const Case cases[] = {
        { "trailing.wav", "", false },
        { "riff.wav", "riff.wav: 48,000 frames could be read, the rest of the file is missing", false },
        { "data.wav", "data.wav: 48,000 of 58,000 frames could be read", true },
        { "unknown.flac", "", true },
        { "ext24.wav", "", false },
        { "ext24-riff-in-data.wav", "", false },
        { "ext24-riff-before-list.wav",
          "ext24-riff-before-list.wav: 48,000 frames could be read past the end its RIFF size gives", true },
        { "ext24-riff-in-list.wav", "ext24-riff-in-list.wav: 48,000 frames could be read past the end its RIFF size gives",
          true },
    };
    for (const auto& c : cases)
        writeInstrument (juce::String (c.sample) + ".sfz", false, c.sample, "");
    writeArchive();

    for (const auto form : { SampleForm::preloaded, SampleForm::renderer, SampleForm::paged, SampleForm::archived })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.sample << ", " << nameOf (form));
            juce::String warnings;
            const auto left = render (instrumentFile (juce::String (c.sample) + ".sfz", form), form, c.streamsWhenPaged,
                                      1.5, warnings);

            // The whole second sounds, at its level to the end, and nothing after it.
            EXPECT_GT (rmsDb (left, 0.9, 0.99), rmsDb (left, 0.1, 0.2) - 1.0);
            const auto last = lastSounding (left);
            EXPECT_GE (last, sampleFrames - 10);
            EXPECT_LE (last, sampleFrames);

            if (juce::String (c.warning).isEmpty())
                EXPECT_EQ (warnings, "");
            else
                EXPECT_THAT (warnings.toStdString(), testing::HasSubstr (c.warning));
        }
}
} // namespace
} // namespace velmora::plugin::test
