#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <memory>

namespace velmora
{
/** A fixed number of cents values that copies share until one of them is written, so the thousands of
    regions that carry their instrument's tuning hold one table between them. All zeros until written,
    without any storage. Reading (the const subscript, iteration) never allocates and is fine on the
    audio thread; the first write to a table that is shared or all zeros allocates its own copy, so it
    is for the threads that build settings. A reference from the writing subscript is valid until the
    table is next copied or assigned. */
template <std::size_t numValues>
class SharedCentsTable
{
public:
    static constexpr std::size_t size() noexcept { return numValues; }

    double operator[] (std::size_t index) const noexcept { return data()[index]; }
    double& operator[] (std::size_t index) { return ownValues()[index]; }

    const double* data() const noexcept { return values != nullptr ? values->data() : zeros().data(); }
    const double* begin() const noexcept { return data(); }
    const double* end() const noexcept { return data() + numValues; }

    /** Sets every value from a plain array. */
    SharedCentsTable& operator= (const std::array<double, numValues>& newValues)
    {
        ownValues() = newValues;
        return *this;
    }

    /** Sets every value; filling with zeros lets go of the storage. */
    void fill (double value)
    {
        if (value == 0.0 && ! std::signbit (value))
            values.reset();
        else
            ownValues().fill (value);
    }

    /** Equal when every value compares equal (so a table holding NaN equals no table). */
    bool operator== (const SharedCentsTable& other) const noexcept
    {
        for (std::size_t i = 0; i < numValues; ++i)
            if (! (data()[i] == other.data()[i]))
                return false;

        return true;
    }

private:
    using Values = std::array<double, numValues>;

    static const Values& zeros() noexcept
    {
        static const Values allZero{};
        return allZero;
    }

    Values& ownValues()
    {
        if (values == nullptr || values.use_count() > 1)
            values = std::make_shared<Values> (values != nullptr ? *values : Values{});

        return *values;
    }

    std::shared_ptr<Values> values; // null while every value is 0
};
} // namespace velmora
