#include "FeskNotch/Plataforma/Linux/EnergiaDoLogind.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDBusUnixFileDescriptor>

#include "FeskNotch/Plataforma/Linux/ChamadaDBus.h"

namespace FeskNotch {

namespace {

// Why logind waits before a sleep, as its list of locks shows it.
constexpr const char* motivoDoAtraso = "Pausando os envios antes de dormir";

// Owns the inhibitor's descriptor: closing it ends the lock.
class TravaDoLogind final : public Energia::Atividade {
public:
    TravaDoLogind(const QDBusConnection& conexao, const QString& oQue, const std::string& motivo,
                  const QString& modo) {
        auto inibir = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
        inibir << oQue << QStringLiteral("fesk.notch") << QString::fromStdString(motivo) << modo;
        chamarDBus(conexao, inibir, &chamada_, [this](const QDBusMessage& resposta) {
            if (resposta.type() != QDBusMessage::ReplyMessage || resposta.arguments().isEmpty()) {
                return;
            }
            const auto fd = resposta.arguments().front().value<QDBusUnixFileDescriptor>();
            // The message's copy closes with the message; this one lives with the lock.
            if (fd.isValid()) fd_ = ::fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
        });
    }

    ~TravaDoLogind() override {
        if (fd_ >= 0) ::close(fd_);
    }

private:
    // Parent of the pending call: a late answer finds no lock to fill.
    QObject chamada_;
    int fd_ = -1;
};

// The lock that holds a sleep back until vaiDormir's slots have run.
std::unique_ptr<Energia::Atividade> atrasarOSono(const QDBusConnection& conexao) {
    return std::make_unique<TravaDoLogind>(conexao, QStringLiteral("sleep"), motivoDoAtraso,
                                           QStringLiteral("delay"));
}

}  // namespace

EnergiaDoLogind::EnergiaDoLogind(QDBusConnection conexao, QObject* parent)
    : Energia(parent), conexao_(std::move(conexao)), antesDeDormir_(atrasarOSono(conexao_)) {
    // Subscribed by service name, so only logind's own signal is heard.
    conexao_.connect(QStringLiteral("org.freedesktop.login1"),
                     QStringLiteral("/org/freedesktop/login1"),
                     QStringLiteral("org.freedesktop.login1.Manager"),
                     QStringLiteral("PrepareForSleep"), this, SLOT(prepararParaDormir(bool)));
}

void EnergiaDoLogind::prepararParaDormir(bool dormir) {
    if (dormir) {
        emit vaiDormir();
        // The uploads are paused and the queue saved: the sleep may go on.
        antesDeDormir_.reset();
    } else {
        // Held before anyone hears of the wake, ready for the next sleep.
        if (!antesDeDormir_) antesDeDormir_ = atrasarOSono(conexao_);
        emit acordou();
    }
}

std::unique_ptr<Energia::Atividade> EnergiaDoLogind::manterAcordado(const std::string& motivo) {
    // Idle only: a sleep the user asks for is not refused, it waits for the pause instead.
    return std::make_unique<TravaDoLogind>(conexao_, QStringLiteral("idle"), motivo,
                                           QStringLiteral("block"));
}

}  // namespace FeskNotch
