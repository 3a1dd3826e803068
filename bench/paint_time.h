// The time a paint takes, as the paint benchmarks measure it: the mean over a number of paints
// of a subject whose paint() renders its grid once.
#pragma once

#include <chrono>

namespace benchpaint {

template <class Subject> double meanPaintSeconds(Subject& subject, int paints) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    for (int i = 0; i < paints; ++i)
        subject.paint();
    return std::chrono::duration<double>(Clock::now() - start).count() / paints;
}

} // namespace benchpaint
