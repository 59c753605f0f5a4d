#include "FeskCore/Inventario.h"

#include <algorithm>

namespace FeskCore {

namespace {

constexpr std::string_view estadoPronto = "ready";

}  // namespace

Inventario::Inventario(std::initializer_list<DriveAPI::Guardado> guardados) {
    for (const auto& guardado : guardados)
        juntar(guardado);
}

Inventario::Inventario(const std::vector<DriveAPI::Guardado>& guardados) {
    registros_.reserve(guardados.size());
    for (const auto& guardado : guardados)
        juntar(guardado);
}

void Inventario::juntar(const DriveAPI::Guardado& guardado) {
    const bool pronto = guardado.status == estadoPronto;
    Registro registro{};
    registro.inicio = texto_.size();
    registro.path = static_cast<std::uint32_t>(guardado.path.size());
    registro.temChecksum = guardado.checksum.has_value();
    registro.checksum = static_cast<std::uint32_t>(guardado.checksum.value_or("").size());
    registro.pronto = pronto;
    registro.status = pronto ? 0 : static_cast<std::uint32_t>(guardado.status.size());
    registro.temPartSize = guardado.partSize.has_value();
    registro.temLastModified = guardado.lastModified.has_value();
    registro.size = guardado.size;
    registro.partSize = guardado.partSize.value_or(0);
    registro.lastModified = guardado.lastModified.value_or(0);
    texto_ += guardado.path;
    texto_ += guardado.checksum.value_or("");
    if (!pronto) texto_ += guardado.status;
    registros_.push_back(registro);
}

void Inventario::limpar() {
    std::string().swap(texto_);
    std::vector<Registro>().swap(registros_);
}

std::string_view Inventario::texto(std::size_t inicio, std::size_t bytes) const {
    return std::string_view(texto_).substr(inicio, bytes);
}

std::string_view Inventario::path(std::size_t i) const {
    return texto(registros_[i].inicio, registros_[i].path);
}

std::optional<std::string_view> Inventario::checksum(std::size_t i) const {
    const Registro& registro = registros_[i];
    if (!registro.temChecksum) return std::nullopt;
    return texto(registro.inicio + registro.path, registro.checksum);
}

std::optional<std::int64_t> Inventario::partSize(std::size_t i) const {
    if (!registros_[i].temPartSize) return std::nullopt;
    return registros_[i].partSize;
}

std::optional<double> Inventario::lastModified(std::size_t i) const {
    if (!registros_[i].temLastModified) return std::nullopt;
    return registros_[i].lastModified;
}

DriveAPI::Guardado Inventario::operator[](std::size_t i) const {
    const Registro& registro = registros_[i];
    const auto codigo = checksum(i);
    return DriveAPI::Guardado{
        .path = std::string(path(i)),
        .size = registro.size,
        .status = registro.pronto
                      ? std::string(estadoPronto)
                      : std::string(texto(registro.inicio + registro.path + registro.checksum,
                                          registro.status)),
        .checksum = codigo ? std::optional<std::string>(*codigo) : std::nullopt,
        .partSize = partSize(i),
        .lastModified = lastModified(i),
    };
}

bool operator==(const Inventario& a, const Inventario& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace FeskCore
