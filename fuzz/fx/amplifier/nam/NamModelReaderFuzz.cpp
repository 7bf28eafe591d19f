#include "fx/amplifier/nam/NamModelReader.h"

#include "fuzz/FuzzText.h"

#include <cstdint>
#include <stdexcept>
#include <string>

// Feeds the bytes to the model reader as the amplifier reads a model file, then runs what it built: a
// refused file must say why, and a built model must reset, prewarm and process a block without fault.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > velmora::fuzz::maxTextBytes)
        return 0;

    const std::string text (reinterpret_cast<const char*> (data), size);
    std::unique_ptr<nam::DSP> dsp;
    try
    {
        nam::dspData modelData;
        dsp = nam::get_dsp (nam::parse_model_text (text), modelData);
        velmora::fuzz::check (dsp != nullptr);
    }
    catch (const std::runtime_error& e)
    {
        velmora::fuzz::check (e.what() != nullptr && e.what()[0] != '\0');
        return 0;
    }
    catch (...)
    {
        velmora::fuzz::check (false);
    }

    dsp->Reset (48000.0, 64);
    if (dsp->prewarmSamples() <= 1 << 16)
        dsp->prewarm();

    float input[100], output[100];
    for (int i = 0; i < 100; ++i)
        input[i] = static_cast<float> (i % 7) * 0.1f - 0.3f;
    float* in = input;
    float* out = output;
    dsp->process (&in, &out, 100);
    return 0;
}
