#pragma once

#include <QAbstractButton>
#include <optional>
#include <string>

#include "FeskNotch/Painel/Chave.h"

namespace FeskNotch {

// A small round icon button of the screens: a symbol over a faint disc that brightens while the
// pointer is over it; it takes presses only inside the circle.
class BotaoIcone : public QAbstractButton {
    Q_OBJECT

public:
    // 28 pt, a white 12-pt semibold symbol, a 0.14 outline.
    BotaoIcone(std::string icone, const QString& ajuda, QWidget* parent = nullptr);

    const std::string& icone() const { return icone_; }
    const Chave& sobre() const { return sobre_; }
    double lado() const { return estilo_.lado; }

protected:
    struct Estilo {
        double lado;
        double tamanhoDoSimbolo;
        int peso;
        // Absent: the surrounding foreground colour.
        std::optional<QColor> corDoSimbolo;
        double contorno;
    };
    BotaoIcone(std::string icone, const QString& ajuda, Estilo estilo, QWidget* parent);

    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    std::string icone_;
    Estilo estilo_;
    Chave sobre_{false};
};

}  // namespace FeskNotch
