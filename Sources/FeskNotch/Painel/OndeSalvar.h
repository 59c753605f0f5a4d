#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>

namespace FeskNotch {

class Botao;
class Modelo;

// The question where dropped folders go: inside the default backup (with "Trocar" to pick
// another) or each as a backup of its own; "Salvar" (also Return) and "Cancelar".
class OndeSalvar : public QWidget {
    Q_OBJECT

public:
    // One option row: a radio mark and its content; the whole row takes the click.
    class Opcao : public QAbstractButton {
    public:
        static constexpr int altura = 38;

        using Conteudo = std::function<void(QPainter&, const QRectF&)>;
        Opcao(const QString& nome, Conteudo conteudo, QWidget* parent);

        bool marcada() const { return marcada_; }
        void marcada(bool valor);
        // Where the content lies: right of the mark, inside the padding.
        QRectF areaDoConteudo() const;

    protected:
        void paintEvent(QPaintEvent*) override;

    private:
        Conteudo conteudo_;
        bool marcada_ = false;
    };

    explicit OndeSalvar(Modelo& m, QWidget* parent = nullptr);

    const Opcao& dentro() const { return *dentro_; }
    const Opcao& novo() const { return *novo_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void atualizar();
    void dispor();

    Modelo& m_;
    Opcao* dentro_;
    Botao* trocar_;
    Opcao* novo_;
    Botao* salvar_;
    Botao* cancelar_;
};

}  // namespace FeskNotch
