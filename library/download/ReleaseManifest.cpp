#include "library/download/ReleaseManifest.h"
#include "library/Utf8Text.h"

namespace velmora::releases
{
namespace
{
bool isLowerHexDigest (const juce::String& text)
{
    return text.length() == 64 && text.containsOnly ("0123456789abcdef");
}

void setOnce (juce::String& field, const juce::String& value)
{
    if (field.isEmpty())
        field = value;
}
} // namespace

bool parseVersion (const juce::String& text, std::array<int, 3>& out)
{
    int piece = 0;
    int digits = 0;
    juce::int64 value = 0;

    // Walk the stored bytes, not the decoded characters: a stray byte such as 0x80 or an overlong
    // 0xC0 0x80 decodes to 0 and would end the text early, so "1.2.3\x80" would pass as 1.2.3.
    for (auto p = text.toRawUTF8();; ++p)
    {
        const auto c = (unsigned char) *p;

        if (c == 0 || c == '.')
        {
            if (digits == 0 || piece > 2)
                return false;

            out[(size_t) piece++] = (int) value;

            if (c == 0)
                return piece == 3;

            digits = 0;
            value = 0;
            continue;
        }

        if (c < '0' || c > '9' || ++digits > 10)
            return false;

        value = value * 10 + (c - '0');

        if (value > 2147483647)
            return false;
    }
}

bool isNewer (const juce::String& candidate, const juce::String& reference)
{
    std::array<int, 3> a{}, b{};

    if (! parseVersion (candidate, a) || ! parseVersion (reference, b))
        return false;

    return a > b;
}

Manifest parseManifest (const juce::String& body)
{
    Manifest manifest;

    if (body.length() > maxManifestCharacters)
        return manifest;

    auto text = body;

    while (text.startsWithChar ((juce::juce_wchar) 0xfeff))
        text = text.substring (1);

    juce::StringArray lines;
    lines.addLines (text); // splits at LF, CR LF and a lone CR
    lines.trim();
    lines.removeEmptyStrings (true);

    std::array<int, 3> version{};

    if (lines.size() == 1 && parseVersion (lines[0], version))
    {
        manifest.appVersion = lines[0];
        manifest.valid = true;
        return manifest;
    }

    for (const auto& line : lines)
    {
        juce::StringArray pieces;
        pieces.addTokens (line, " \t", {});
        pieces.removeEmptyStrings (false);

        if (pieces.size() < 2)
            continue;

        const auto value = pieces[pieces.size() - 1];
        pieces.remove (pieces.size() - 1);
        const auto key = pieces.joinIntoString (" ").toLowerCase();

        if (key == "library sha256" || key == "demo library sha256")
        {
            if (isLowerHexDigest (value.toLowerCase()))
                setOnce (key.startsWith ("demo") ? manifest.demoLibrarySha256 : manifest.librarySha256,
                         value.toLowerCase());
            continue;
        }

        if (! parseVersion (value, version))
            continue;

        if (key == "sfz")
            setOnce (manifest.appVersion, value);
        else if (key == "demo library")
            setOnce (manifest.demoLibraryVersion, value);
        else if (key == "library")
            setOnce (manifest.libraryVersion, value);
    }

    manifest.valid = manifest.appVersion.isNotEmpty();
    return manifest;
}

Manifest parseManifestBytes (const void* data, size_t numBytes)
{
    if (numBytes > (size_t) maxManifestBytes)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (numBytes > 0 && ! library::isWellFormedUtf8 (bytes, numBytes))
        return {};

    // A zero byte would end the text early; the server has no reason to send one.
    if (numBytes > 0 && std::memchr (bytes, 0, numBytes) != nullptr)
        return {};

    return parseManifest (juce::String::fromUTF8 (bytes, (int) numBytes));
}

ManifestCheckSession& ManifestCheckSession::instance()
{
    static ManifestCheckSession session;
    return session;
}

void ManifestCheckSession::resetForTesting()
{
    instance() = {};
}
} // namespace velmora::releases
