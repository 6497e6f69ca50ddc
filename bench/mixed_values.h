// A million doubles of mixed magnitudes, as instruments send them: mantissas with full
// precision over 24 decades, a share of short decimals and of integers, and negatives.
#pragma once

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace qf::bench {

inline constexpr std::size_t mixedValueCount = 1'000'000;

inline const std::vector<double>& mixedValues() {
    static const std::vector<double> values = [] {
        std::mt19937_64 rng(20261222);
        std::uniform_real_distribution<double> mantissa(1.0, 10.0);
        std::uniform_int_distribution<int> decade(-12, 12);
        std::uniform_int_distribution<int> kind(0, 9);
        std::vector<double> v(mixedValueCount);
        for (double& x : v) {
            const int k = kind(rng);
            x = mantissa(rng) * std::pow(10.0, decade(rng));
            if (k == 0) x = std::round(x * 1000.0) / 1000.0;  // few digits
            if (k == 1) x = std::round(x);                    // integral
            if (k >= 7) x = -x;
        }
        return v;
    }();
    return values;
}

}  // namespace qf::bench
