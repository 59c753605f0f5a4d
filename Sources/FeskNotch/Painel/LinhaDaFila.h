#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "FeskCore/Andamento.h"
#include "FeskNotch/Modelo/ItemFila.h"

namespace FeskNotch {

class Barra;
class Botao;
class BotaoRedondo;
class Modelo;
class PastaComSeta;

// One row of the queue: the item's icon, label, state line and buttons; the question of what to
// do with what was sent while the item is being cancelled; its progress bar while active; its
// reason line; and the files in flight while it sends. Updated in place as the item changes.
class LinhaDaFila : public QWidget {
    Q_OBJECT

public:
    LinhaDaFila(const ItemFila& item, Modelo& m, QWidget* parent = nullptr);

    const ItemFila& item() const { return item_; }
    // Shows the item's new state (same id).
    void item(const ItemFila& novo);

    // The state line ("na fila, 2 MB", "lendo a pasta", ...); for a finished item the title of
    // its check-mark label.
    static std::string situacao(const ItemFila& item);
    // A file in flight's progress: "conferido", a whole percentage, or "conferindo".
    static std::string progresso(const FeskCore::Andamento::Arquivo& arquivo);

    // The height the row takes at `largura`.
    double altura(double largura) const;

    bool perguntando() const;
    const Barra& barra() const { return *barra_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    struct Acao {
        std::string icone;
        QString ajuda;
        void (LinhaDaFila::*fazer)();

        bool operator==(const Acao& outra) const {
            return icone == outra.icone && ajuda == outra.ajuda;
        }
    };
    static std::vector<Acao> acoes(ItemFila::Estado::Caso caso);
    void pausarOuContinuar();
    void pedirCancelar();
    void tirarDaLista();

    void refazerBotoes();
    void dispor();
    // Whether the cancel question takes a line of its own above its answers at `largura`: they
    // leave it too little room beside them.
    bool perguntaSobreAsRespostas(double largura) const;
    // Where each part lies at `largura`.
    double topoDaPergunta() const;
    double topoDasRespostas(double largura) const;
    double topoDaBarra(double largura) const;
    double topoDoMotivo(double largura) const;
    double topoDosArquivos(double largura) const;
    QStringList motivo(double largura) const;

    ItemFila item_;
    Modelo& m_;
    PastaComSeta* pasta_;
    std::vector<Acao> acoesMostradas_;
    std::vector<BotaoRedondo*> botoes_;
    std::vector<Botao*> pergunta_;
    Barra* barra_;
};

}  // namespace FeskNotch
