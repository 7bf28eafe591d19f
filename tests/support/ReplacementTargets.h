#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace velmora::test
{
/** What a whole-file replacement may find where it is told to write, each made in a scratch folder by
    a row of replacementTargets(): the writer under test is run on the row's path, then the row checks
    that a refused target is left exactly as it was and that a replaced one is a regular file again
    with new content (through a link: the link kept, the file it names written) and its old permission
    bits. Every file the rows make holds oldContent before the write. */
struct ReplacementTarget
{
    const char* name;
    bool replaced;      // the writer must succeed (true) or refuse (false)
    const char* reason; // a phrase of the refusal, for writers that pass the reason on
    /** Makes the row's target in folder and returns the path to write to; an empty File skips the row. */
    std::function<juce::File (const juce::File& folder)> make;
    /** The file that holds the content once written. */
    std::function<juce::File (const juce::File& folder)> written;
    /** Further checks after the write. */
    std::function<void (const juce::File& folder)> check;
};

inline const char* const oldContent = "old content";

inline mode_t linkModeOf (const juce::File& file)
{
    struct stat info
    {
    };
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode : 0;
}

inline juce::File writeOld (const juce::File& file, mode_t permissions = 0644)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (oldContent);
    ::chmod (file.getFullPathName().toRawUTF8(), permissions);
    return file;
}

inline void expectKind (const juce::File& file, mode_t kind)
{
    EXPECT_EQ (linkModeOf (file) & S_IFMT, kind) << file.getFullPathName();
}

inline std::vector<ReplacementTarget> replacementTargets (const juce::String& x)
{
    auto at = [] (const juce::String& name)
    { return [name] (const juce::File& folder) { return folder.getChildFile (name); }; };

    return {
        { "a new file", true, "", at ("new" + x), at ("new" + x), [] (const juce::File&) {} },
        { "a private file keeps its permission bits", true, "",
          [x] (const juce::File& folder) { return writeOld (folder.getChildFile ("private" + x), 0600); },
          at ("private" + x),
          [x] (const juce::File& folder)
          { EXPECT_EQ (linkModeOf (folder.getChildFile ("private" + x)) & 0777, 0600u); } },
        { "a symbolic link: the file it names is written, the link stays", true, "",
          [x] (const juce::File& folder)
          {
              writeOld (folder.getChildFile ("real/target" + x), 0640);
              const auto link = folder.getChildFile ("link" + x);
              ::symlink (("real/target" + x).toRawUTF8(), link.getFullPathName().toRawUTF8());
              return link;
          },
          at ("real/target" + x),
          [x] (const juce::File& folder)
          {
              expectKind (folder.getChildFile ("link" + x), S_IFLNK);
              EXPECT_EQ (linkModeOf (folder.getChildFile ("real/target" + x)) & 0777, 0640u);
              EXPECT_EQ (folder.getChildFile ("real").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"),
                         1);
          } },
        { "a link to a link to a file not there yet", true, "",
          [x] (const juce::File& folder)
          {
              folder.getChildFile ("real").createDirectory();
              const auto first = folder.getChildFile ("first" + x), second = folder.getChildFile ("second" + x);
              ::symlink (folder.getChildFile ("real/made" + x).getFullPathName().toRawUTF8(),
                         second.getFullPathName().toRawUTF8());
              ::symlink (("second" + x).toRawUTF8(), first.getFullPathName().toRawUTF8());
              return first;
          },
          at ("real/made" + x),
          [x] (const juce::File& folder)
          {
              expectKind (folder.getChildFile ("first" + x), S_IFLNK);
              expectKind (folder.getChildFile ("second" + x), S_IFLNK);
          } },
        { "a FIFO", false, "is a FIFO",
          [x] (const juce::File& folder)
          {
              const auto fifo = folder.getChildFile ("pipe" + x);
              ::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644);
              return fifo;
          },
          nullptr, [x] (const juce::File& folder) { expectKind (folder.getChildFile ("pipe" + x), S_IFIFO); } },
        { "a device node (root only)", false, "is a device",
          [x] (const juce::File& folder)
          {
              const auto device = folder.getChildFile ("null" + x);
              if (::geteuid() != 0)
                  return juce::File(); // only root may make one
              // The null device's numbers: a write that got through would change nothing anyway.
              ::mknod (device.getFullPathName().toRawUTF8(), S_IFCHR | 0666, makedev (1, 3));
              return device;
          },
          nullptr, [x] (const juce::File& folder) { expectKind (folder.getChildFile ("null" + x), S_IFCHR); } },
        { "a socket", false, "is a socket",
          [x] (const juce::File& folder)
          {
              const auto path = folder.getChildFile ("socket" + x);
              sockaddr_un address{};
              address.sun_family = AF_UNIX;
              const auto text = path.getFullPathName().toStdString();
              if (text.size() >= sizeof (address.sun_path))
                  return juce::File();
              std::copy (text.begin(), text.end(), address.sun_path);
              const auto fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
              ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address));
              ::close (fd); // the socket file stays
              return path;
          },
          nullptr, [x] (const juce::File& folder) { expectKind (folder.getChildFile ("socket" + x), S_IFSOCK); } },
        { "a folder", false, "is a folder",
          [x] (const juce::File& folder)
          { return writeOld (folder.getChildFile ("taken" + x + "/inside")).getParentDirectory(); },
          nullptr,
          [x] (const juce::File& folder)
          {
              expectKind (folder.getChildFile ("taken" + x), S_IFDIR);
              EXPECT_EQ (folder.getChildFile ("taken" + x).getChildFile ("inside").loadFileAsString(), oldContent);
          } },
        { "a link to a folder", false, "is a folder",
          [x] (const juce::File& folder)
          {
              folder.getChildFile ("sub").createDirectory();
              const auto link = folder.getChildFile ("folder-link" + x);
              ::symlink ("sub", link.getFullPathName().toRawUTF8());
              return link;
          },
          nullptr,
          [x] (const juce::File& folder)
          {
              expectKind (folder.getChildFile ("folder-link" + x), S_IFLNK);
              expectKind (folder.getChildFile ("sub"), S_IFDIR);
          } },
        { "a read-only file", false, "is read-only",
          [x] (const juce::File& folder) { return writeOld (folder.getChildFile ("locked" + x), 0444); }, nullptr,
          [x] (const juce::File& folder)
          {
              const auto locked = folder.getChildFile ("locked" + x);
              EXPECT_EQ (locked.loadFileAsString(), oldContent);
              EXPECT_EQ (linkModeOf (locked) & 0777, 0444u);
          } },
        { "a missing folder", false, "does not exist", at ("missing/file" + x), nullptr,
          [x] (const juce::File& folder) { EXPECT_FALSE (folder.getChildFile ("missing").exists()); } },
    };
}

/** Runs write on every row's target in a fresh folder (a writer returns whether it succeeded and may
    set the reason it gives) and checks what the row expects. Written files must hold something other
    than oldContent; nothing else may appear in the folder (no temporary file left behind). */
inline void checkReplacementTargets (const std::function<bool (const juce::File& target, juce::String& reason)>& write,
                                     bool passesReasonOn, const juce::String& extension = ".out")
{
    for (const auto& row : replacementTargets (extension))
    {
        SCOPED_TRACE (row.name);
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("velmora-replacement-", "");
        ASSERT_TRUE (folder.createDirectory());
        const auto target = row.make (folder);

        if (target != juce::File())
        {
            const auto before =
                folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no);
            juce::String reason;
            EXPECT_EQ (write (target, reason), row.replaced) << reason;

            if (row.replaced)
            {
                const auto file = row.written (folder);
                expectKind (file, S_IFREG);
                EXPECT_TRUE (file.getSize() > 0 && file.loadFileAsString() != oldContent);
            }
            else if (passesReasonOn)
            {
                EXPECT_TRUE (reason.contains (row.reason)) << reason;
            }

            row.check (folder);
            auto after =
                folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no);
            for (const auto& file : before)
                after.removeAllInstancesOf (file);
            if (row.replaced)
                after.removeAllInstancesOf (row.written (folder));
            EXPECT_TRUE (after.isEmpty()) << "left behind: " << after.getFirst().getFullPathName();
        }

        // JUCE's recursive delete passes over a socket and so leaves its folder.
        std::error_code ignored;
        std::filesystem::remove_all (folder.getFullPathName().toStdString(), ignored);
    }
}
} // namespace velmora::test
