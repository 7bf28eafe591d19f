#pragma once

#include "plugin/processor/InstrumentFileOpener.h"

#include <juce_core/juce_core.h>

namespace velmora::plugin
{
/** An editor that opens instrument files itself. The standalone program hands the files named on its
    command line to the processor's editor through this once the window exists, so that they take the
    same road as the editor's File menu and a drop on the window. Message thread. */
class InstrumentFileOpenTarget
{
public:
    virtual ~InstrumentFileOpenTarget() = default;
    /** Opens the first of the files that opens; report hears how it ended. */
    virtual void openInstrumentFiles (const juce::Array<juce::File>& files,
                                      std::function<void (const InstrumentFileOpener::Result&)> report) = 0;
};
} // namespace velmora::plugin
