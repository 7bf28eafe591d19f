#include "engine/samples/TemporarySampleSession.h"

#include <map>
#include <mutex>

namespace velmora::engine
{
namespace
{
struct SessionRegistry
{
    std::mutex mutex;
    std::map<juce::String, std::weak_ptr<TemporarySampleSession>> sessions; // entries are never removed
};

SessionRegistry& registry()
{
    static SessionRegistry instance;
    return instance;
}
} // namespace

TemporarySampleSession::TemporarySampleSession (juce::File rootFolder, juce::File sessionFolder)
    : root (std::move (rootFolder)), folder (std::move (sessionFolder))
{
}

TemporarySampleSession::~TemporarySampleSession()
{
    // An empty root makes every path look like its child, so the guard asks for a real root too.
    if (root.getFullPathName().isEmpty() || folder.getFullPathName().isEmpty() || folder == root ||
        ! folder.isAChildOf (root))
        return;

    if (folder.isDirectory())
        folder.deleteRecursively();
}

std::shared_ptr<TemporarySampleSession> TemporarySampleSession::acquire (const juce::File& root)
{
    auto& known = registry();
    const std::scoped_lock guard (known.mutex);
    auto& entry = known.sessions[root.getFullPathName()];

    if (auto live = entry.lock())
        return live;

    // The folder name must not be a relative path for an empty root: it then stays a plain name that
    // the destructor refuses to delete.
    const auto name = juce::Uuid().toString();
    const auto folder = root.getFullPathName().isEmpty() ? juce::File() : root.getChildFile (name);
    std::shared_ptr<TemporarySampleSession> session (new TemporarySampleSession (root, folder));
    entry = session;
    return session;
}

size_t TemporarySampleSession::getNumKnownRoots()
{
    auto& known = registry();
    const std::scoped_lock guard (known.mutex);
    return known.sessions.size();
}
} // namespace velmora::engine
