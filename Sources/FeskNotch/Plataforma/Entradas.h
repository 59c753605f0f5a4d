#pragma once

#include <QObject>
#include <QPointF>
#include <cstdint>
#include <functional>
#include <optional>

namespace FeskNotch {

// The desktop's pointer and drags, seen from outside our windows too. Positions are in Qt's
// logical coordinates; none when the pointer is on no screen.
class Entradas : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // How many drags with a new owner of the drag data were seen since start.
    virtual std::int64_t contagemDoArrasto() const = 0;
    // Reads the current drag's data later and answers with the number of local file URLs on it
    // (0 when it cannot be read). One read at a time: a call while one runs is ignored.
    virtual void lerArrasto(std::function<void(int arquivos)> resposta) = 0;

signals:
    // The pointer moved (once per batch of motion); `botao1`: the left button is held.
    void moveu(std::optional<QPointF> ponteiro, bool botao1);
    // A button went down anywhere (1 left, 3 right); `ponteiro` is where, `instante` the window
    // system's timestamp of the press, the one Qt's own input events carry.
    void apertou(int botao, std::optional<QPointF> ponteiro, std::uint32_t instante);
    // The left button went up anywhere.
    void soltouBotao1();
};

}  // namespace FeskNotch
