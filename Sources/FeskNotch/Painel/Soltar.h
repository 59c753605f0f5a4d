#pragma once

#include <QWidget>
#include <string>

namespace FeskNotch {

class Modelo;
class Orbe;

// The screen of a drag over the panel: the drop orb, lit while the drag is over the drop target,
// "Solte para salvar" and the count of dragged items, centred in the space it is given.
class Soltar : public QWidget {
    Q_OBJECT

public:
    explicit Soltar(Modelo& m, QWidget* parent = nullptr);

    // "1 item", else the count and " itens".
    static std::string contagem(int arrastando);
    const Orbe& orbe() const { return *orbe_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    // The top of the stack in the widget.
    double topo() const;

    Modelo& m_;
    Orbe* orbe_;
};

}  // namespace FeskNotch
