#pragma once

#include "ui/mainview/MainViewPorts.h"

#include <vector>

namespace velmora::ui::main_view_rows
{
/** The tone group a row edits: a lane row with a parent stands for the parent. */
int editGroupOf (const GroupsPanelRow& row) noexcept;

/** The name of the first row carrying the id, or empty. */
juce::String nameForId (const std::vector<GroupsPanelRow>& rows, int id);

/** The edit groups of all rows, ids below 1 dropped, ascending, each once. */
std::vector<int> allEditGroupIds (const std::vector<GroupsPanelRow>& rows);
} // namespace velmora::ui::main_view_rows
