#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QUuid>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "AmbienteFalso.h"
#include "CasaTemporaria.h"
#include "FeskCore/Base/Sessao.h"
#include "FeskCore/Base/Url.h"
#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Servicos/Disco.h"
#include "FeskNotch/Servicos/Registro.h"

namespace FeskTestes {

// A model whose uploads only record that they were started; the test ends each one by setting
// the item's state and calling terminouEnvio(), as the upload does.
class ModeloDeTeste : public FeskNotch::Modelo {
public:
    using Modelo::agendarBusca;
    using Modelo::andamentoAtual;
    using Modelo::anotarEnviado;
    using Modelo::atualizandoIndice;
    using Modelo::diario;
    using Modelo::Modelo;
    using Modelo::terminouEnvio;
    using Modelo::tokenDaTarefa;

    // Each item as handed to its upload, in the order of the starts.
    std::vector<FeskNotch::ItemFila> envios;

protected:
    void enviar(const FeskNotch::ItemFila& item, const FeskCore::DriveAPI&) override {
        envios.push_back(item);
    }
};

// Runs what the event loop holds now (the queued start of an upload among it).
inline void rodarEventos() {
    QCoreApplication::processEvents();
}

// The log as written so far.
inline std::string registro() {
    FeskNotch::Registro::esperar();
    return FeskNotch::Disco::ler(FeskNotch::Registro::arquivo()).value_or("");
}

// One item's record in the journal of what the items sent, as the disk holds it: its paths in the
// order written, and the state its lines give.
struct NoDiario {
    std::vector<std::string> enviados;
    // The last line says a run of its upload is under way.
    bool enviando = false;
    bool incompleto = false;
};

inline std::map<QUuid, NoDiario> diarioNoDisco() {
    std::map<QUuid, NoDiario> itens;
    std::istringstream linhas(
        FeskNotch::Disco::ler(FeskNotch::Modelo::arquivoDoDiario()).value_or(""));
    for (std::string linha; std::getline(linhas, linha);) {
        // A line being written as it is read comes whole at the next reading.
        const auto json = nlohmann::json::parse(linha, nullptr, false);
        if (json.is_discarded()) continue;
        auto& item =
            itens[QUuid::fromString(QString::fromStdString(json.at("item").get<std::string>()))];
        for (const auto& caminho : json.value("enviados", nlohmann::json::array()))
            item.enviados.push_back(caminho.get<std::string>());
        item.enviando = json.at("enviando").get<bool>();
        item.incompleto = item.incompleto || json.value("incompleto", false);
    }
    return itens;
}

// Keeps in `vistos` every state each item went through, the last one kept: a finished queue is
// emptied.
inline void acompanhar(FeskNotch::Modelo& modelo, std::map<QUuid, FeskNotch::ItemFila>& vistos) {
    QObject::connect(&modelo, &FeskNotch::Modelo::alterouItens, [&modelo, &vistos] {
        for (const auto& item : modelo.itens())
            vistos[item.id] = item;
    });
}

// A home of its own, fake ports and a model over them whose client is `cliente`.
struct ComModelo {
    FeskNotch::Ambiente ambiente() {
        auto ambiente = falso.ambiente();
        ambiente.cliente = [this] { return cliente; };
        return ambiente;
    }

    // An item of a folder, waiting.
    static FeskNotch::ItemFila pasta(const std::string& nome,
                                     FeskNotch::ItemFila::Estado estado = {}) {
        FeskNotch::ItemFila item;
        item.nome = nome;
        item.pasta = "/dados/" + nome;
        item.estado = estado;
        return item;
    }

    CasaTemporaria casa;
    AmbienteFalso falso;
    FeskNotch::Geometria geometria;
    // Never reached: the uploads of these tests do not send anything.
    std::optional<FeskCore::DriveAPI> cliente = FeskCore::DriveAPI(
        *FeskCore::Url::ler("http://127.0.0.1:9/"), "chave", std::make_shared<FeskCore::Sessao>());
    ModeloDeTeste modelo{geometria, ambiente()};
};

}  // namespace FeskTestes
