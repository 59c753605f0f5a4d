#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AgendaFalsa.h"
#include "FeskNotch/Modelo/Ambiente.h"

namespace FeskTestes {

struct NotificacoesFalsas final : FeskNotch::Notificacoes {
    std::vector<std::pair<std::string, std::string>> postadas;
    bool permitir = true;
    int pedidos = 0;

    void postar(const std::string& titulo, const std::string& texto) override {
        postadas.emplace_back(titulo, texto);
    }
    void pedirPermissao(std::function<void(bool)> resposta) override {
        ++pedidos;
        resposta(permitir);
    }
};

struct EnergiaFalsa final : FeskNotch::Energia {
    struct AtividadeFalsa final : Atividade {
        explicit AtividadeFalsa(EnergiaFalsa& dona) : dona(dona) { ++dona.ativas; }
        ~AtividadeFalsa() override { --dona.ativas; }
        EnergiaFalsa& dona;
    };
    int ativas = 0;
    std::vector<std::string> motivos;

    std::unique_ptr<Atividade> manterAcordado(const std::string& motivo) override {
        motivos.push_back(motivo);
        return std::make_unique<AtividadeFalsa>(*this);
    }
};

struct VolumesFalsos final : FeskNotch::Volumes {
    // By mount point. A path's UUID is the one of the longest mount point it lies under.
    std::map<std::filesystem::path, std::string> uuids;
    std::map<std::filesystem::path, std::string> nomes;
    std::vector<std::filesystem::path> ejetados;
    bool ejetarDaCerto = true;

    std::optional<std::string> uuid(const std::filesystem::path& caminho) const override {
        std::optional<std::string> achado;
        std::size_t maior = 0;
        const std::string texto = caminho.lexically_normal().string();
        for (const auto& [ponto, id] : uuids) {
            const std::string raiz = ponto.string();
            const bool dentro = texto == raiz || (texto.size() > raiz.size() &&
                                                  texto.compare(0, raiz.size(), raiz) == 0 &&
                                                  (raiz == "/" || texto[raiz.size()] == '/'));
            if (dentro && raiz.size() >= maior) {
                maior = raiz.size();
                achado = id;
            }
        }
        return achado;
    }
    bool eVolume(const std::filesystem::path& caminho) const override {
        return uuids.count(caminho.lexically_normal()) > 0 || nomes.count(caminho) > 0;
    }
    std::optional<std::string> nome(const std::filesystem::path& caminho) const override {
        const auto it = nomes.find(caminho);
        if (it != nomes.end()) return it->second;
        if (!eVolume(caminho)) return std::nullopt;
        return caminho.filename().string();
    }
    void ejetar(const std::filesystem::path& caminho, std::function<void(bool)> feito) override {
        ejetados.push_back(caminho);
        feito(ejetarDaCerto);
    }
};

struct RedeFalsa final : FeskNotch::Rede {
    int iniciada = 0;
    void iniciar() override { ++iniciada; }
};

struct ReveladorFalso final : FeskNotch::Revelador {
    std::vector<std::filesystem::path> revelados;
    void revelar(const std::filesystem::path& caminho) override { revelados.push_back(caminho); }
};

struct PerguntasFalsas final : FeskNotch::Perguntas {
    bool sair = false;
    int perguntasDeSaida = 0;
    std::optional<std::filesystem::path> pasta;
    std::vector<std::string> mensagens;

    bool confirmarSaida() override {
        ++perguntasDeSaida;
        return sair;
    }
    std::optional<std::filesystem::path> escolherPasta(const std::string& mensagem) override {
        mensagens.push_back(mensagem);
        return pasta;
    }
};

struct AtualizacoesFalsas final : FeskNotch::Atualizacoes {
    std::function<std::optional<FeskNotch::Atualizador::Versao>()> aoProcurar = [] {
        return std::nullopt;
    };
    std::function<void(const FeskNotch::Atualizador::Versao&)> aoPreparar = [](const auto&) {};
    std::function<void(const FeskNotch::Atualizador::Versao&)> aoInstalar = [](const auto&) {};
    std::optional<std::string> pronta;

    std::optional<FeskNotch::Atualizador::Versao> procurar() override { return aoProcurar(); }
    void preparar(const FeskNotch::Atualizador::Versao& versao) override { aoPreparar(versao); }
    void instalar(const FeskNotch::Atualizador::Versao& versao) override { aoInstalar(versao); }
    std::optional<std::string> versaoPronta() override { return pronta; }
};

// Every port of the model, faked; `ambiente()` hands them to a model.
struct AmbienteFalso {
    AgendaFalsa agenda;
    NotificacoesFalsas notificacoes;
    EnergiaFalsa energia;
    VolumesFalsos volumes;
    RedeFalsa rede;
    ReveladorFalso revelador;
    PerguntasFalsas perguntas;
    AtualizacoesFalsas atualizacoes;
    bool podeRecolher = true;
    int encerramentos = 0;

    FeskNotch::Ambiente ambiente() {
        return {.agenda = agenda,
                .notificacoes = notificacoes,
                .energia = energia,
                .volumes = volumes,
                .rede = rede,
                .revelador = revelador,
                .perguntas = perguntas,
                .atualizacoes = atualizacoes,
                .podeRecolher = [this] { return podeRecolher; },
                .encerrar = [this] { ++encerramentos; }};
    }
};

}  // namespace FeskTestes
