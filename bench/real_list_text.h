// The response text of a long trace: 1,000,000 reals of both signs over twelve
// decades, "d.ddddddddddddddE+dd" (15 significant digits, with the "E" of most
// instruments), separated by ",", ending in a line feed.
#pragma once

#include <charconv>
#include <cmath>
#include <random>
#include <string>

namespace qf::bench {

inline constexpr int realListCount = 1'000'000;

inline const std::string& realListText() {
    static const std::string text = [] {
        std::mt19937_64 random(20240611);
        std::uniform_real_distribution<double> mantissa(1.0, 10.0);
        std::uniform_int_distribution<int> decade(-6, 6);
        std::string s;
        s.reserve(realListCount * 22);
        char buf[40];
        for (int i = 0; i < realListCount; ++i) {
            double v = mantissa(random) * std::pow(10.0, decade(random));
            if (random() & 1) v = -v;
            auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
            for (char* p = buf; p != r.ptr; ++p)
                if (*p == 'e') *p = 'E';
            if (i) s.push_back(',');
            s.append(buf, r.ptr);
        }
        s.push_back('\n');
        return s;
    }();
    return text;
}

}  // namespace qf::bench
