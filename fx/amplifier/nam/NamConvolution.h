#pragma once

#include <Eigen/Core>

#include <cstddef>
#include <vector>

namespace nam
{
/** The input history of one causal convolution: a channels x capacity column-major matrix whose columns
    are time steps. Each block is written after the newest column; when the next block would not fit, the
    newest lookback columns are copied back to the front, so the copy costs about one column per sample.
    Sized by prepare (allocates); the rest is audio-thread safe. */
class CausalHistory
{
public:
    using Columns = Eigen::Block<Eigen::MatrixXf, Eigen::Dynamic, Eigen::Dynamic, true>;

    void prepare (int channels, int lookback, int maxFrames);

    /** Zero history, write position back at the start. */
    void clear() noexcept;

    /** The columns the next block of numFrames is written to; makes room first. */
    Columns nextBlock (int numFrames) noexcept;

    /** The numFrames columns that lie `delay` steps behind the block nextBlock returned. */
    Columns delayed (int delay, int numFrames) noexcept;

    /** Moves the write position past the block just written. */
    void advance (int numFrames) noexcept { position += numFrames; }

private:
    Eigen::MatrixXf data;
    int lookback = 0;
    int position = 0;
};

/** A causal dilated convolution Conv(in -> out, kernel K, dilation d), bias optional, stored per tap.
    Weights come in the file's order: w[o][i][k] with k fastest, then the out biases. */
struct DilatedConv
{
    /** Reads the weights and bias (null: none). Allocates. */
    void load (const float* weights, const float* biasOrNull, int inChannels, int outChannels, int kernelSize,
               int dilation);

    /** out = bias + sum over k of taps[k] * input(t - (K - 1 - k) * d), over the history's current block. */
    void apply (CausalHistory& input, Eigen::Ref<Eigen::MatrixXf> out, int numFrames) const noexcept;

    int lookback() const noexcept { return (kernelSize - 1) * dilation; }

    std::vector<Eigen::MatrixXf> taps;
    Eigen::VectorXf bias;
    bool hasBias = false;
    int kernelSize = 1;
    int dilation = 1;
};

/** Reads a row-major rows x cols matrix. */
Eigen::MatrixXf readRowMajor (const float* weights, int rows, int cols);
} // namespace nam
