#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "FeskNotch/Plataforma/Agenda.h"

class QLineEdit;

namespace FeskNotch {

class Girador;
class LinhaDoBackup;
class LinhaDoRestauro;
class Modelo;

// The search screen: the search bar, the restores in progress, up to six backups of the results
// and a hint line. While a default folder is being picked it serves to pick it.
class Busca : public QWidget {
    Q_OBJECT

public:
    static constexpr int linhasNoMaximo = 6;

    explicit Busca(Modelo& m, QWidget* parent = nullptr);
    ~Busca() override;

    // Enter in the field: restore the selected backup, or while picking choose the first result.
    void confirmar();

    // The text shown instead of rows, empty when rows (or nothing) show.
    QString textoVazio() const;
    QString dica() const;
    // The search bar's box in the widget.
    QRectF barra() const;
    // Whether the search field holds the keyboard focus.
    bool foco() const { return foco_; }

    const std::vector<LinhaDoBackup*>& linhas() const { return linhas_; }
    const std::vector<LinhaDoRestauro*>& restauros() const { return restauros_; }
    const QLineEdit* campo() const { return campo_; }
    const Girador& girador() const { return *girador_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    bool eventFilter(QObject* alvo, QEvent* e) override;

private:
    void refazerLinhas();
    void refazerRestauros();
    void marcar();
    void dispor();
    QRectF caixaDoAtalho() const;

    Modelo& m_;
    QLineEdit* campo_ = nullptr;
    Girador* girador_;
    std::vector<LinhaDoRestauro*> restauros_;
    std::vector<LinhaDoBackup*> linhas_;
    bool foco_ = false;
    // Destroyed with the view, so a focus still pending never reaches a gone field.
    std::unique_ptr<Agenda::Marca> focar_;
};

}  // namespace FeskNotch
