#pragma once

#include "sfz/settings/GroupRuntimeSettings.h"
#include "ui/models/PanelStateRecords.h"

namespace velmora::ui
{
/** Turns the two panel records of a tone group or drum note into the runtime settings the engine plays
    and the SFZ writer stores: choice ids become enumerations, percentages fractions or cents, matrix
    depths signed depths, panel destinations engine destinations, and every value is limited to what the
    engine accepts. */
class RuntimeSettingsBuilder
{
public:
    static GroupRuntimeSettings makeGroupRuntimeSettings (const GroupSettingsPanelState& settings,
                                                          const EditorPanelState& editor,
                                                          bool ampEnvelopeOverride,
                                                          bool filterEnvelopeOverride);

    /** The panels cannot show every value an SFZ file holds (a transpose of 36, an LFO delay of 30 s),
        and building limits such values. So that an edit of one field does not rewrite the others, every
        field of `built` that equals what `loaded` gives when mapped to panel records and built again
        (the value the user saw and left alone) takes the loaded value back. Volume, pan and tune that
        are not finite become 0. */
    static GroupRuntimeSettings keepUntouchedFields (const GroupRuntimeSettings& built,
                                                     const GroupRuntimeSettings& loaded);
};
} // namespace velmora::ui
