#include "sfz/document/SfzOpcodeReads.h"

#include "sfz/document/SfzOpcodeIndex.h"

#include <cstdint>

namespace velmora::sfz
{
namespace
{
thread_local SfzOpcodeReads::Recording* activeRecording = nullptr;
} // namespace

SfzOpcodeReads::Recording::Recording() : outer (activeRecording)
{
    activeRecording = this;
}

SfzOpcodeReads::Recording::~Recording()
{
    activeRecording = outer;
}

bool SfzOpcodeReads::Recording::wasRead (std::string_view name) const
{
    return names.find (name) != names.end();
}

bool SfzOpcodeReads::isRecording() noexcept
{
    return activeRecording != nullptr;
}

void SfzOpcodeReads::note (std::string_view name)
{
    auto* recording = activeRecording;
    if (recording == nullptr || name.empty())
        return;

    // Most lookups name what was recorded already, from a text seen before. The recorded text is
    // compared too: a freed text's address may come back holding another name.
    auto& recent = recording->recent[(reinterpret_cast<std::uintptr_t> (name.data()) >> 4) % recording->recent.size()];
    if (recent.text == name.data() && *recent.recorded == name)
        return;

    auto found = recording->names.find (name);
    if (found == recording->names.end())
        found = recording->names.emplace (name).first;

    recent = { name.data(), &*found };
}

void SfzOpcodeReads::note (const juce::String& name)
{
    if (activeRecording != nullptr)
        note (utf8BytesOf (name));
}
} // namespace velmora::sfz
