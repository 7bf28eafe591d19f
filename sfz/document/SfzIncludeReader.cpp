#include "sfz/document/SfzIncludeReader.h"

#include "library/LibraryFileAccess.h"
#include "library/RegularFile.h"
#include "sfz/document/SampleFileCaseMatcher.h"

#include <memory>

namespace velmora::sfz
{
SfzPreprocessor::Reader makeLibraryIncludeReader()
{
    using library::LibraryFileAccess;
    using IncludedText = SfzPreprocessor::IncludedText;

    return [matcher = std::make_shared<SampleFileCaseMatcher>()] (const juce::File& requested)
    {
        IncludedText read;
        auto file = requested;

        if (! LibraryFileAccess::exists (file))
        {
            // Archive entries are found without regard to case already.
            if (LibraryFileAccess::isArchiveEntry (file))
                return read;

            file = matcher->findIgnoringCase (file);
            if (file == juce::File() || ! LibraryFileAccess::exists (file))
                return read;
        }

        if (! LibraryFileAccess::isArchiveEntry (file) && ! library::RegularFile::is (file))
            return read;

        read.file = file;
        if (LibraryFileAccess::size (file) > (juce::int64) SfzPreprocessor::maxTextBytes)
        {
            read.status = IncludedText::Status::tooLarge;
            return read;
        }

        read.text = LibraryFileAccess::readText (file);
        read.status = read.text.isEmpty() && LibraryFileAccess::size (file) > 0 ? IncludedText::Status::unreadable
                                                                                : IncludedText::Status::read;
        return read;
    };
}
} // namespace velmora::sfz
