#pragma once

#include "sfz/preprocessor/SfzPreprocessor.h"

namespace velmora::sfz
{
/** The reader every load of SFZ text uses for its "#include" lines: it reads plain files and entries of
    ".sfzlib" archives through the library file access, finds a plain file that is not there as spelled
    with letter case ignored (as sample paths are), and reads only regular files (a device or a pipe
    named as an include would never end). Each reader keeps the folder listings it makes: make one per
    load. Not thread-safe; never on the audio thread (it reads files). */
SfzPreprocessor::Reader makeLibraryIncludeReader();
} // namespace velmora::sfz
