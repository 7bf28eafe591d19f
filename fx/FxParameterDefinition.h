#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::fx
{
/** Unit and control kind of an effect parameter. A percent row whose maximum is 1 holds a fraction
    (shown × 100); one whose maximum is larger (95, 100) holds percent as it is shown. A choice value is
    a choice index stored as a float. */
enum class FxParameterKind : std::uint32_t
{
    plain = 0,
    percent = 1,
    hz = 2,
    ms = 3,
    seconds = 4,
    db = 5,
    toggle = 6,
    choice = 7
};

/** One row of an effect's parameter table: row i describes parameter value i of a slot. Constant data,
    shared by the effects, the opcode mapping, the defaults store and the FX editor; read from any
    thread. */
struct FxParameterDefinition
{
    /** Lower-case identifier; the opcode mapping and the defaults file store the value under it. */
    const char* id;
    const char* label;
    float minimum;
    float maximum;

    /** The value of a new slot and of a spare effect prepared ahead. */
    float defaultValue;
    FxParameterKind kind;

    /** The value the editor's control puts at mid travel; 0 means a linear control. */
    float skewCentre;

    /** Digits after the point when the value is shown. */
    int decimals;

    /** The names of a choice row's choices, else null. */
    const char* const* choices;
    std::size_t choiceCount;
};
} // namespace velmora::fx
