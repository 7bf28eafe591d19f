#pragma once

#include "fx/amplifier/nam/NamDsp.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>

/* Reading `.nam` model files. A model file is untrusted input: it is bounded in size and nesting before
   it is parsed, its fields are checked, and each architecture checks its config and exact weight count
   before allocating. Every failure throws std::runtime_error with a message saying what is wrong (the
   JSON library's own errors are rethrown as such); nothing partial is returned. Loader threads only. */

namespace nam
{
/** Files larger than this are refused before reading; the largest real models are a few megabytes. */
inline constexpr std::uintmax_t maxModelFileBytes = 64u << 20;

/** Deeper nesting of arrays and objects than this is refused before parsing. */
inline constexpr int maxJsonDepth = 32;

/** Reads, parses and builds the model file; fills data. Never returns null. Throws "Config file doesn't
    exist!\n" for a missing file. */
std::unique_ptr<DSP> get_dsp (const std::filesystem::path& modelFile, dspData& data);

/** Checks the standard fields of a parsed model (or converts a legacy LSTM file), fills data and builds. */
std::unique_ptr<DSP> get_dsp (const nlohmann::json& model, dspData& data);

/** Builds the network of data's architecture. Throws "Factory not found for name: <name>" for an
    architecture we do not run. */
std::unique_ptr<DSP> get_dsp (dspData& data);

/** Parses model text after checking its size and nesting depth. */
nlohmann::json parse_model_text (const std::string& text);

/** The file-format version rule: exactly MAJOR.MINOR.PATCH in decimal digits, from 0.5.0 to 0.7.x;
    throws with the reason otherwise. */
void verify_config_version (const std::string& version);
} // namespace nam
