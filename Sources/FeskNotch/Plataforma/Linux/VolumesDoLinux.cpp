#include "FeskNotch/Plataforma/Linux/VolumesDoLinux.h"

#include <sys/stat.h>

#include <QMetaObject>
#include <system_error>

#include "FeskNotch/Servicos/Disco.h"

namespace FeskNotch {

VolumesDoLinux::VolumesDoLinux(std::filesystem::path mountinfo, std::filesystem::path discos,
                               QObject* parent)
    : Volumes(parent), mountinfo_(std::move(mountinfo)), discos_(std::move(discos)) {}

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

void VolumesDoLinux::ejetar(const std::filesystem::path&, std::function<void(bool)> feito) {
    QMetaObject::invokeMethod(
        this, [feito = std::move(feito)] { feito(false); }, Qt::QueuedConnection);
}

}  // namespace FeskNotch
