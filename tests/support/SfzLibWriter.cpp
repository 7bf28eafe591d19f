#include "tests/support/SfzLibWriter.h"

namespace velmora::test
{
namespace
{
constexpr juce::int64 headerBytes = 16;

void appendHeader (juce::MemoryOutputStream& out, const std::string& magic, juce::int64 indexLength)
{
    out.write (magic.data(), magic.size());
    out.writeInt64 (indexLength); // JUCE writes little-endian, as the format wants
}
} // namespace

SfzLibWriter::SfzLibWriter() : indexObject (new juce::DynamicObject())
{
    index().setProperty ("version", 1);
    index().setProperty ("libraryId", "test.library");
    index().setProperty ("entries", juce::Array<juce::var>());
    index().setProperty ("patches", juce::Array<juce::var>());
}

juce::DynamicObject& SfzLibWriter::index()
{
    return *indexObject.getDynamicObject();
}

juce::DynamicObject& SfzLibWriter::appendTo (const char* arrayName, juce::DynamicObject* element)
{
    juce::var value (element);
    auto list = index().getProperty (arrayName);

    if (! list.isArray())
    {
        list = juce::Array<juce::var>();
        index().setProperty (arrayName, list);
    }

    list.getArray()->add (value);
    return *element;
}

juce::DynamicObject& SfzLibWriter::addEntry (const juce::String& path, const juce::String& utf8Text)
{
    const auto utf8 = utf8Text.toStdString();
    return addEntry (path, juce::MemoryBlock (utf8.data(), utf8.size()));
}

juce::DynamicObject& SfzLibWriter::addEntry (const juce::String& path, const juce::MemoryBlock& bytes)
{
    auto* entry = new juce::DynamicObject();
    entry->setProperty ("path", path);
    entry->setProperty ("offset", cursor);
    entry->setProperty ("size", (juce::int64) bytes.getSize());

    if (bytes.getSize() > 0)
        chunks.push_back ({ cursor, bytes });

    cursor += (juce::int64) bytes.getSize();
    return appendTo ("entries", entry);
}

juce::DynamicObject& SfzLibWriter::addSparseEntry (const juce::String& path, juce::int64 size,
                                                   const juce::String& headUtf8Text)
{
    const auto head = headUtf8Text.toStdString();
    jassert ((juce::int64) head.size() <= size);

    auto* entry = new juce::DynamicObject();
    entry->setProperty ("path", path);
    entry->setProperty ("offset", cursor);
    entry->setProperty ("size", size);

    if (! head.empty())
        chunks.push_back ({ cursor, juce::MemoryBlock (head.data(), head.size()) });

    cursor += size;
    return appendTo ("entries", entry);
}

SfzLibWriter& SfzLibWriter::skipBytes (juce::int64 numBytes)
{
    cursor += numBytes;
    return *this;
}

juce::DynamicObject& SfzLibWriter::addPatch (const juce::String& path)
{
    auto* patch = new juce::DynamicObject();
    patch->setProperty ("path", path);
    return appendTo ("patches", patch);
}

std::string SfzLibWriter::indexText() const
{
    if (explicitIndex.has_value())
        return *explicitIndex;

    return juce::JSON::toString (indexObject, true).toStdString();
}

SfzLibWriter& SfzLibWriter::setIndexText (std::string bytes)
{
    explicitIndex = std::move (bytes);
    return *this;
}

SfzLibWriter& SfzLibWriter::setIndexLength (juce::int64 length)
{
    explicitIndexLength = length;
    return *this;
}

SfzLibWriter& SfzLibWriter::setDataAreaSize (juce::int64 numBytes)
{
    explicitDataAreaSize = numBytes;
    return *this;
}

SfzLibWriter& SfzLibWriter::setMagic (std::string newMagic)
{
    magic = std::move (newMagic);
    return *this;
}

SfzLibWriter& SfzLibWriter::truncateFileTo (juce::int64 numBytes)
{
    truncatedLength = numBytes;
    return *this;
}

juce::int64 SfzLibWriter::dataAreaSize() const
{
    return explicitDataAreaSize.value_or (cursor);
}

juce::int64 SfzLibWriter::totalLength (juce::int64 indexBytes) const
{
    const auto full = (juce::int64) magic.size() + 8 + indexBytes + dataAreaSize();
    return truncatedLength.has_value() ? juce::jmin (full, *truncatedLength) : full;
}

juce::File SfzLibWriter::write (const juce::File& file) const
{
    const auto text = indexText();
    const auto indexBytes = (juce::int64) text.size();
    const auto dataStart = (juce::int64) magic.size() + 8 + indexBytes;
    const auto length = totalLength (indexBytes);

    file.getParentDirectory().createDirectory();
    file.deleteFile();

    juce::MemoryOutputStream head;
    appendHeader (head, magic, explicitIndexLength.value_or (indexBytes));
    head.write (text.data(), text.size());

    juce::FileOutputStream out (file);
    jassert (out.openedOk());
    out.write (head.getData(), (size_t) juce::jmin ((juce::int64) head.getDataSize(), length));

    for (const auto& chunk : chunks)
    {
        const auto start = dataStart + chunk.offset;
        const auto count = juce::jmin ((juce::int64) chunk.bytes.getSize(), length - start);

        if (count <= 0 || chunk.offset >= dataAreaSize())
            continue;

        out.setPosition (start);
        out.write (chunk.bytes.getData(), (size_t) juce::jmin (count, dataAreaSize() - chunk.offset));
    }

    // Extending with ftruncate leaves the unwritten tail as a hole, so even a 64 MiB entry costs
    // almost nothing on disk.
    out.flush();
    out.setPosition (length);
    out.truncate();
    return file;
}

juce::MemoryBlock SfzLibWriter::toMemory() const
{
    const auto text = indexText();
    const auto indexBytes = (juce::int64) text.size();
    const auto dataStart = (juce::int64) magic.size() + 8 + indexBytes;
    const auto length = totalLength (indexBytes);

    juce::MemoryOutputStream out;
    appendHeader (out, magic, explicitIndexLength.value_or (indexBytes));
    out.write (text.data(), text.size());

    juce::MemoryBlock block (out.getData(), out.getDataSize());
    block.setSize ((size_t) juce::jmax (dataStart, dataStart + dataAreaSize()), true);

    for (const auto& chunk : chunks)
        if (chunk.offset < dataAreaSize())
            block.copyFrom (chunk.bytes.getData(), (int) (dataStart + chunk.offset),
                            (size_t) juce::jmin ((juce::int64) chunk.bytes.getSize(), dataAreaSize() - chunk.offset));

    block.setSize ((size_t) length);
    return block;
}
} // namespace velmora::test
