#pragma once

#include <QObject>
#include <memory>
#include <string>

namespace FeskNotch {

// The system's sleep: keeping it awake while uploads run, and hearing it fall asleep and wake.
class Energia : public QObject {
    Q_OBJECT

public:
    // Held while the system must not fall asleep by itself; destroying it lets it sleep again.
    class Atividade {
    public:
        virtual ~Atividade() = default;
    };

    using QObject::QObject;

    // Keeps the system from idle sleep for `motivo` while the result lives; a sleep the user asks
    // for still goes through. A failure to do so still gives a value (holding nothing): the
    // uploads go on either way.
    virtual std::unique_ptr<Atividade> manterAcordado(const std::string& motivo) = 0;

signals:
    // The system is about to sleep: it waits until the slots connected directly have returned.
    void vaiDormir();
    void acordou();
};

}  // namespace FeskNotch
