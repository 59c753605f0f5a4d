#pragma once

#include <QPointF>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>

#include "FeskCore/DriveAPI.h"

namespace FeskNotch {

class VistaArrastavel;

// What a backup row hands to the view it embeds to be clicked, double-clicked or dragged out
// to a file manager folder, where the drop makes a new folder for the backup's restore.
struct ArrastavelParaOFinder {
    FeskCore::DriveAPI::Backup backup;
    // A press that is not the second of a double click.
    std::function<void()> aoClicar;
    // The second press of a double click.
    std::function<void()> aoClicarDuas;
    // The folder the drop made, once it exists.
    std::function<void(const std::filesystem::path&)> aoSoltar;
    // The folder the drop asked for could not be made.
    std::function<void(const std::filesystem::filesystem_error&)> aoFalhar;
    // The drag ended with the drop taken.
    std::function<void()> aoTerminar;

    // The view of a new row, holding this value.
    VistaArrastavel* criarVista(QWidget* pai) const;
    // An update of the row: the view takes this value.
    void atualizarVista(VistaArrastavel& vista) const;
};

// A transparent view over a backup row: a press runs a click action, a move of more than 4
// points from the press starts one drag of a promised folder (PromessaDePasta).
class VistaArrastavel : public QWidget {
    Q_OBJECT

public:
    explicit VistaArrastavel(QWidget* pai = nullptr);

    const std::optional<ArrastavelParaOFinder>& dados() const { return dados_; }
    void dados(std::optional<ArrastavelParaOFinder> valor) { dados_ = std::move(valor); }
    // Where the last press happened, in the view's coordinates.
    const std::optional<QPointF>& inicio() const { return inicio_; }
    // A drag has started since that press.
    bool arrastou() const { return arrastou_; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void apertou(QMouseEvent* e, std::function<void()> ArrastavelParaOFinder::*acao);
    void arrastar();

    std::optional<ArrastavelParaOFinder> dados_;
    std::optional<QPointF> inicio_;
    bool arrastou_ = false;
};

}  // namespace FeskNotch
