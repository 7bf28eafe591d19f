/*
 * Runs a Python HTTPS server as a child process for as long as the object lives. The constructor
 * finds the programs, makes a certificate, starts the script and reads the port it prints; a step
 * that fails stores a reason and leaves no positive port, which is what isAvailable tests.
 * Afterwards the test and the server share the folder: files to serve and the gate markers go
 * through it.
 */
#include "tests/support/HttpsTestServer.h"

#include <gtest/gtest.h>

namespace velmora::test
{
namespace
{
// Asks the shell for the program's path; empty means not found. The name goes into the command
// unquoted, so it must be a plain word.
juce::String findProgram (const juce::String& name)
{
    juce::ChildProcess which;

    if (! which.start (juce::StringArray { "sh", "-c", "command -v " + name }))
        return {};

    const auto path = which.readAllProcessOutput().trim();
    return which.getExitCode() == 0 ? path : juce::String();
}

bool run (const juce::StringArray& arguments)
{
    juce::ChildProcess child;

    if (! child.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;

    // Reading the output first keeps a talkative child from blocking on a full pipe; the 30 s
    // count only after the output has ended.
    child.readAllProcessOutput();
    return child.waitForProcessToFinish (30000) && child.getExitCode() == 0;
}

void reportMissing (const juce::String& reason)
{
    if (juce::SystemStats::getEnvironmentVariable ("CI", {}) == "true")
        ADD_FAILURE() << reason.toStdString() << "; CI installs it, so the HTTPS tests must run";
}
} // namespace

HttpsTestServer::HttpsTestServer()
{
    const auto python = findProgram ("python3");
    const auto openssl = findProgram ("openssl");

    if (python.isEmpty() || openssl.isEmpty())
    {
        reason = python.isEmpty() ? "python3 is not installed" : "openssl is not installed";
        reportMissing (reason);
        return;
    }

    const auto dir = folder.getFolder();
    root().createDirectory();

    // -nodes leaves the key without a passphrase, so it can be loaded unattended. The address is
    // also given as subjectAltName, where current TLS clients look for it.
    if (! run ({ openssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                 "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout",
                 dir.getChildFile ("key.pem").getFullPathName(), "-out", certificate().getFullPathName() }))
    {
        reason = "openssl could not make a certificate";
        reportMissing (reason);
        return;
    }

    process = std::make_unique<juce::ChildProcess>();

    // Only standard output is captured, so error messages cannot get into the port line.
    if (! process->start (juce::StringArray { python, VELMORA_HTTPS_SERVER_SCRIPT, certificate().getFullPathName(),
                                              dir.getChildFile ("key.pem").getFullPathName(), root().getFullPathName() },
                          juce::ChildProcess::wantStdOut))
    {
        reason = "the test server did not start";
        reportMissing (reason);
        return;
    }

    // The server prints its port and a line end first. JUCE's read waits until it has every byte asked
    // for, so the line is read a byte at a time; the read ends early when the server exits.
    juce::String line;
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    while (! line.containsChar ('\n') && line.length() < 16 && juce::Time::getMillisecondCounter() < deadline)
    {
        char c = 0;

        if (process->readProcessOutput (&c, 1) != 1)
            break;

        line += juce::String::charToString ((juce::juce_wchar) (unsigned char) c);
    }

    // "54321" and a line end give 54321; an empty or non-numeric line gives 0 and fails the check
    // below.
    port = line.trim().getIntValue();

    if (port <= 0)
    {
        reason = "the test server printed no port";
        // Both programs were found by now, so this fails the test outside CI too.
        ADD_FAILURE() << reason.toStdString();
    }
}

HttpsTestServer::~HttpsTestServer()
{
    // Null when the constructor returned before the launch. The wait gives the server time to end
    // before the folder member is destroyed.
    if (process != nullptr)
    {
        process->kill();
        process->waitForProcessToFinish (5000);
    }
}

juce::String HttpsTestServer::base (const juce::String& prefix) const
{
    return "https://127.0.0.1:" + juce::String (port) + prefix;
}

juce::File HttpsTestServer::serve (const juce::String& relativePath, const juce::MemoryBlock& bytes) const
{
    const auto file = root().getChildFile (relativePath);
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

bool HttpsTestServer::waitUntilGateReached (const juce::String& name) const
{
    const auto marker = root().getChildFile ("waiting-" + name);

    // 1000 looks, 10 ms apart, make up the 10 s.
    for (int i = 0; i < 1000; ++i)
    {
        if (marker.exists())
            return true;

        juce::Thread::sleep (10);
    }

    return false;
}

void HttpsTestServer::openGate (const juce::String& name) const
{
    root().getChildFile ("gate-" + name).create();
}
} // namespace velmora::test
