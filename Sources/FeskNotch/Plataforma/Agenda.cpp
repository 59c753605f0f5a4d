#include "FeskNotch/Plataforma/Agenda.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <cmath>

namespace FeskNotch {

namespace {

// Owns its timer; a timer cannot be deleted inside its own signal, so it goes through deleteLater.
class MarcaDoQt final : public Agenda::Marca {
public:
    MarcaDoQt(double segundos, bool repete, std::function<void()> acao) : timer_(new QTimer) {
        timer_->setTimerType(Qt::PreciseTimer);
        timer_->setSingleShot(!repete);
        QObject::connect(timer_, &QTimer::timeout, timer_, std::move(acao));
        timer_->start(static_cast<int>(std::lround(std::max(0.0, segundos) * 1000)));
    }
    ~MarcaDoQt() override {
        if (timer_) {
            timer_->stop();
            timer_->disconnect();
            timer_->deleteLater();
        }
    }

private:
    QPointer<QTimer> timer_;
};

}  // namespace

double AgendaDoQt::agora() const {
    static const QElapsedTimer relogio = [] {
        QElapsedTimer r;
        r.start();
        return r;
    }();
    return static_cast<double>(relogio.nsecsElapsed()) / 1e9;
}

std::unique_ptr<Agenda::Marca> AgendaDoQt::depois(double segundos, std::function<void()> acao) {
    return std::make_unique<MarcaDoQt>(segundos, false, std::move(acao));
}

std::unique_ptr<Agenda::Marca> AgendaDoQt::repetir(double intervalo, std::function<void()> acao) {
    return std::make_unique<MarcaDoQt>(intervalo, true, std::move(acao));
}

}  // namespace FeskNotch
