#include "sfz/preprocessor/SfzPreprocessor.h"

#include "sfz/preprocessor/SfzNextByte.h"
#include "sfz/preprocessor/SfzShortestEncoding.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string_view>

namespace velmora::sfz
{
namespace
{
bool isBlank (char c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isNameCharacter (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool startsUndefinedName (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isLineEnd (char c) noexcept
{
    return c == '\n' || c == '\r';
}

juce::String textOf (std::string_view bytes)
{
    return juce::String (juce::CharPointer_UTF8 (bytes.data()), bytes.size());
}

/** The line ends in the run, counted as the parser counts lines: "\n", "\r\n" and a lone "\r". */
int countLineEnds (const char* start, const char* end) noexcept
{
    int count = 0;
    for (auto* p = start; p < end; ++p)
    {
        p = static_cast<const char*> (std::memchr (p, '\n', static_cast<std::size_t> (end - p)));
        if (p == nullptr)
            break;
        ++count;
    }

    // A carriage return is a line end of its own unless a line feed follows it.
    for (auto* p = start; p < end; ++p)
    {
        p = static_cast<const char*> (std::memchr (p, '\r', static_cast<std::size_t> (end - p)));
        if (p == nullptr)
            break;
        if (p + 1 >= end || p[1] != '\n')
            ++count;
    }

    return count;
}

/** Where the line comment starts (the first "//" or ";"), or end. */
const char* commentStart (const char* start, const char* end) noexcept
{
    for (auto* p = start; p < end; ++p)
        if (*p == ';' || (*p == '/' && p + 1 < end && p[1] == '/'))
            return p;

    return end;
}

enum class Directive
{
    none,
    include,
    define
};

/** The directive whose "#" is at p: "#include" or "#define" (ignoring case) where a header or an
    opcode could start, at the start of the text or after white space or a header's ">". */
Directive directiveAt (const char* lineStart, const char* p, const char* end) noexcept
{
    if (*p != '#' || (p > lineStart && ! isBlank (p[-1]) && p[-1] != '>'))
        return Directive::none;

    const auto matches = [p, end] (std::string_view word)
    {
        const auto* w = p + 1;
        if (end - w < (std::ptrdiff_t) word.size())
            return false;

        for (std::size_t i = 0; i < word.size(); ++i)
            if (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (unsigned char) w[i]) != (juce::juce_wchar) word[i])
                return false;

        return w + word.size() == end || ! isNameCharacter (w[word.size()]);
    };

    if (matches ("include"))
        return Directive::include;
    if (matches ("define"))
        return Directive::define;

    return Directive::none;
}

/** The names defined so far and their values ("$" not part of the name). */
class Defines
{
public:
    bool isEmpty() const noexcept { return values.empty(); }

    void set (std::string name, std::string value)
    {
        if (std::find (lengths.begin(), lengths.end(), name.size()) == lengths.end())
        {
            lengths.push_back (name.size());
            std::sort (lengths.begin(), lengths.end(), std::greater<>());
        }

        values[std::move (name)] = std::move (value);
    }

    bool contains (const std::string& name) const { return values.find (name) != values.end(); }

    /** The longest defined name that the text from p starts with, or null. */
    const std::pair<const std::string, std::string>* longestAt (const char* p, const char* end) const
    {
        auto* run = p;
        while (run < end && isNameCharacter (*run))
            ++run;

        const auto available = static_cast<std::size_t> (run - p);
        for (const auto length : lengths)
        {
            if (length > available)
                continue;

            if (const auto found = values.find (std::string_view (p, length)); found != values.end())
                return &*found;
        }

        return nullptr;
    }

private:
    std::map<std::string, std::string, std::less<>> values; // looked up by runs of the text, uncopied
    std::vector<std::size_t> lengths; // of the defined names, longest first
};

/** One expansion of a main file and what it includes. */
class Expansion
{
public:
    Expansion (const juce::File& mainFileToUse, const SfzPreprocessor::Reader& readerToUse,
               SfzPreprocessor::Result& resultToFill)
        : mainFile (mainFileToUse), reader (readerToUse), result (resultToFill)
    {
        result.fileNames.add (mainFile == juce::File() ? juce::String ("the instrument") : mainFile.getFileName());
        chain.push_back (mainFile.getFullPathName());
    }

    void expandFile (std::string_view text, int file)
    {
        const auto* pos = text.data();
        const auto* end = pos + text.size();
        NextByte hashes ('#', end), dollars ('$', end);
        int line = 1;

        while (pos < end && ! stopped)
        {
            const auto* special = findSpecial (pos, end, hashes, dollars);

            // Whole lines up to the one that holds the special byte go out as they are.
            auto* lineStart = special;
            while (lineStart > pos && ! isLineEnd (lineStart[-1]))
                --lineStart;

            if (lineStart > pos)
            {
                const auto lines = countLineEnds (pos, lineStart);
                emit ({ pos, static_cast<std::size_t> (lineStart - pos) }, lines, file, line);
                line += lines;
            }

            if (special == end || stopped)
            {
                // The file's last line without a line end still ends here: what follows starts afresh.
                if (! stopped && lineStart < end)
                {
                    emit ({ lineStart, static_cast<std::size_t> (end - lineStart) }, 0, file, line);
                    endLine();
                }
                break;
            }

            auto* lineEnd = special;
            while (lineEnd < end && ! isLineEnd (*lineEnd))
                ++lineEnd;

            expandLine (lineStart, lineEnd, file, line);

            pos = lineEnd;
            if (pos < end && *pos++ == '\r' && pos < end && *pos == '\n')
                ++pos;
            ++line;
        }
    }

    void finish()
    {
        for (const auto& name : usedUndefined)
            if (! defines.contains (name))
                warn ("$" + textOf (name) + " is used but never defined");
    }

private:
    /** The first "#" that starts a directive or "$" that starts a name, or end. */
    static const char* findSpecial (const char* pos, const char* end, NextByte& hashes, NextByte& dollars)
    {
        for (auto* p = pos; p < end; ++p)
        {
            const auto* first = std::min (hashes.from (p), dollars.from (p));
            if (first == end)
                return end;

            if (*first == '$')
            {
                if (first + 1 < end && isNameCharacter (first[1]))
                    return first;
            }
            else
            {
                auto* lineStart = first;
                while (lineStart > pos && ! isLineEnd (lineStart[-1]))
                    --lineStart;
                if (directiveAt (lineStart, first, end) != Directive::none)
                    return first;
            }

            p = first;
        }

        return end;
    }

    /** Carries out one line holding a directive or a "$" name: the text around the directives is
        replaced and kept on the line, an included file's lines stand between. */
    void expandLine (const char* start, const char* end, int file, int line)
    {
        const auto* codeEnd = commentStart (start, end);

        // Most such lines only name a "$" value (a sample's extension, a controller number): they are
        // written straight into the text.
        if (std::memchr (start, '#', static_cast<std::size_t> (codeEnd - start)) == nullptr)
        {
            emit ({}, 0, file, line);
            if (stopped)
                return;

            const auto before = result.text.size();
            replaceNames (start, codeEnd, result.text);
            result.text.append (codeEnd, end);
            if (result.text.size() + 1 > SfzPreprocessor::maxTextBytes)
            {
                result.text.resize (before);
                return stop();
            }
            atLineStart = false;
            endLine();
            return;
        }
        std::string kept;
        auto* pos = start;

        while (pos < codeEnd && ! stopped)
        {
            const auto* hash = pos;
            auto directive = Directive::none;
            for (; hash < codeEnd; ++hash)
                if (*hash == '#' && (directive = directiveAt (start, hash, codeEnd)) != Directive::none)
                    break;

            replaceNames (pos, hash, kept);

            if (directive == Directive::none)
                break;

            if (directive == Directive::define)
            {
                pos = define (hash + 7, codeEnd);
                continue;
            }

            pos = include (hash + 8, codeEnd, file, line, kept);
        }

        kept.append (codeEnd, end);
        if (! stopped && std::any_of (kept.begin(), kept.end(), [] (char c) { return ! isBlank (c); }))
        {
            emit (kept, 0, file, line);
            endLine();
        }
    }

    /** "#define $NAME value" from after the word: the value is one word, up to the next blank, its own
        names replaced; returns where the line goes on (converted libraries write several directives, or
        a define and a header's opcodes, on one line). */
    const char* define (const char* p, const char* end)
    {
        while (p < end && isBlank (*p))
            ++p;

        if (p >= end || *p != '$')
            return p;

        const auto* nameStart = ++p;
        while (p < end && isNameCharacter (*p))
            ++p;

        if (p == nameStart)
            return p;

        std::string name (nameStart, p);
        while (p < end && isBlank (*p))
            ++p;
        auto* valueEnd = p;
        while (valueEnd < end && ! isBlank (*valueEnd))
            ++valueEnd;

        std::string value;
        replaceNames (p, valueEnd, value);
        defines.set (std::move (name), std::move (value));
        return valueEnd;
    }

    /** '#include "path"' from after the word; returns where the line goes on. */
    const char* include (const char* p, const char* end, int file, int line, std::string& kept)
    {
        while (p < end && isBlank (*p))
            ++p;

        if (p >= end || *p != '"')
        {
            warn ("#include without a path in double quotes (" + lineText (file, line) + ") was ignored");
            return end;
        }

        const auto* pathStart = p + 1;
        const auto* close = static_cast<const char*> (std::memchr (pathStart, '"', static_cast<std::size_t> (end - pathStart)));
        const auto* pathEnd = close != nullptr ? close : end;

        // A path is built no further than a little past the longest a file system holds, so that a
        // define of megabytes costs next to nothing per include line.
        std::string pathBytes;
        const auto whole =
            replaceNames (pathStart, pathEnd, pathBytes, 2 * (std::size_t) SfzPreprocessor::maxIncludePathBytes);
        const auto path = textOf (pathBytes).trim().replaceCharacter ('\\', '/');

        // What stood before the directive on its line is a line of its own.
        if (std::any_of (kept.begin(), kept.end(), [] (char c) { return ! isBlank (c); }))
        {
            emit (kept, 0, file, line);
            endLine();
        }
        kept.clear();

        includeFile (path, file, line, ! whole);
        return close != nullptr ? close + 1 : end;
    }

    void includeFile (const juce::String& path, int file, int line, bool pathLeftUnbuilt)
    {
        const auto fail = [&] (const juce::String& why)
        { warn ("Could not include \"" + path + "\" (" + lineText (file, line) + "): " + why); };

        // A define that grows its own value can make a path of megabytes, which names no file and
        // which resolving against the folder would take minutes over; its warning names its start.
        if (pathLeftUnbuilt || path.getNumBytesAsUTF8() > (std::size_t) SfzPreprocessor::maxIncludePathBytes)
        {
            warn ("Could not include \"" + path.substring (0, 64) + "...\" (" + lineText (file, line)
                  + "): its path is longer than any file's");
            return;
        }

        if (path.isEmpty() || mainFile == juce::File())
            return fail ("not found");

        if ((int) chain.size() > SfzPreprocessor::maxIncludeDepth)
            return fail ("more than " + juce::String (SfzPreprocessor::maxIncludeDepth) + " levels of includes");

        if (numIncludes >= SfzPreprocessor::maxIncludes)
            return fail ("more than " + juce::String (SfzPreprocessor::maxIncludes) + " files included in all");

        const auto target = mainFile.getParentDirectory().getChildFile (path);
        if (isOpen (target.getFullPathName()))
            return fail ("it is already being included");

        ++numIncludes;

        // A file included again (one per velocity layer, say) is read once.
        auto cached = readFiles.find (target.getFullPathName());
        if (cached == readFiles.end())
            cached = readFiles.emplace (target.getFullPathName(), reader (target)).first;

        const auto& read = cached->second;
        using Status = SfzPreprocessor::IncludedText::Status;

        if (read.status == Status::notFound)
            return fail ("not found");
        if (read.status == Status::unreadable)
            return fail ("could not be read");

        const auto actual = read.file == juce::File() ? target : read.file;
        if (isOpen (actual.getFullPathName()))
            return fail ("it is already being included");

        const auto text = withShortestEncoding (read.text);
        const auto* bytes = text.toRawUTF8();
        const auto numBytes = std::strlen (bytes);

        if (read.status == Status::tooLarge || result.text.size() + numBytes > SfzPreprocessor::maxTextBytes)
            return fail ("the instrument's text would pass " + juce::String (SfzPreprocessor::maxTextBytes >> 20) + " MB");

        auto index = result.includedFiles.indexOf (actual);
        if (index < 0)
        {
            result.includedFiles.add (actual);
            result.fileNames.add (path);
            index = result.includedFiles.size() - 1;
        }

        // Room for the file's text, growing geometrically so that many includes copy the text a few
        // times, not once each.
        if (const auto needed = result.text.size() + numBytes + numBytes / 8 + 64; result.text.capacity() < needed)
            result.text.reserve (std::max (needed, 2 * result.text.capacity()));

        chain.push_back (actual.getFullPathName());
        expandFile ({ bytes, numBytes }, index + 1);
        chain.pop_back();
    }

    bool isOpen (const juce::String& fullPath) const
    {
        return std::find (chain.begin(), chain.end(), fullPath) != chain.end();
    }

    /** Appends the text with every defined "$" name replaced by its value; a "$" name that is not
        defined stays as written and is remembered for the warning. Where a value would take out past
        limit bytes, the rest of the text is left out and false given back: at the limit on all the
        text the whole expansion stops; under a tighter one out keeps as much of the value as fits. */
    bool replaceNames (const char* p, const char* end, std::string& out,
                       std::size_t limit = SfzPreprocessor::maxTextBytes)
    {
        while (p < end)
        {
            const auto* dollar = static_cast<const char*> (std::memchr (p, '$', static_cast<std::size_t> (end - p)));
            if (dollar == nullptr)
            {
                out.append (p, end);
                return true;
            }

            out.append (p, dollar);
            const auto* name = dollar + 1;

            if (const auto* defined = defines.longestAt (name, end))
            {
                if (out.size() + defined->second.size() > limit)
                {
                    if (limit == SfzPreprocessor::maxTextBytes)
                    {
                        stop();
                        return false;
                    }

                    // Under a tighter limit (a path's) out keeps the value's start, in whole
                    // characters up to the limit, for the warning to name.
                    auto room = limit - std::min (limit, out.size());
                    while (room > 0 && (static_cast<unsigned char> (defined->second[room]) & 0xc0) == 0x80)
                        --room;
                    out.append (defined->second, 0, room);
                    return false;
                }

                out += defined->second;
                p = name + defined->first.size();
                continue;
            }

            auto* nameEnd = name;
            if (name < end && startsUndefinedName (*name))
                while (nameEnd < end && isNameCharacter (*nameEnd))
                    ++nameEnd;

            if (nameEnd > name)
                usedUndefined.insert (std::string (name, nameEnd));

            out += '$';
            p = name;
        }
        return true;
    }

    void emit (std::string_view bytes, int lineEnds, int file, int line)
    {
        if (stopped)
            return;

        if (result.text.size() + bytes.size() + 1 > SfzPreprocessor::maxTextBytes)
            return stop();

        if (! atLineStart)
        {
            result.text.append (bytes);
            atLineStart = bytes.empty() ? atLineStart : isLineEnd (bytes.back());
            expandedLine += lineEnds;
            return;
        }

        auto& runs = result.lineRuns;
        if (runs.empty() || runs.back().file != file || runs.back().line + (expandedLine - runs.back().expandedLine) != line)
        {
            if (! runs.empty() && runs.back().expandedLine == expandedLine)
                runs.back() = { expandedLine, file, line };
            else
                runs.push_back ({ expandedLine, file, line });
        }

        result.text.append (bytes);
        expandedLine += lineEnds;
        atLineStart = bytes.empty() || isLineEnd (bytes.back());
    }

    /** Ends the line being written, unless the text already stands at the start of one. */
    void endLine()
    {
        if (stopped || atLineStart)
            return;

        result.text += '\n';
        ++expandedLine;
        atLineStart = true;
    }

    void stop()
    {
        if (! stopped)
            warn ("The instrument's text passes " + juce::String (SfzPreprocessor::maxTextBytes >> 20)
                  + " MB: the rest of it was not read");
        stopped = true;
    }

    juce::String lineText (int file, int line) const
    {
        return "line " + juce::String (line) + " of " + result.fileNames[file];
    }

    void warn (const juce::String& text)
    {
        if (warned.insert (text).second)
            result.warnings << text << "\n";
    }

    const juce::File mainFile;
    const SfzPreprocessor::Reader& reader;
    SfzPreprocessor::Result& result;

    Defines defines;
    std::vector<juce::String> chain; // full paths of the files being expanded, the main file first
    std::set<std::string> usedUndefined;
    std::set<juce::String> warned;
    std::map<juce::String, SfzPreprocessor::IncludedText> readFiles; // by the full path asked for
    int numIncludes = 0;
    int expandedLine = 1;
    bool atLineStart = true;
    bool stopped = false;
};
} // namespace

std::pair<int, int> SfzPreprocessor::Result::originOf (int expandedLine) const
{
    const auto run = std::upper_bound (lineRuns.begin(), lineRuns.end(), expandedLine,
                                       [] (int line, const LineRun& r) { return line < r.expandedLine; });
    if (run == lineRuns.begin())
        return { 0, expandedLine };

    const auto& r = *std::prev (run);
    return { r.file, r.line + (expandedLine - r.expandedLine) };
}

juce::String SfzPreprocessor::Result::describeLine (int expandedLine) const
{
    const auto [file, line] = originOf (expandedLine);
    if (file == 0)
        return "line " + juce::String (line);

    return "line " + juce::String (line) + " of " + fileNames[file];
}

bool SfzPreprocessor::mayChange (const char* bytes, std::size_t numBytes) noexcept
{
    return std::memchr (bytes, '#', numBytes) != nullptr || std::memchr (bytes, '$', numBytes) != nullptr;
}

SfzPreprocessor::Result SfzPreprocessor::expand (const juce::String& text, const juce::File& mainFile,
                                                 const Reader& reader)
{
    Result result;
    const auto source = withShortestEncoding (text);
    const auto* bytes = source.toRawUTF8();
    const auto numBytes = std::strlen (bytes);
    result.text.reserve (std::min (numBytes + numBytes / 4, maxTextBytes));

    Expansion expansion (mainFile, reader, result);
    expansion.expandFile ({ bytes, numBytes }, 0);
    expansion.finish();
    return result;
}

} // namespace velmora::sfz
