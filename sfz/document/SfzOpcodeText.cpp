#include "sfz/document/SfzOpcodeText.h"

#include <array>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace velmora::sfz
{
namespace
{
/** The kept texts: made in chunks that never move and never freed, so a text handed out stays valid
    while others are added. The texts an instrument's values hold are a few thousand at most; past the
    limit nothing more is kept, and memory stays bounded however long the process runs. */
struct KeptTexts
{
    static constexpr std::size_t chunkSize = 1024;
    static constexpr std::size_t maxChunks = 16;

    std::mutex lock;
    std::array<std::unique_ptr<juce::String[]>, maxChunks> chunks;
    std::unordered_map<std::string_view, const juce::String*> found; // keyed by the kept texts' bytes
    std::size_t count = 0;
};

KeptTexts& keptTexts()
{
    // Never destroyed: opcodes of static documents may hold kept texts at exit.
    static auto* texts = new KeptTexts();
    return *texts;
}

juce::String textOf (std::string_view utf8)
{
    return juce::String (juce::CharPointer_UTF8 (utf8.data()), juce::CharPointer_UTF8 (utf8.data() + utf8.size()));
}
} // namespace

SfzOpcodeText SfzOpcodeText::kept (std::string_view utf8)
{
    jassert (utf8.empty() || (static_cast<unsigned char> (utf8.front()) > ' ' && static_cast<unsigned char> (utf8.back()) > ' '));
    auto& texts = keptTexts();
    const std::scoped_lock lock (texts.lock);

    if (const auto hit = texts.found.find (utf8); hit != texts.found.end())
        return lasting (*hit->second);

    if (texts.count >= KeptTexts::chunkSize * KeptTexts::maxChunks)
        return textOf (utf8);

    auto& chunk = texts.chunks[texts.count / KeptTexts::chunkSize];
    if (chunk == nullptr)
        chunk = std::make_unique<juce::String[]> (KeptTexts::chunkSize);

    auto& text = chunk[texts.count % KeptTexts::chunkSize];
    text = textOf (utf8);
    ++texts.count;
    texts.found.emplace (std::string_view (text.toRawUTF8(), utf8.size()), &text);
    return lasting (text);
}
} // namespace velmora::sfz
