#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QUrl>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "AmbienteFalso.h"
#include "CasaTemporaria.h"
#include "FeskNotch/Modelo/Modelo.h"

namespace FeskTestes {

// A model whose searches and uploads are only counted: nothing leaves the machine.
class ModeloContado : public FeskNotch::Modelo {
public:
    using Modelo::Modelo;

    int buscasImediatas = 0;
    int buscasAdiadas = 0;
    std::vector<FeskNotch::ItemFila> enviados;

protected:
    void agendarBusca(bool imediata) override { ++(imediata ? buscasImediatas : buscasAdiadas); }
    void enviar(const FeskNotch::ItemFila& item, const FeskCore::DriveAPI&) override {
        enviados.push_back(item);
    }
};

// A geometry that stands for any screen.
class GeometriaFixa : public FeskNotch::Geometria {
public:
    GeometriaFixa(QSizeF notch, bool temNotch) { notchMedido(notch, temNotch); }
};

// A temporary home, the fake ports and a counted model on the initial geometry.
class ComModeloContado : public testing::Test {
protected:
    CasaTemporaria casa;
    AmbienteFalso falso;
    FeskNotch::Geometria geometria;
    ModeloContado modelo{geometria, falso.ambiente()};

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
