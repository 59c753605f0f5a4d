#pragma once

#include <QUrl>
#include <QWidget>

namespace FeskNotch {

class Botao;
class Modelo;

// The summary after the queue has ended: a check in the accent, the model's title (two lines at
// most) and text (whole), and "Abrir no fesk.drive" when one backup was involved and the stored
// server has a web panel.
class Feito : public QWidget {
    Q_OBJECT

public:
    explicit Feito(Modelo& m, QWidget* parent = nullptr);

    const Botao& abrir() const { return *abrir_; }
    // The title's and the text's lines at the current width.
    QStringList titulo() const;
    QStringList texto() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void atualizar();
    void dispor();
    double larguraDoTexto() const;

    Modelo& m_;
    // The web panel's drive page, taken once: not a page of the particular backup.
    QUrl drive_;
    Botao* abrir_;
};

}  // namespace FeskNotch
