/*
 * Turns a model file, or JSON already parsed, into a ready-built DSP. The get_dsp overloads form a
 * chain: the path version bounds the size and parses, the JSON version fills a dspData from either
 * the legacy or the standard layout, and the last one checks the numbers and picks the factory by
 * architecture name. Size and nesting are bounded before the parser sees the text, and JSON
 * library exceptions are rethrown as std::runtime_error so that callers can handle them alike. The
 * returned model still needs Reset before it can process.
 */
#include "fx/amplifier/nam/NamModelReader.h"

#include "fx/amplifier/nam/NamArchitectures.h"
#include "fx/amplifier/nam/NamLegacyModel.h"

#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace nam
{
namespace
{
/** Throws when arrays and objects nest deeper than maxJsonDepth; strings are skipped with their escapes. */
void checkNestingDepth (const std::string& text)
{
    // Tracks only the current level: [[1],{}] reaches 2. Brackets are not matched by kind, since
    // malformed text is left for the parser to reject.
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (inString)
        {
            // Skipping the character after a backslash keeps an escaped quote from ending the
            // string, which would make brackets in the rest of the text count wrongly.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > maxJsonDepth)
                throw std::runtime_error ("Model file nests deeper than " + std::to_string (maxJsonDepth) + " levels");
        }
        else if (c == ']' || c == '}')
            --depth;
    }
}

/** Runs a step that may raise the JSON library's exceptions and rethrows them as runtime errors. */
template <typename Step>
auto withJsonErrors (Step&& step)
{
    // Only the library's own exceptions are caught. A runtime error from the step passes through
    // unchanged, so nested uses do not add the prefix twice.
    try
    {
        return step();
    }
    catch (const nlohmann::json::exception& e)
    {
        throw std::runtime_error (std::string ("Malformed model file: ") + e.what());
    }
}

std::vector<float> readWeights (const nlohmann::json& weights)
{
    if (! weights.is_array())
        throw std::runtime_error ("Model weights must be an array of numbers");

    std::vector<float> values;
    values.reserve (weights.size());
    for (const auto& value : weights)
    {
        if (! value.is_number())
            throw std::runtime_error ("Model weights must be an array of numbers");
        // A value such as 1e39 is finite as a double but not as a float; the finite check in
        // get_dsp rejects it afterwards.
        values.push_back (static_cast<float> (value.get<double>()));
    }
    return values;
}

double readSampleRate (const nlohmann::json& model)
{
    // An absent field means unknown, but one that is present must be valid, so even null throws.
    const auto found = model.find ("sample_rate");
    if (found == model.end())
        return -1.0;
    if (! found->is_number() || ! std::isfinite (found->get<double>()) || found->get<double>() <= 0.0 ||
        found->get<double>() > 1.0e6)
        throw std::runtime_error ("Model 'sample_rate' must be a positive number of Hz");
    return found->get<double>();
}

std::uint64_t parseVersionGroup (const std::string& text)
{
    // Nine digits at most keep the conversion from overflowing, and the digit test rejects signs
    // and spaces that stoull would accept.
    if (text.empty() || text.size() > 9 || text.find_first_not_of ("0123456789") != std::string::npos)
        throw std::runtime_error ("Model version '" + text + "' is not of the form MAJOR.MINOR.PATCH");
    return std::stoull (text);
}
} // namespace

void verify_config_version (const std::string& version)
{
    const auto firstDot = version.find ('.');
    const auto secondDot = firstDot == std::string::npos ? std::string::npos : version.find ('.', firstDot + 1);
    if (secondDot == std::string::npos)
        throw std::runtime_error ("Model version '" + version + "' is not of the form MAJOR.MINOR.PATCH");

    try
    {
        const auto major = parseVersionGroup (version.substr (0, firstDot));
        const auto minor = parseVersionGroup (version.substr (firstDot + 1, secondDot - firstDot - 1));
        // The patch group is checked for form only; its value does not matter, so 0.7.99 is
        // accepted.
        parseVersionGroup (version.substr (secondDot + 1));
        if (major != 0 || minor < 5 || minor > 7)
            throw std::runtime_error ("Model version " + version + " is not supported (0.5.0 to 0.7.x are)");
    }
    catch (const std::runtime_error&)
    {
        // This handler has to come before the general one, which would otherwise replace the more
        // specific messages.
        throw;
    }
    catch (const std::exception&)
    {
        throw std::runtime_error ("Model version '" + version + "' is not of the form MAJOR.MINOR.PATCH");
    }
}

nlohmann::json parse_model_text (const std::string& text)
{
    if (text.size() > maxModelFileBytes)
        throw std::runtime_error ("Model file is too large");
    // Must precede the parse, so that the depth limit holds before any JSON tree is built.
    checkNestingDepth (text);
    return withJsonErrors ([&] { return nlohmann::json::parse (text); });
}

std::unique_ptr<DSP> get_dsp (const std::filesystem::path& modelFile, dspData& data)
{
    std::error_code error;
    // The error_code overloads report failure without throwing; a directory or a missing file both
    // end here.
    if (! std::filesystem::is_regular_file (modelFile, error))
        throw std::runtime_error ("Config file doesn't exist!\n");
    const auto size = std::filesystem::file_size (modelFile, error);
    // Tested before reading, so an oversized file is not loaded into memory. parse_model_text
    // tests the text length again, as it can be called without a file.
    if (error || size > maxModelFileBytes)
        throw std::runtime_error ("Model file is too large or unreadable");

    std::ifstream stream (modelFile, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    // A failed open also shows up here, since it leaves the stream's fail bit set. An empty file
    // gets past this and is refused by the parser.
    if (! stream.good() && ! stream.eof())
        throw std::runtime_error ("Model file could not be read");
    return get_dsp (parse_model_text (text.str()), data);
}

std::unique_ptr<DSP> get_dsp (const nlohmann::json& model, dspData& data)
{
    return withJsonErrors (
        [&]
        {
            // Tested first because legacy files are recognised by other fields and are not
            // required to have a version or architecture.
            if (is_legacy_lstm (model))
            {
                data = convert_legacy_lstm_to_nam_dspdata (model);
                return get_dsp (data);
            }

            if (! model.is_object())
                throw std::runtime_error ("Model file is not a JSON object");

            const auto version = model.find ("version");
            if (version == model.end() || ! version->is_string())
                throw std::runtime_error ("Model config must have string field 'version' (e.g. \"0.6.0\")");
            verify_config_version (version->get<std::string>());

            const auto architecture = model.find ("architecture");
            if (architecture == model.end() || ! architecture->is_string())
                throw std::runtime_error ("Corrupted model file is missing string field 'architecture'.");
            const auto config = model.find ("config");
            if (config == model.end())
                throw std::runtime_error ("Corrupted model file is missing field 'config'.");
            const auto weights = model.find ("weights");
            if (weights == model.end())
                throw std::runtime_error ("Corrupted model file is missing weights.");

            // Filled locally and moved at the end, so the caller's data stays untouched if a field
            // is rejected. It is already replaced if the factory then throws.
            dspData read;
            read.version = version->get<std::string>();
            read.architecture = architecture->get<std::string>();
            read.config = *config;
            read.metadata = model.contains ("metadata") ? model["metadata"] : nlohmann::json();
            read.weights = readWeights (*weights);
            read.expected_sample_rate = readSampleRate (model);
            data = std::move (read);
            return get_dsp (data);
        });
}

std::unique_ptr<DSP> get_dsp (dspData& data)
{
    using FactoryFunction = std::unique_ptr<DSP> (*) (const nlohmann::json&, const std::vector<float>&, double);
    struct Entry
    {
        const char* name;
        FactoryFunction factory;
    };
    static constexpr std::array<Entry, 4> factories{ { { "Linear", &linear::Factory },
                                                       { "ConvNet", &convnet::Factory },
                                                       { "LSTM", &lstm::Factory },
                                                       { "WaveNet", &wavenet::Factory } } };

    // One NaN or infinity would spread through recurrent state and histories, so both layouts are
    // checked here, where they meet.
    for (const float w : data.weights)
        if (! std::isfinite (w))
            throw std::runtime_error ("Model weights must be finite numbers");

    // The LSTM prewarms for half a second at this rate, so an absurd one would stall the loader.
    const double rate = data.expected_sample_rate;
    // Exactly -1 stands for unknown. This is the only range check for legacy files, where a rate
    // of 0, for instance, gets this far.
    if (rate != -1.0 && ! (std::isfinite (rate) && rate > 0.0 && rate <= 1.0e6))
        throw std::runtime_error ("Model 'sample_rate' must be a positive number of Hz");

    // The name must match exactly, including case. Factories read the config themselves, so their
    // JSON errors are converted here too.
    for (const auto& entry : factories)
        if (data.architecture == entry.name)
            return withJsonErrors ([&]
                                   { return entry.factory (data.config, data.weights, data.expected_sample_rate); });

    throw std::runtime_error ("Factory not found for name: " + data.architecture);
}
} // namespace nam
