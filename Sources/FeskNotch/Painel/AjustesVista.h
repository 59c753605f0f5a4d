#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Painel/Chave.h"

class QBoxLayout;
class QHBoxLayout;

namespace FeskNotch {

class Campo;

// The settings screen: the header, the update notice, the tab bar and the selected tab. Without
// a stored key only the account tab shows. A new view is made at each opening, so the
// launch-at-login switch starts from the system's state and an armed reset is forgotten.
class AjustesVista : public QWidget {
    Q_OBJECT

public:
    explicit AjustesVista(Modelo& m, QWidget* parent = nullptr);

    // The launch-at-login switch's state and the armed reset button.
    Chave& abrirAoIniciar() { return abrirAoIniciar_; }
    Chave& confirmarPadroes() { return confirmarPadroes_; }

    // The status text of the version line.
    QString estadoDaVersao() const;

private:
    void refazer();
    QWidget* cabecalho();
    QWidget* avisoDeVersao();
    QWidget* barraDeAbas();
    QWidget* aba(const QString& titulo, Modelo::AbaAjustes a);
    void conta(QBoxLayout& pilha);

    QWidget* envio();
    QWidget* cartao();
    QWidget* geral();
    QWidget* linhaDaVersao();
    QWidget* controleDaVersao();

    // A titled row of a section box: the title in a 118-pt column, then `conteudo`.
    static QWidget* linha(const QString& titulo, QHBoxLayout* conteudo);
    // A switch row: the title, then the switch; a click calls `aoClicar`.
    static QWidget* chave(const QString& titulo, bool ligado, std::function<void()> aoClicar);
    // A switch of one option: a click reads the model's options, lets `mudar` flip one field and
    // writes them back.
    QWidget* chaveDeOpcao(const QString& titulo, bool ligado,
                          std::function<void(Ajustes::Opcoes&)> mudar);

    void abrirAoIniciarMudou();
    void restaurarPadroes();

    Modelo& m_;
    Chave abrirAoIniciar_;
    Chave confirmarPadroes_{false};
    // Kept across rebuilds so typing is never interrupted.
    Campo* campoDaChave_;
    QWidget* corpo_ = nullptr;
    // Each arming's own disarm; cancelled with the view.
    std::vector<std::unique_ptr<Agenda::Marca>> desarmes_;
};

}  // namespace FeskNotch
