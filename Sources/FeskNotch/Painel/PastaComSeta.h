#pragma once

#include <QWidget>

namespace FeskNotch {

// A folder in the accent colour with a small white arrow: up for an upload, down for a restore.
class PastaComSeta : public QWidget {
    Q_OBJECT

public:
    static constexpr int largura = 16;
    static constexpr int altura = 14;

    explicit PastaComSeta(bool subindo, QWidget* parent = nullptr);

    bool subindo() const { return subindo_; }
    void subindo(bool valor);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool subindo_;
};

}  // namespace FeskNotch
