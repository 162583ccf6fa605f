#pragma once
// Measuring helpers the benchmarks share: processor time of this thread, the
// median of a round's figures, and letting queued paint and timer events run.
#include <QCoreApplication>

#include <algorithm>
#include <ctime>
#include <vector>

namespace bench {

inline double threadMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace bench
