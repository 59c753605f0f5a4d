#pragma once

#include <QWidget>
#include <string>

#include "FeskNotch/Modelo/Restauracao.h"

namespace FeskNotch {

class Barra;
class PastaComSeta;

// One restore in progress or just finished: its state symbol, name and text, and while it runs
// a progress bar.
class LinhaDoRestauro : public QWidget {
    Q_OBJECT

public:
    explicit LinhaDoRestauro(Restauracao r, QWidget* parent = nullptr);

    // The failure, "restaurado e conferido" or "baixando N%".
    static std::string texto(const Restauracao& r);
    // How far the bar is filled: 0 until the total is known.
    static double fracao(const Restauracao& r);

    const Restauracao& restauracao() const { return r_; }
    void restauracao(Restauracao r);
    // The height the row needs: a running restore has room for its bar.
    static int altura(const Restauracao& r);
    const Barra& barra() const { return *barra_; }
    const PastaComSeta& pasta() const { return *pasta_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void atualizar();

    Restauracao r_;
    PastaComSeta* pasta_;
    Barra* barra_;
};

}  // namespace FeskNotch
