#pragma once

#include <QObject>

namespace FeskNotch {

// The network path: whether there is one and whether it is expensive (metered).
class Rede : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts watching; the current state is announced right after.
    virtual void iniciar() = 0;

signals:
    void mudou(bool cara, bool online);
};

}  // namespace FeskNotch
