#pragma once

#include "ui/modulation/EnvelopePanel.h"
#include "ui/modulation/ModulationMatrixPanel.h"
#include "ui/widgets/SFZKnob.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::ui
{
/** Lays out the rest of one sound-editor row after its first two knobs (which the caller places at
    knobX, row1Top / row2Top plus rowOffset, knobSize square): the envelope panel, a narrow column with
    the third knob at the top and the side control (with its caption above it, or the top control
    above it) at the bottom, then the matrix panel at a 16:9 width ending at or before the area's right
    edge less a margin. Only area's left edge and width are used; lengths are design units times scale.
    The envelope takes the width left over, at most 7/5 of the matrix; when none is left the envelope
    and the matrix get empty bounds, and the column empties as a whole once it passes the area's right
    edge. Does nothing without an envelope panel; any other component may be null. Sets bounds only. */
void layoutEnvelopeAndModKnobs (juce::Rectangle<int> area, EnvelopePanel* envelopePanel, SFZKnob* thirdKnob,
                                juce::Component* sideControl, juce::Component* sideLabel, juce::Component* topControl,
                                ModulationMatrixPanel* matrixPanel, int knobX, int row1Top, int row2Top, int knobSize,
                                int rowOffset, float scale);
} // namespace velmora::ui
