#include "FeskNotch/Plataforma/Linux/VolumesDoLinux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QMap>
#include <QMetaObject>
#include <QVariantMap>
#include <system_error>

#include "FeskNotch/Plataforma/Linux/ChamadaDBus.h"
#include "FeskNotch/Servicos/Disco.h"

namespace FeskNotch {

namespace {

const QString udisks = QStringLiteral("org.freedesktop.UDisks2");
const QString bloco = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString sistemaDeArquivos = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString unidade = QStringLiteral("org.freedesktop.UDisks2.Drive");

// Object path -> interface -> property -> value, as GetManagedObjects lists them.
using Objetos = QMap<QDBusObjectPath, QMap<QString, QVariantMap>>;

QDBusMessage chamadaDoUDisks(const QString& objeto, const QString& interface,
                             const QString& metodo) {
    auto chamada = QDBusMessage::createMethodCall(udisks, objeto, interface, metodo);
    if (interface != QStringLiteral("org.freedesktop.DBus.ObjectManager")) chamada << QVariantMap();
    return chamada;
}

bool respondeu(const QDBusMessage& resposta) {
    return resposta.type() == QDBusMessage::ReplyMessage;
}

QDBusObjectPath unidadeDe(const QVariantMap& propriedades) {
    return propriedades.value(QStringLiteral("Drive")).value<QDBusObjectPath>();
}

bool montado(const QVariantMap& propriedades) {
    const QVariant pontos = propriedades.value(QStringLiteral("MountPoints"));
    if (!pontos.canConvert<QDBusArgument>()) return false;
    return !qdbus_cast<QList<QByteArray>>(pontos).isEmpty();
}

// The block object of the file system with this device number; empty when UDisks2 lists none.
QString blocoDe(const Objetos& objetos, dev_t dispositivo) {
    for (auto objeto = objetos.begin(); objeto != objetos.end(); ++objeto) {
        const auto& interfaces = objeto.value();
        if (!interfaces.contains(sistemaDeArquivos)) continue;
        const QVariant numero = interfaces.value(bloco).value(QStringLiteral("DeviceNumber"));
        if (numero.metaType().id() == QMetaType::ULongLong && numero.toULongLong() == dispositivo)
            return objeto.key().path();
    }
    return {};
}

// The call that takes the drive of `proprio` away (eject, else power off); none when it has no
// drive, cannot do either, or still has another file system mounted.
std::optional<QDBusMessage> retirada(const Objetos& objetos, const QString& proprio) {
    const QDBusObjectPath caminho = unidadeDe(objetos.value(QDBusObjectPath(proprio)).value(bloco));
    if (caminho.path().isEmpty() || caminho.path() == QStringLiteral("/") ||
        !objetos.contains(caminho)) {
        return std::nullopt;
    }
    for (auto objeto = objetos.begin(); objeto != objetos.end(); ++objeto) {
        if (objeto.key().path() == proprio) continue;
        const auto& interfaces = objeto.value();
        if (unidadeDe(interfaces.value(bloco)) == caminho &&
            montado(interfaces.value(sistemaDeArquivos))) {
            return std::nullopt;
        }
    }
    const QVariantMap propriedades = objetos.value(caminho).value(unidade);
    if (propriedades.value(QStringLiteral("Ejectable")).toBool())
        return chamadaDoUDisks(caminho.path(), unidade, QStringLiteral("Eject"));
    if (propriedades.value(QStringLiteral("CanPowerOff")).toBool())
        return chamadaDoUDisks(caminho.path(), unidade, QStringLiteral("PowerOff"));
    return std::nullopt;
}

}  // namespace

VolumesDoLinux::VolumesDoLinux(QDBusConnection conexao, std::filesystem::path mountinfo,
                               std::filesystem::path discos, QObject* parent)
    : Volumes(parent),
      conexao_(std::move(conexao)),
      mountinfo_(std::move(mountinfo)),
      discos_(std::move(discos)) {
    // Opened before the first reading, so no change between the two goes unseen.
    arquivo_ = ::open(mountinfo_.c_str(), O_RDONLY | O_CLOEXEC);
    ultimas_ = montagens();
    if (arquivo_ < 0) return;
    vigia_ = std::make_unique<QSocketNotifier>(arquivo_, QSocketNotifier::Exception);
    connect(vigia_.get(), &QSocketNotifier::activated, this, &VolumesDoLinux::releu);
}

VolumesDoLinux::~VolumesDoLinux() {
    vigia_.reset();
    if (arquivo_ >= 0) ::close(arquivo_);
}

void VolumesDoLinux::releu() {
    auto novas = montagens();
    const auto mudancas = Montagens::comparar(ultimas_, novas);
    ultimas_ = std::move(novas);
    for (const auto& ponto : mudancas.desmontados)
        emit desmontou(ponto);
    for (const auto& ponto : mudancas.montados)
        emit montou(ponto);
}

std::vector<Montagens::Montagem> VolumesDoLinux::montagens() const {
    return Montagens::ler(Disco::ler(mountinfo_).value_or(std::string()));
}

std::optional<Montagens::Montagem> VolumesDoLinux::montadoEm(
    const std::filesystem::path& caminho) const {
    std::error_code erro;
    const auto canonico = std::filesystem::canonical(caminho, erro);
    if (erro) return std::nullopt;
    std::optional<Montagens::Montagem> achada;
    for (auto& montagem : montagens()) {
        if (montagem.ponto == canonico) achada = std::move(montagem);
    }
    return achada;
}

std::optional<std::string> VolumesDoLinux::uuid(const std::filesystem::path& caminho) const {
    // The file's own device number finds its mount, whatever links or bind mounts lead there.
    struct stat estado {};
    if (::stat(caminho.c_str(), &estado) != 0) return std::nullopt;
    for (const auto& montagem : montagens()) {
        if (montagem.dispositivo == estado.st_dev) {
            return Montagens::nomeDoDispositivo(discos_ / "by-uuid",
                                                Montagens::dispositivoDe(montagem));
        }
    }
    return std::nullopt;
}

bool VolumesDoLinux::eVolume(const std::filesystem::path& caminho) const {
    return montadoEm(caminho).has_value();
}

std::optional<std::string> VolumesDoLinux::nome(const std::filesystem::path& caminho) const {
    const auto montagem = montadoEm(caminho);
    if (!montagem) return std::nullopt;
    if (auto rotulo = Montagens::nomeDoDispositivo(discos_ / "by-label",
                                                   Montagens::dispositivoDe(*montagem))) {
        return rotulo;
    }
    return montagem->ponto.filename().string();
}

void VolumesDoLinux::ejetar(const std::filesystem::path& caminho, std::function<void(bool)> feito) {
    const auto montagem = montadoEm(caminho);
    if (!montagem) {
        QMetaObject::invokeMethod(
            &chamadas_, [feito = std::move(feito)] { feito(false); }, Qt::QueuedConnection);
        return;
    }
    const dev_t dispositivo = Montagens::dispositivoDe(*montagem);
    chamarDBus(
        conexao_,
        chamadaDoUDisks(QStringLiteral("/org/freedesktop/UDisks2"),
                        QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                        QStringLiteral("GetManagedObjects")),
        &chamadas_, [this, dispositivo, feito = std::move(feito)](const QDBusMessage& lista) {
            if (!respondeu(lista) || lista.arguments().isEmpty() ||
                !lista.arguments().front().canConvert<QDBusArgument>()) {
                feito(false);
                return;
            }
            const auto objetos = qdbus_cast<Objetos>(lista.arguments().front());
            const QString proprio = blocoDe(objetos, dispositivo);
            if (proprio.isEmpty()) {
                feito(false);
                return;
            }
            chamarDBus(
                conexao_, chamadaDoUDisks(proprio, sistemaDeArquivos, QStringLiteral("Unmount")),
                &chamadas_,
                [this, tirar = retirada(objetos, proprio), feito](const QDBusMessage& desmontagem) {
                    if (!respondeu(desmontagem)) {
                        feito(false);
                        return;
                    }
                    if (!tirar) {
                        feito(true);
                        return;
                    }
                    // Unmounted is what counts: a drive that stays on is still safe.
                    chamarDBus(conexao_, *tirar, &chamadas_,
                               [feito](const QDBusMessage&) { feito(true); });
                });
        });
}

}  // namespace FeskNotch
