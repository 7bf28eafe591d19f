#pragma once

#include "engine/instrument/PlaybackInstrument.h"
#include "sfz/document/SfzDocument.h"

#include <vector>

/** The last passes of the canonical save (SfzCanonicalSavePasses): the triggers and one-shot words as
    they play, and the mark of the release envelope's version. Message thread; they edit the output
    document in place. */
namespace velmora::engine::canonical_finishing
{
/** Regions keep their own trigger where it is the one that plays, and one-shot loop modes and triggers
    become the trigger "one_shot"; instrument, when given, tells which regions' own loop modes stay. */
void finishTriggers (const PlaybackInstrument* instrument, const std::vector<int>& regionIndexList,
                     sfz::SfzDocument& output);

/** Marks each output group whose regions all came from source groups marked with the second release
    envelope version with that mark too, so a save keeps how those regions release. */
void markReleaseEnvelopeVersion (const sfz::SfzDocument& source, const PlaybackInstrument& instrument,
                                 const std::vector<int>& regionIndexList, sfz::SfzDocument& output);
} // namespace velmora::engine::canonical_finishing
