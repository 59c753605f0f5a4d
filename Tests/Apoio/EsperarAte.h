#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace FeskTestes {

// Polls `condicao` until it holds; fails the test after a minute instead of hanging.
inline void esperarAte(const std::function<bool()>& condicao) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condicao()) {
        ASSERT_LT(std::chrono::steady_clock::now(), limite) << "the condition never held";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Polls `condicao` every 20 ms for up to `ms` milliseconds: whether it came to hold. For waits
// on other processes, whose failure the caller reports in its own words.
inline bool ate(const std::function<bool()>& condicao, int ms = 20000) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condicao()) {
        if (std::chrono::steady_clock::now() > limite) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace FeskTestes
