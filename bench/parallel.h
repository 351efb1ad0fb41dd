#pragma once
// Runs job(i) for i in [0, n) on `threads` threads: the benchmarks' renders side by side.
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

template <class F>
void parallel(size_t n, int threads, F job)
{
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (size_t i; (i = next++) < n;)
                job(i);
        });
    for (auto& t : pool)
        t.join();
}
