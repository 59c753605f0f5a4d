#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDrag>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <vector>

namespace FeskTestes {

// One step of a script: once `quando` holds (at once when empty), `faz` runs.
struct Passo {
    std::function<bool()> quando;
    std::function<void()> faz;
};

// Runs the steps in turn from a timer of the event loop, so they go on inside a nested loop
// too (a drag's, whose end the script itself brings). Past `limiteMs` it gives up: `socorro`
// must end whatever loop blocks (release the pointer), and the test fails. A drag that missed
// its release would wait for another forever, so giving up also cancels it, on every turn.
inline void seguirRoteiro(std::vector<Passo> passos, const std::function<void()>& socorro,
                          int limiteMs = 30000) {
    std::size_t proximo = 0;
    bool desistiu = false;
    QElapsedTimer relogio;
    relogio.start();
    QTimer vez;
    vez.setInterval(5);
    QObject::connect(&vez, &QTimer::timeout, [&] {
        if (desistiu) {
            QDrag::cancel();
            return;
        }
        if (relogio.elapsed() > limiteMs) {
            desistiu = true;
            socorro();
            return;
        }
        while (proximo < passos.size() && (!passos[proximo].quando || passos[proximo].quando())) {
            const auto faz = passos[proximo++].faz;
            if (faz) faz();
        }
    });
    vez.start();
    while (proximo < passos.size() && !desistiu)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(desistiu) << "step " << proximo << " of the script never came";
}

}  // namespace FeskTestes
