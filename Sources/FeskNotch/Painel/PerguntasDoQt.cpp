#include "FeskNotch/Painel/PerguntasDoQt.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace FeskNotch {

namespace {

// Counts an open dialog while it lives.
class Aberta {
public:
    explicit Aberta(int& abertas) : abertas_(++abertas) {}
    ~Aberta() { --abertas_; }
    Aberta(const Aberta&) = delete;
    Aberta& operator=(const Aberta&) = delete;

private:
    int& abertas_;
};

// Brought forward over other applications' windows before it runs.
void trazerAFrente(QWidget& dialogo) {
    dialogo.setWindowFlag(Qt::WindowStaysOnTopHint);
    dialogo.show();
    dialogo.raise();
    dialogo.activateWindow();
}

}  // namespace

bool PerguntasDoQt::confirmarSaida() {
    const Aberta aberta(abertas_);
    QMessageBox alerta;
    alerta.setIcon(QMessageBox::Warning);
    alerta.setWindowTitle(QStringLiteral("fesk.notch"));
    alerta.setText(QStringLiteral("Sair com um envio em andamento?"));
    alerta.setInformativeText(QStringLiteral(
        "O envio para e continua de onde parou quando você abrir o fesk.notch de novo."));
    QPushButton* continuar =
        alerta.addButton(QStringLiteral("Continuar enviando"), QMessageBox::RejectRole);
    QPushButton* sair = alerta.addButton(QStringLiteral("Sair"), QMessageBox::AcceptRole);
    alerta.setDefaultButton(continuar);
    alerta.setEscapeButton(continuar);
    trazerAFrente(alerta);
    alerta.exec();
    return alerta.clickedButton() == sair;
}

std::optional<std::filesystem::path> PerguntasDoQt::escolherPasta(const std::string& mensagem) {
    const Aberta aberta(abertas_);
    QFileDialog seletor;
    seletor.setWindowTitle(QString::fromStdString(mensagem));
    seletor.setFileMode(QFileDialog::Directory);
    seletor.setOption(QFileDialog::ShowDirsOnly);
    seletor.setLabelText(QFileDialog::Accept, QStringLiteral("Escolher"));
    trazerAFrente(seletor);
    if (seletor.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList escolhidas = seletor.selectedFiles();
    if (escolhidas.isEmpty()) return std::nullopt;
    return std::filesystem::path(escolhidas.front().toStdString());
}

}  // namespace FeskNotch
