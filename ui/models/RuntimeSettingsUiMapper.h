#pragma once

#include "sfz/settings/GroupRuntimeSettings.h"
#include "ui/models/PanelStateRecords.h"

namespace velmora::ui
{
/** The inverse of RuntimeSettingsBuilder: turns runtime settings read from a document, a defaults file
    or an import into the two panel records and the envelope override flags. Round robin and the
    editor's view fields are not settings; they come from the templates. */
class RuntimeSettingsUiMapper
{
public:
    struct UiState
    {
        GroupSettingsPanelState settings;
        EditorPanelState editor;
        bool ampEnvelopeOverride = false;
        bool filterEnvelopeOverride = false;

        bool operator== (const UiState&) const = default;
    };

    using DestinationIdFunction = int (*) (ModulationDestination);

    /** `drumNote` tells a drum note's settings from a tone group's; `note` is that drum note (tone
        groups pass -1). */
    static UiState makeUiState (const GroupRuntimeSettings& runtime,
                                const GroupSettingsPanelState& settingsTemplate,
                                const EditorPanelState& editorTemplate,
                                bool drumNote,
                                int note);

    /** The panel matrix of a runtime matrix: a route whose source is none or whose destination the
        function gives 1000 stays the default route. */
    static ModulationMatrixEditorState makeMatrixEditorState (const ModulationMatrix& matrix,
                                                              DestinationIdFunction destinationId);

    /** The amplitude section's panel id of an engine destination; 1000 when it offers none. */
    static int ampDestinationId (ModulationDestination destination);
};
} // namespace velmora::ui
