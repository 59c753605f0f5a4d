#pragma once

#include <QWidget>

namespace FeskNotch {

class Botao;
class CampoQueMarcaTudo;
class Modelo;

// The question for the name of a new backup folder: the title, the model's hint, the name field
// and "Salvar", "Pôr numa pasta existente" (only for loose files) and "Cancelar".
class NomeDaPasta : public QWidget {
    Q_OBJECT

public:
    explicit NomeDaPasta(Modelo& m, QWidget* parent = nullptr);

    const CampoQueMarcaTudo& campo() const { return *campo_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    // The hint's lines at the current width.
    QStringList dica() const;
    void dispor();
    void atualizar();

    Modelo& m_;
    CampoQueMarcaTudo* campo_;
    Botao* salvar_;
    Botao* pastaExistente_;
    Botao* cancelar_;
};

}  // namespace FeskNotch
