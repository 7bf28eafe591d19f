#include "fx/amplifier/nam/NamConvolution.h"

namespace nam
{
void CausalHistory::prepare (int channels, int lookbackToUse, int maxFrames)
{
    lookback = lookbackToUse;
    // Room for two lookbacks keeps the copy-back to at most one per lookback of samples.
    data.setZero (channels, 2 * lookback + maxFrames);
    position = lookback;
}

void CausalHistory::clear() noexcept
{
    data.setZero();
    position = lookback;
}

CausalHistory::Columns CausalHistory::nextBlock (int numFrames) noexcept
{
    if (position + numFrames > data.cols())
    {
        // The columns overlap when the lookback exceeds the distance moved; copy front to back, column by
        // column, which never reads a column already overwritten.
        const int source = position - lookback;
        for (int c = 0; c < lookback; ++c)
            data.col (c) = data.col (source + c);
        position = lookback;
    }
    return data.middleCols (position, numFrames);
}

CausalHistory::Columns CausalHistory::delayed (int delay, int numFrames) noexcept
{
    return data.middleCols (position - delay, numFrames);
}

void DilatedConv::load (const float* weights, const float* biasOrNull, int inChannels, int outChannels,
                        int kernelSizeToUse, int dilationToUse)
{
    kernelSize = kernelSizeToUse;
    dilation = dilationToUse;
    taps.assign (static_cast<std::size_t> (kernelSize), Eigen::MatrixXf::Zero (outChannels, inChannels));
    for (int o = 0; o < outChannels; ++o)
        for (int i = 0; i < inChannels; ++i)
            for (int k = 0; k < kernelSize; ++k)
                taps[static_cast<std::size_t> (k)](o, i) = weights[(o * inChannels + i) * kernelSize + k];

    hasBias = biasOrNull != nullptr;
    bias = hasBias ? Eigen::VectorXf (Eigen::Map<const Eigen::VectorXf> (biasOrNull, outChannels))
                   : Eigen::VectorXf::Zero (outChannels);
}

void DilatedConv::apply (CausalHistory& input, Eigen::Ref<Eigen::MatrixXf> out, int numFrames) const noexcept
{
    auto result = out.leftCols (numFrames);
    // Tap K-1 is the current sample, tap 0 the oldest.
    result.noalias() = taps.back() * input.delayed (0, numFrames);
    for (int k = 0; k + 1 < kernelSize; ++k)
        result.noalias() +=
            taps[static_cast<std::size_t> (k)] * input.delayed ((kernelSize - 1 - k) * dilation, numFrames);
    if (hasBias)
        result.colwise() += bias;
}

Eigen::MatrixXf readRowMajor (const float* weights, int rows, int cols)
{
    Eigen::MatrixXf m (rows, cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            m (r, c) = weights[r * cols + c];
    return m;
}
} // namespace nam
