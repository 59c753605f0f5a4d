#pragma once

#include <QWidget>
#include <string>

#include "FeskCore/DriveAPI.h"

class QAbstractButton;

namespace FeskNotch {

class Modelo;
class VistaArrastavel;
struct ArrastavelParaOFinder;

// One backup of the search results: folder icon, name, a meta line and the size; the selected
// row shows a "Restaurar" button instead of its size. A view over the whole row takes the mouse:
// a press selects the row, a double click restores it, a drag onto a file manager folder
// restores it there. While a default folder is being picked the row takes the click itself and
// picks the backup instead.
class LinhaDoBackup : public QWidget {
    Q_OBJECT

public:
    static constexpr int altura = 46;

    LinhaDoBackup(Modelo& m, FeskCore::DriveAPI::Backup b, QWidget* parent = nullptr);

    // "[em parent › folders, ]N arquivos, date" in pt_BR, the date in the local zone.
    static std::string meta(const FeskCore::DriveAPI::Backup& b);

    const FeskCore::DriveAPI::Backup& backup() const { return b_; }
    bool marcado() const { return marcado_; }
    void marcado(bool valor);
    // While picking, clicks choose this backup as the default folder.
    void escolhendo(bool valor);
    const QAbstractButton& restaurar() const { return *restaurar_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    ArrastavelParaOFinder arrastavel() const;
    void atualizarArrastavel();

    Modelo& m_;
    FeskCore::DriveAPI::Backup b_;
    bool marcado_ = false;
    bool escolhendo_ = false;
    // None on a screenshot, which nobody clicks.
    VistaArrastavel* arrastavel_ = nullptr;
    QAbstractButton* restaurar_ = nullptr;
};

}  // namespace FeskNotch
