#include "engine/voice/SvfBlockSystem.h"

#include <array>

namespace velmora::engine
{
// The powers of the system and the impulse response are worked in double and rounded once, so every
// form's columns are within a rounding of the exact ones.
void SvfBlockSystem::build (const SvfCoefficients& c) noexcept
{
    using Matrix = std::array<std::array<double, 2>, 2>;
    using Vector = std::array<double, 2>;
    const auto times = [] (const Matrix& x, const Matrix& y)
    {
        Matrix r{};
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                r[(size_t) i][(size_t) j] = x[(size_t) i][0] * y[0][(size_t) j] + x[(size_t) i][1] * y[1][(size_t) j];
        return r;
    };
    const auto apply = [] (const Matrix& x, const Vector& v) {
        return Vector{ x[0][0] * v[0] + x[0][1] * v[1], x[1][0] * v[0] + x[1][1] * v[1] };
    };
    const auto row = [] (const Vector& v, const Matrix& x) {
        return Vector{ v[0] * x[0][0] + v[1] * x[1][0], v[0] * x[0][1] + v[1] * x[1][1] };
    };

    const double s1 = c.a1, s2 = c.a2, s3 = c.a3, k = c.k;
    const Matrix A{ { { 2.0 * s1 - 1.0, -2.0 * s2 }, { 2.0 * s2, 1.0 - 2.0 * s3 } } };
    const Vector B{ 2.0 * s2, 2.0 * s3 };
    Vector C;
    double D;

    if (c.type == 3 || c.type == 4)
    {
        C = { -(k * s1 + s2), k * s2 - 1.0 + s3 };
        D = 1.0 - k * s2 - s3;
    }
    else if (c.type == 5 || c.type == 6)
    {
        C = { s1, -s2 };
        D = s2;
    }
    else
    {
        C = { s2, 1.0 - s3 };
        D = s3;
    }

    const Matrix identity{ { { 1.0, 0.0 }, { 0.0, 1.0 } } };
    Matrix powers[wideGroup + 1]{ identity };
    for (int p = 1; p <= wideGroup; ++p)
        powers[p] = times (powers[p - 1], A);

    double response[wideGroup]{ D }; // response[m]: m samples after the impulse
    for (int m = 1; m < wideGroup; ++m)
    {
        const auto v = apply (powers[m - 1], B);
        response[m] = C[0] * v[0] + C[1] * v[1];
    }

    for (int lane = 0; lane < 4; ++lane)
    {
        const auto r = row (C, powers[lane]);
        fromState1[lane] = (float) r[0];
        fromState2[lane] = (float) r[1];
        for (int j = 0; j < 4; ++j)
            fromInput[j][lane] = lane >= j ? (float) response[lane - j] : 0.0f;
    }

    nextFromState1 = Lanes{ (float) powers[4][0][0], (float) powers[4][1][0], 0.0f, 0.0f };
    nextFromState2 = Lanes{ (float) powers[4][0][1], (float) powers[4][1][1], 0.0f, 0.0f };
    for (int j = 0; j < 4; ++j)
    {
        const auto v = apply (powers[3 - j], B);
        nextFromInput[j] = Lanes{ (float) v[0], (float) v[1], 0.0f, 0.0f };
    }

    for (int lane = 0; lane < 4; ++lane)
    {
        const auto r = row (C, powers[4 + lane]);
        lateFromState1[lane] = (float) r[0];
        lateFromState2[lane] = (float) r[1];
        for (int j = 0; j < 8; ++j)
            lateFromInput[j][lane] = 4 + lane >= j ? (float) response[4 + lane - j] : 0.0f;
    }

    eightFromState1 = Lanes{ (float) powers[8][0][0], (float) powers[8][1][0], 0.0f, 0.0f };
    eightFromState2 = Lanes{ (float) powers[8][0][1], (float) powers[8][1][1], 0.0f, 0.0f };
    for (int m = 0; m < 4; ++m)
    {
        const auto even = apply (powers[7 - 2 * m], B), odd = apply (powers[6 - 2 * m], B);
        eightFromInputPairs[m] = Lanes{ (float) even[0], (float) even[1], (float) odd[0], (float) odd[1] };
    }

    for (int m = 0; m < 16; ++m)
    {
        wideResponse[m] = 0.0f;
        wideResponse[16 + m] = m < wideGroup ? (float) response[m] : 0.0f;
    }
    for (int j = 0; j < wideGroup; ++j)
    {
        const auto v = apply (powers[wideGroup - 1 - j], B);
        wideFromInput[j][0] = (float) v[0];
        wideFromInput[j][1] = (float) v[1];
    }
    for (int lane = 0; lane < wideGroup; ++lane)
    {
        const auto r = row (C, powers[lane]);
        wideFromState1[lane] = (float) r[0];
        wideFromState2[lane] = (float) r[1];
    }
    for (int r = 0; r < wideGroup; ++r)
        for (int column = 0; column < 2; ++column)
            for (int component = 0; component < 2; ++component)
                widePowers[r][column][component] = (float) powers[r][(size_t) component][(size_t) column];
    wideFromState1[wideGroup] = (float) powers[wideGroup][0][0];
    wideFromState1[wideGroup + 1] = (float) powers[wideGroup][1][0];
    wideFromState2[wideGroup] = (float) powers[wideGroup][0][1];
    wideFromState2[wideGroup + 1] = (float) powers[wideGroup][1][1];

    a11 = (float) A[0][0];
    a12 = (float) A[0][1];
    a21 = (float) A[1][0];
    a22 = (float) A[1][1];
    b1 = (float) B[0];
    b2 = (float) B[1];
    c1 = (float) C[0];
    c2 = (float) C[1];
    d = (float) D;
    coefficients = c;
    built = true;
}
} // namespace velmora::engine
