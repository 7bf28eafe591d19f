#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <utility>
#include <vector>

namespace velmora::decent::test
{
/** A ZIP archive built in memory for library tests: entries (path and text, or a folder when the path
    ends in "/") written through JUCE's ZipFile::Builder, so a malformed variant is one more entry or a
    patched byte. */
struct ZipFixture
{
    std::vector<std::pair<juce::String, juce::String>> entries;
    std::vector<juce::File> files; // added as files (a symbolic link is stored as a link)

    ZipFixture& add (const juce::String& path, const juce::String& text = "data")
    {
        entries.emplace_back (path, text);
        return *this;
    }

    juce::MemoryBlock build() const
    {
        juce::ZipFile::Builder builder;

        for (const auto& [path, text] : entries)
            builder.addEntry (new juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 6, path,
                              juce::Time::getCurrentTime());

        for (const auto& file : files)
            builder.addFile (file, 6, file.getFileName());

        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        return out.getMemoryBlock();
    }

    juce::File writeTo (const juce::File& file) const
    {
        const auto bytes = build();
        file.getParentDirectory().createDirectory();
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }
};

/** Replaces every occurrence of the text's bytes in the archive (names stand in the local and the
    central records) with bytes of the same length. */
inline void patchBytes (juce::MemoryBlock& zip, const char* from, const char* to)
{
    const auto length = std::strlen (from);
    auto* bytes = static_cast<char*> (zip.getData());

    for (size_t i = 0; i + length <= zip.getSize(); ++i)
        if (std::memcmp (bytes + i, from, length) == 0)
            std::memcpy (bytes + i, to, length);
}

/** Sets the uncompressed size recorded in every central-directory record of the archive. */
inline void patchStatedSizes (juce::MemoryBlock& zip, juce::uint32 size)
{
    auto* bytes = static_cast<juce::uint8*> (zip.getData());

    for (size_t i = 0; i + 28 <= zip.getSize(); ++i)
        if (bytes[i] == 0x50 && bytes[i + 1] == 0x4b && bytes[i + 2] == 0x01 && bytes[i + 3] == 0x02)
            for (int b = 0; b < 4; ++b)
                bytes[i + 24 + (size_t) b] = (juce::uint8) (size >> (8 * b));
}
} // namespace velmora::decent::test
