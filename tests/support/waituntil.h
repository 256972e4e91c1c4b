#pragma once
// A bounded wait on a condition that no event announces: the condition is polled every
// millisecond until it holds or the limit passes.

#include <chrono>
#include <functional>
#include <thread>

namespace quellmar::test {

inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace quellmar::test
