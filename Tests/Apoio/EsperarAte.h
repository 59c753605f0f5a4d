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

}  // namespace FeskTestes
