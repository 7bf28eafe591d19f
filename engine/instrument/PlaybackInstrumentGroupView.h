#pragma once

#include "engine/instrument/PlaybackInstrument.h"
#include "sfz/structure/InstrumentGroupView.h"

#include <juce_core/juce_core.h>

namespace velmora::engine
{
/** A playable instrument as the runtime settings readers see it: its structure and the group id of each
    of its regions. Pass it where a reader takes an InstrumentGroupView:

        reader.readAllNoteSettings (document, PlaybackInstrumentGroupView (*instrument), mode, true);

    It copies the regions' group ids (shared strings) and refers to the instrument, which must outlive
    it. Loader threads and the message thread; it allocates, so not for the audio thread. */
class PlaybackInstrumentGroupView
{
public:
    explicit PlaybackInstrumentGroupView (const PlaybackInstrument& instrument);

    operator InstrumentGroupView() const noexcept { return { instrument.structure, regionGroupIds }; }

private:
    const PlaybackInstrument& instrument;
    juce::StringArray regionGroupIds;
};
} // namespace velmora::engine
