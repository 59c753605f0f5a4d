#pragma once

#include <QWidget>
#include <string>

namespace FeskNotch {

class Barra;
class Modelo;
class PastaComSeta;

// The peek strip under the collapsed notch during a transfer: the job's name and count, a
// progress bar, the speed and the time left.
class Espiada : public QWidget {
    Q_OBJECT

public:
    explicit Espiada(Modelo& m, QWidget* parent = nullptr);

    // Files done of files in total for an active upload that counted them, else bytes.
    static std::string contagem(const Modelo& m);
    // The name of the running job.
    static std::string nome(const Modelo& m);
    // The bottom row's two texts; the right one is empty when it is not shown.
    static std::string velocidade(const Modelo& m);
    static std::string tempo(const Modelo& m);

    // Where the pieces lie, in the widget.
    QRectF linhaDeCima() const;
    QRectF linhaDeBaixo() const;
    const Barra& barra() const { return *barra_; }
    const PastaComSeta& pasta() const { return *pasta_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void atualizar();

    Modelo& m_;
    PastaComSeta* pasta_;
    Barra* barra_;
};

}  // namespace FeskNotch
