#pragma once

#include "fx/amplifier/nam/NamDsp.h"

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <string>
#include <vector>

namespace nam
{
/** True for a file of the older amp-modelling layout: an object with "model_data" and a "state_dict"
    object of named tensors. */
bool is_legacy_lstm (const nlohmann::json& model);

/** Converts a legacy LSTM file into the description of a standard LSTM model (version "0.6.0"). Throws
    std::runtime_error ("Legacy ...") for a tensor of the wrong shape or a missing one. Every size comes
    from the tensors present, so the memory it uses is bounded by the file. */
dspData convert_legacy_lstm_to_nam_dspdata (const nlohmann::json& model);

/** The value of the first key the object has, or null. */
const nlohmann::json* find_first_present (const nlohmann::json& object, std::initializer_list<const char*> keys);

/** A 2-D tensor (an array of equal-length number arrays) flattened row by row; an array of numbers counts
    as a column. */
std::vector<float> flatten_tensor_2d (const nlohmann::json& tensor, std::size_t& rows, std::size_t& cols);

std::vector<float> flatten_tensor_1d (const nlohmann::json& tensor);

/** prefix + "." + base + index, e.g. "rec.weight_ih_l0". */
std::string to_layer_key (const std::string& prefix, const char* base, int index);
} // namespace nam
