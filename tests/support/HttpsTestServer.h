#pragma once

#include "tests/support/TestFiles.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace velmora::test
{
/** The loopback HTTPS server of tests/support/https_server.py, serving files from a folder of its own
    with a self-signed certificate made by openssl for 127.0.0.1 and localhost. The path prefixes that
    script its answers (status codes, redirects, lengths that lie, stalls, gates) are described in the
    script. Without python3 or openssl isAvailable() is false and skipReason() says why; under CI=true
    their absence also fails the calling test. */
class HttpsTestServer
{
public:
    HttpsTestServer();
    ~HttpsTestServer();

    bool isAvailable() const noexcept { return port > 0; }
    const juce::String& skipReason() const noexcept { return reason; }

    /** "https://127.0.0.1:<port>" followed by prefix (which starts with "/" when given). */
    juce::String base (const juce::String& prefix = {}) const;

    /** The certificate to trust (the caBundle setting). */
    juce::File certificate() const { return folder.getFolder().getChildFile ("cert.pem"); }

    /** The folder served: base() + "/Downloads/Velmora/x" is root().getChildFile ("Downloads/Velmora/x"). */
    juce::File root() const { return folder.getFolder().getChildFile ("root"); }

    /** Writes a file under root(). */
    juce::File serve (const juce::String& relativePath, const juce::MemoryBlock& bytes) const;

    /** Waits (at most 10 s) until a gated answer has sent its first half. */
    bool waitUntilGateReached (const juce::String& name) const;

    /** Lets a gated answer send the rest. */
    void openGate (const juce::String& name) const;

private:
    TempFolder folder;
    std::unique_ptr<juce::ChildProcess> process;
    int port = 0;
    juce::String reason;
};
} // namespace velmora::test
