#pragma once

#include <QObject>

namespace FeskNotch {

// A view's own flag (a hover, a started wave) that others can watch.
class Chave : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool v READ v WRITE v NOTIFY alterouV)

public:
    explicit Chave(bool inicial, QObject* parent = nullptr) : QObject(parent), v_(inicial) {}

    bool v() const { return v_; }
    void v(bool valor) {
        if (v_ == valor) return;
        v_ = valor;
        emit alterouV();
    }

signals:
    void alterouV();

private:
    bool v_;
};

}  // namespace FeskNotch
