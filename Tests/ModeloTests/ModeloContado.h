#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QUrl>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

#include "ModeloDeTeste.h"

namespace FeskTestes {

// A model whose uploads are only recorded and whose searches only counted.
class ModeloContado : public ModeloDeTeste {
public:
    using ModeloDeTeste::ModeloDeTeste;

    int buscasImediatas = 0;
    int buscasAdiadas = 0;

protected:
    void agendarBusca(bool imediata) override { ++(imediata ? buscasImediatas : buscasAdiadas); }
};

// A geometry that stands for any screen.
class GeometriaFixa : public FeskNotch::Geometria {
public:
    GeometriaFixa(QSizeF notch, bool temNotch) { notchMedido(notch, temNotch); }
};

// A temporary home, the fake ports and a counted model on the initial geometry. Without a
// `cliente` the dispatcher starts nothing, so queued items stay as they were made.
class ComModeloContado : public testing::Test {
protected:
    FeskNotch::Ambiente ambiente() {
        auto ambiente = falso.ambiente();
        ambiente.cliente = [this] { return cliente; };
        return ambiente;
    }
    // A client that is never reached: the uploads of these tests send nothing.
    static FeskCore::DriveAPI clienteMudo() {
        return FeskCore::DriveAPI(*FeskCore::Url::ler("http://127.0.0.1:9/"), "chave",
                                  std::make_shared<FeskCore::Sessao>());
    }

    // A path in the home.
    std::filesystem::path c(const std::filesystem::path& relativo) const {
        return casa.casa() / relativo;
    }
    // Writes a file in the home, making the folders on the way.
    std::filesystem::path escrever(const std::filesystem::path& relativo,
                                   std::string_view conteudo = "x") {
        const auto arquivo = c(relativo);
        std::filesystem::create_directories(arquivo.parent_path());
        std::ofstream(arquivo, std::ios::binary) << conteudo;
        return arquivo;
    }

    CasaTemporaria casa;
    AmbienteFalso falso;
    FeskNotch::Geometria geometria;
    std::optional<FeskCore::DriveAPI> cliente;
    ModeloContado modelo{geometria, ambiente()};
};

// The pending waits in whole microseconds (times here are sums of seconds, not exact).
inline std::vector<long long> pendentesEmMicros(const AgendaFalsa& agenda) {
    std::vector<long long> micros;
    for (const double espera : agenda.pendentes())
        micros.push_back(std::llround(espera * 1e6));
    return micros;
}

// The file URL of a path, every byte but "/" percent-encoded.
inline QUrl urlDe(const std::filesystem::path& caminho) {
    return QUrl::fromEncoded("file://" +
                             QByteArray::fromStdString(caminho.string()).toPercentEncoding("/"));
}

}  // namespace FeskTestes
