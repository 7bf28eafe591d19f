#include "sfz/document/SfzOpcodeReads.h"

#include "sfz/document/SfzOpcodeIndex.h"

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

    // Most lookups name what was recorded already: look before building a key.
    if (recording->names.find (name) == recording->names.end())
        recording->names.emplace (name);
}

void SfzOpcodeReads::note (const juce::String& name)
{
    if (activeRecording != nullptr)
        note (utf8BytesOf (name));
}
} // namespace velmora::sfz
