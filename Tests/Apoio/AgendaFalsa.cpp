#include "AgendaFalsa.h"

#include <algorithm>

namespace FeskTestes {

class AgendaFalsa::MarcaFalsa final : public Marca {
public:
    MarcaFalsa(AgendaFalsa& agenda, std::uint64_t id) : agenda_(agenda), id_(id) {}
    ~MarcaFalsa() override { agenda_.entradas_.erase(id_); }

private:
    AgendaFalsa& agenda_;
    std::uint64_t id_;
};

std::unique_ptr<FeskNotch::Agenda::Marca> AgendaFalsa::depois(double segundos,
                                                              std::function<void()> acao) {
    const auto id = proximoId_++;
    entradas_[id] = {agora_ + std::max(0.0, segundos), 0, std::move(acao)};
    return std::make_unique<MarcaFalsa>(*this, id);
}

std::unique_ptr<FeskNotch::Agenda::Marca> AgendaFalsa::repetir(double intervalo,
                                                               std::function<void()> acao) {
    const auto id = proximoId_++;
    entradas_[id] = {agora_ + intervalo, intervalo, std::move(acao)};
    return std::make_unique<MarcaFalsa>(*this, id);
}

void AgendaFalsa::avancar(double segundos) {
    const double fim = agora_ + segundos;
    for (;;) {
        auto proxima = entradas_.end();
        for (auto it = entradas_.begin(); it != entradas_.end(); ++it) {
            if (it->second.quando <= fim &&
                (proxima == entradas_.end() || it->second.quando < proxima->second.quando)) {
                proxima = it;
            }
        }
        if (proxima == entradas_.end()) break;
        agora_ = std::max(agora_, proxima->second.quando);
        auto acao = proxima->second.acao;
        if (proxima->second.intervalo > 0) {
            proxima->second.quando += proxima->second.intervalo;
        } else {
            entradas_.erase(proxima);
        }
        acao();
    }
    agora_ = fim;
}

std::vector<double> AgendaFalsa::pendentes() const {
    std::vector<double> restam;
    for (const auto& [id, entrada] : entradas_)
        restam.push_back(entrada.quando - agora_);
    std::sort(restam.begin(), restam.end());
    return restam;
}

}  // namespace FeskTestes
