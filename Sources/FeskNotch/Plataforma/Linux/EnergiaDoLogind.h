#pragma once

#include <QDBusConnection>
#include <memory>

#include "FeskNotch/Plataforma/Energia.h"

namespace FeskNotch {

// The system's sleep through logind (org.freedesktop.login1 on the system bus). Keeping awake is
// a "block" inhibitor lock of idle only, so the user can still suspend. Falling asleep and waking
// are logind's PrepareForSleep signal, true and false; a "delay" lock of sleep, held from the
// start and taken again at each wake, makes logind wait for vaiDormir's slots before it sleeps.
// Each lock is held as long as its file descriptor is open.
class EnergiaDoLogind final : public Energia {
    Q_OBJECT

public:
    explicit EnergiaDoLogind(QDBusConnection conexao, QObject* parent = nullptr);

    // Asks for the lock without waiting; the lock arrives with logind's answer and is let go
    // when the result is destroyed, also when the answer comes later.
    std::unique_ptr<Atividade> manterAcordado(const std::string& motivo) override;

private slots:
    void prepararParaDormir(bool dormir);

private:
    QDBusConnection conexao_;
    std::unique_ptr<Atividade> antesDeDormir_;
};

}  // namespace FeskNotch
