#pragma once

#include "sfz/settings/GroupRuntimeSettings.h"

#include <juce_core/juce_core.h>

/** One set of runtime settings as an element of the defaults file ("Global", "Group"): scalar settings
    as attributes named after their fields, envelopes, filters, LFOs, keytracks and modulation matrices
    as children. Reading starts from a base record and changes only what the element names; every value
    read is made safe (finite, in its range) before anyone sees it. Stateless; any thread. */
namespace velmora::defaults_store
{
/** Appends a child of the tag holding the settings. Sends are clamped to 0..1; the rest is written as
    it is. */
void writeGroupSettings (juce::XmlElement& parent, const juce::String& tag, const GroupRuntimeSettings& settings);

void writeEnvelope (juce::XmlElement& parent, const juce::String& tag, const FlexEnvelopeSettings& envelope);
void writeMatrix (juce::XmlElement& parent, const juce::String& name, const ModulationMatrix& matrix);

/** The base with what the element holds; a null element gives the base. Older layouts are converted:
    the portamento type kept under "portamentoMode", one filter envelope without an index, a single
    "filter" matrix, and velocity-to-portamento-time routes of the pitch matrix. */
GroupRuntimeSettings readGroupSettings (const juce::XmlElement* element, GroupRuntimeSettings base);

FlexEnvelopeSettings readEnvelope (const juce::XmlElement* element, FlexEnvelopeSettings base);

/** The routes of every "Matrix" child named exactly name; routes not named are empty. */
ModulationMatrix readMatrix (const juce::XmlElement& group, const juce::String& name);
} // namespace velmora::defaults_store
