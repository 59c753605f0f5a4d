// The thumbnails of an item's photos against fesk-drive-local: the item ends after its engine's
// bounded wait, the rest are made afterwards by the model's queue, and the model's end drops
// those still waiting.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AmbienteFalso.h"
#include "CasaTemporaria.h"
#include "FeskCore/MotorDeEnvio.h"
#include "FeskNotch/Modelo/Modelo.h"
#include "ModeloDeTeste.h"
#include "ProcessarEventos.h"
#include "Retencao.h"
#include "ServicoLocal.h"
#include "TempoFalso.h"

using namespace FeskNotch;
using FeskTestes::processarAte;
namespace fs = std::filesystem;

namespace {

const std::vector<std::string> fotos = {"a.jpg", "b.jpg", "c.jpg"};

class MiniaturasTeste : public testing::Test {
protected:
    MiniaturasTeste() {
        const fs::path pasta = casa.casa() / "Fotos";
        fs::create_directories(pasta);
        for (const auto& nome : fotos) {
            QImage imagem(64, 48, QImage::Format_RGB32);
            imagem.fill(QColor(40, 120, static_cast<int>(nome[0]) % 256));
            EXPECT_TRUE(imagem.save(QString::fromStdString((pasta / nome).string()), "JPG"));
        }
        // Only the thumbnails' wait at the end of an upload runs out at once: no other wait of
        // the run lasts that long.
        tempo->aoDormir([this](double segundos) {
            if (segundos == FeskCore::MotorDeEnvio::esperaPelasMiniaturas) tempo->avancar(segundos);
        });
    }

    Ambiente ambiente() {
        auto ambiente = falso.ambiente();
        ambiente.cliente = [this] { return std::optional(servico.api()); };
        return ambiente;
    }

    // Queues the folder and runs the queue until its item has ended; its backup's id.
    std::string enviarFotos() {
        std::map<QUuid, ItemFila> vistos;
        FeskTestes::acompanhar(*modelo, vistos);
        ItemFila item;
        item.nome = "Fotos";
        item.pasta = casa.casa() / "Fotos";
        modelo->itens({item});
        modelo->proximo();
        processarAte([&] { return vistos.contains(item.id) && !vistos[item.id].estado.ativo(); });
        EXPECT_EQ(vistos[item.id].estado.caso(), ItemFila::Estado::concluido);
        return vistos[item.id].backup.value_or("");
    }

    // The photos whose thumbnail the service holds, stored and reported done.
    std::vector<std::string> comMiniatura(const std::string& backup) {
        std::vector<std::string> feitas;
        for (const auto& nome : fotos) {
            const auto arquivo = servico->arquivo(backup, nome);
            if (arquivo && arquivo->miniatura) feitas.push_back(nome);
        }
        return feitas;
    }

    int esperasPelasMiniaturas() {
        const auto esperas = tempo->esperas();
        return static_cast<int>(std::count(esperas.begin(), esperas.end(),
                                           FeskCore::MotorDeEnvio::esperaPelasMiniaturas));
    }

    FeskTestes::ComTempoFalso tempo;
    FeskTestes::CasaTemporaria casa;
    FeskTestes::ServicoLocal servico;
    FeskTestes::AmbienteFalso falso;
    Geometria geometria;
    std::optional<Modelo> modelo{std::in_place, geometria, ambiente()};
};

}  // namespace

TEST_F(MiniaturasTeste, AnItemEndsAfterTheBoundedWaitAndItsThumbnailsAreMadeAfterwards) {
    // The first thumbnail's address is held: none can be made while the item runs.
    FeskTestes::Retencao destino(*servico, "step:thumb");
    const std::string backup = enviarFotos();
    EXPECT_EQ(esperasPelasMiniaturas(), 1);
    processarAte([&] { return destino.segurados() == 1; });
    EXPECT_TRUE(comMiniatura(backup).empty());

    destino.soltar();
    processarAte([&] { return comMiniatura(backup).size() == fotos.size(); });
    EXPECT_EQ(servico->pedidos("step:thumbDone").size(), fotos.size());
}

TEST_F(MiniaturasTeste, TheModelsEndDropsTheThumbnailsStillWaiting) {
    FeskTestes::Retencao destino(*servico, "step:thumb");
    const std::string backup = enviarFotos();
    processarAte([&] { return destino.segurados() == 1; });

    // The held request is cut short; the two behind it never start.
    modelo.reset();
    destino.soltar();
    EXPECT_EQ(servico->pedidos("step:thumb").size(), 1u);
    EXPECT_TRUE(comMiniatura(backup).empty());
}
