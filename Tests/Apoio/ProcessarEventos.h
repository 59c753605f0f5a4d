#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace FeskTestes {

// Runs the Qt event loop until `condicao` holds; fails the test after a minute instead of hanging.
inline void processarAte(const std::function<bool()>& condicao, int limiteMs = 60000) {
    QElapsedTimer relogio;
    relogio.start();
    while (!condicao()) {
        ASSERT_LT(relogio.elapsed(), limiteMs) << "the condition never held";
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// Runs the Qt event loop for `ms` milliseconds: room for something that must not happen.
inline void rodarEventosPor(int ms) {
    QElapsedTimer relogio;
    relogio.start();
    while (relogio.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace FeskTestes
