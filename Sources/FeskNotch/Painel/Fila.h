#pragma once

#include <QUuid>
#include <QWidget>
#include <map>
#include <optional>
#include <string>

#include "FeskNotch/Painel/Animacao.h"

namespace FeskNotch {

class Barra;
class LinhaDaFila;
class Modelo;

// The queue screen: the queue's title and bytes, its progress bar, the speed and time left, the
// waiting notices, and one row per item. The rows scroll (by the wheel, without scroll bars) and
// are kept per item id, updated in place as the queue changes; when another item becomes the
// active one, its row is scrolled to the top. A screenshot model draws every row, unscrolled.
class Fila : public QWidget {
    Q_OBJECT

public:
    explicit Fila(Modelo& m, QWidget* parent = nullptr);

    // "1 pasta na fila", else the count of active items and " pastas na fila".
    static std::string titulo(const Modelo& m);
    // The speed row's two texts; the right one is empty when it is not shown.
    static std::string velocidade(const Modelo& m);
    static std::string tempo(const Modelo& m);

    // The row of an item, when it has one.
    LinhaDaFila* linha(const QUuid& id) const;
    // The widget the rows scroll in (the rows' area itself on a screenshot model).
    QWidget& janela() const { return *janela_; }
    // How far the rows are scrolled.
    double rolagem() const { return rolagem_.valor(); }
    const Barra& barra() const { return *barra_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    // The notices shown, in order.
    QStringList avisos() const;
    void sincronizarLinhas();
    void dispor();
    void rolarPara(double y);
    double rolagemMaxima() const;

    Modelo& m_;
    Barra* barra_;
    QWidget* janela_;
    QWidget* pilha_;
    std::map<QUuid, LinhaDaFila*> linhas_;
    std::optional<QUuid> ativo_;
    Animacao rolagem_;
};

}  // namespace FeskNotch
