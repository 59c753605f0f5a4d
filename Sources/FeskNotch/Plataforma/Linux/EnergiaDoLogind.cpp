#include "FeskNotch/Plataforma/Linux/EnergiaDoLogind.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDBusUnixFileDescriptor>

#include "FeskNotch/Plataforma/Linux/ChamadaDBus.h"

namespace FeskNotch {

namespace {

// Owns the inhibitor's descriptor: closing it ends the lock.
class TravaDoLogind final : public Energia::Atividade {
public:
    TravaDoLogind(const QDBusConnection& conexao, const std::string& motivo) {
        auto inibir = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
        inibir << QStringLiteral("sleep:idle") << QStringLiteral("fesk.notch")
               << QString::fromStdString(motivo) << QStringLiteral("block");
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

}  // namespace

EnergiaDoLogind::EnergiaDoLogind(QDBusConnection conexao, QObject* parent)
    : Energia(parent), conexao_(std::move(conexao)) {
    // Subscribed by service name, so only logind's own signal is heard.
    conexao_.connect(QStringLiteral("org.freedesktop.login1"),
                     QStringLiteral("/org/freedesktop/login1"),
                     QStringLiteral("org.freedesktop.login1.Manager"),
                     QStringLiteral("PrepareForSleep"), this, SLOT(prepararParaDormir(bool)));
}

void EnergiaDoLogind::prepararParaDormir(bool dormir) {
    if (dormir) {
        emit vaiDormir();
    } else {
        emit acordou();
    }
}

std::unique_ptr<Energia::Atividade> EnergiaDoLogind::manterAcordado(const std::string& motivo) {
    return std::make_unique<TravaDoLogind>(conexao_, motivo);
}

}  // namespace FeskNotch
