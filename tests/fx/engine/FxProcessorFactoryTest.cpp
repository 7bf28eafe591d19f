#include "fx/engine/FxProcessorFactory.h"

#include "fx/FxParameterTables.h"
#include "fx/amplifier/AmplifierFxProcessor.h"
#include "fx/chorus/ChorusFxProcessor.h"
#include "fx/compressor/CompressorFxProcessor.h"
#include "fx/delay/DelayFxProcessor.h"
#include "fx/eq/EqFxProcessor.h"
#include "fx/phaser/PhaserFxProcessor.h"
#include "fx/reverb/ReverbFxProcessor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace velmora::fx
{
namespace
{
template <typename Processor>
bool isA (const FxProcessor* processor)
{
    return dynamic_cast<const Processor*> (processor) != nullptr;
}

TEST (FxProcessorFactory, BuildsTheProcessorOfEveryEffectType)
{
    const struct
    {
        EffectType type;
        bool (*check) (const FxProcessor*);
    } cases[]{ { EffectType::reverb, &isA<ReverbFxProcessor> },
               { EffectType::delay, &isA<DelayFxProcessor> },
               { EffectType::eq, &isA<EqFxProcessor> },
               { EffectType::phaser, &isA<PhaserFxProcessor> },
               { EffectType::chorus, &isA<ChorusFxProcessor> },
               { EffectType::compressor, &isA<CompressorFxProcessor> },
               { EffectType::amplifier, &isA<AmplifierFxProcessor> } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (static_cast<int> (c.type));
        const auto processor = createFxProcessor (c.type);
        EXPECT_TRUE (c.check (processor.get()));
    }
}

TEST (FxProcessorFactory, ThereIsNoProcessorForNoEffectOrAnUnknownType)
{
    for (const auto type : { EffectType::none, static_cast<EffectType> (9) })
    {
        try
        {
            createFxProcessor (type);
            ADD_FAILURE() << "no exception for type " << static_cast<int> (type);
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_THAT (e.what(), ::testing::HasSubstr ("Unknown SFZ effect"));
        }
    }
}

TEST (FxProcessorFactory, TheReverbIsPreparedAsTheWorkerPreparesItAndRings)
{
    // As the worker prepares every processor: 512 frames, 2 channels, the table's defaults.
    auto reverb = createFxProcessor (EffectType::reverb);
    FxParameterValues params{};
    const auto rows = getParameterDefinitions (EffectType::reverb);
    for (std::size_t i = 0; i < rows.size(); ++i)
        params[i] = rows[i].defaultValue;
    reverb->prepare (48000.0, 512, 2);
    reverb->prepareParameters (params);

    juce::AudioBuffer<float> buffer (2, 512);
    float tail = 0.0f;
    for (int block = 0; block < 20; ++block)
    {
        buffer.clear();
        if (block == 0)
            buffer.setSample (0, 0, 1.0f);
        reverb->process (buffer, params);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
        if (block > 2)
            tail = std::max (tail, buffer.getMagnitude (0, 512));
    }
    EXPECT_GT (tail, 1.0e-5f);
}
} // namespace
} // namespace velmora::fx
