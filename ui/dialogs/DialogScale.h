#pragma once

#include "ui/kit/UiMath.h"

#include <algorithm>

namespace velmora::ui
{
/** The scale of the in-window dialogs: the width they cover divided by 1500, limited to 0.75 ... 1.5. */
inline float dialogScaleFor (int width) noexcept
{
    return std::clamp ((float) width / 1500.0f, 0.75f, 1.5f);
}
} // namespace velmora::ui
