#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QVariantAnimation>

namespace FeskNotch {

// The spring of every growth, shrink and screen change of the panel: critically damped (no
// bounce), response 0.38 s, played over 0.6 s and ending exactly at 1.
QEasingCurve molaDoNotch();
inline constexpr int duracaoDaMola = 600;

// One animated number. Without animations (tests, the renderer) every move ends at once.
class Animacao : public QObject {
    Q_OBJECT

public:
    Animacao(double inicial, int milissegundos, QEasingCurve curva, QObject* parent = nullptr);

    double valor() const { return valor_; }
    // Moves from the current value to `alvo`.
    void ir(double alvo);
    // Jumps to `valor`, stopping any move.
    void definir(double valor);
    double alvo() const { return alvo_; }

    // The process-wide switch.
    static bool ligadas();
    static void ligadas(bool sim);

signals:
    void mudou();

private:
    QVariantAnimation animacao_;
    double valor_;
    double alvo_;
};

}  // namespace FeskNotch
