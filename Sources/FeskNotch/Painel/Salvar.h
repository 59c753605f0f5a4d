#pragma once

#include <QWidget>

namespace FeskNotch {

// The drop prompt of an empty queue: an arrow in a faint circle, the call to drag and what may
// be dragged, centred in the space it is given.
class Salvar : public QWidget {
    Q_OBJECT

public:
    explicit Salvar(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace FeskNotch
