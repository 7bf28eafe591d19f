#pragma once

#include "fx/amplifier/nam/NamDsp.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

/* The builders of the four standard architectures. Each reads and checks its config, checks that the
   weight count is exactly what the config needs, and only then allocates the network. Every failure throws
   std::runtime_error with a message naming what is wrong; nothing partial is returned. Loader thread. */

namespace nam::linear
{
std::unique_ptr<DSP> Factory (const nlohmann::json& config, const std::vector<float>& weights,
                              double expectedSampleRate);
}

namespace nam::convnet
{
std::unique_ptr<DSP> Factory (const nlohmann::json& config, const std::vector<float>& weights,
                              double expectedSampleRate);
}

namespace nam::lstm
{
std::unique_ptr<DSP> Factory (const nlohmann::json& config, const std::vector<float>& weights,
                              double expectedSampleRate);
}

namespace nam::wavenet
{
std::unique_ptr<DSP> Factory (const nlohmann::json& config, const std::vector<float>& weights,
                              double expectedSampleRate);
}
