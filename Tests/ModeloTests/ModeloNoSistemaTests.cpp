// The model over the system's own adapters, uploading to fesk-drive-local: logind (played by
// python3-dbusmock on a bus of the test's own) around a sleep, and the kernel's mount table (in a
// mount namespace of the test's own) when the disk under loose files goes away and comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AmbienteFalso.h"
#include "BarramentoPrivado.h"
#include "CasaTemporaria.h"
#include "EspacoDeMontagem.h"
#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Plataforma/Linux/EnergiaDoLogind.h"
#include "FeskNotch/Plataforma/Linux/VolumesDoLinux.h"
#include "LogindSimulado.h"
#include "ModeloDeTeste.h"
#include "PastaTemporaria.h"
#include "ProcessarEventos.h"
#include "Retencao.h"
#include "ServicoLocal.h"

using namespace FeskNotch;
using FeskTestes::acompanhar;
using FeskTestes::processarAte;
using FeskTestes::registro;
namespace fs = std::filesystem;

namespace {

using Estado = ItemFila::Estado;

// The model's ports: the fakes, but for the one given, and the local service as the client.
Ambiente ambienteCom(FeskTestes::AmbienteFalso& falso, FeskTestes::ServicoLocal& servico,
                     Energia* energia, Volumes* volumes) {
    return {.agenda = falso.agenda,
            .notificacoes = falso.notificacoes,
            .energia = energia ? *energia : falso.energia,
            .volumes = volumes ? *volumes : falso.volumes,
            .rede = falso.rede,
            .revelador = falso.revelador,
            .perguntas = falso.perguntas,
            .atualizacoes = falso.atualizacoes,
            .cliente = [&servico] { return std::optional(servico.api()); }};
}

class ComLogind : public testing::Test {
protected:
    ComLogind() { acompanhar(modelo, vistos); }

    // The locks logind holds now, each as "what|mode", sorted.
    std::vector<std::string> travas() const {
        std::vector<std::string> lista;
        for (const auto& trava : FeskTestes::LogindSimulado::travas(barramento.conexao())) {
            // "what|who|why|mode"
            lista.push_back(trava.substr(0, trava.find('|')) + trava.substr(trava.rfind('|')));
        }
        std::sort(lista.begin(), lista.end());
        return lista;
    }

    void prepararParaDormir(bool dormir) {
        ASSERT_TRUE(FeskTestes::LogindSimulado::prepararParaDormir(barramento.conexao(), dormir));
    }

    FeskTestes::BarramentoPrivado barramento;
    // Before the adapter, which asks for its sleep delay as it is made.
    bool simulado = (barramento.simular("logind", FeskTestes::LogindSimulado::servico), true);
    FeskTestes::CasaTemporaria casa;
    FeskTestes::ServicoLocal servico;
    FeskTestes::AmbienteFalso falso;
    EnergiaDoLogind energia{barramento.conexao()};
    Geometria geometria;
    Modelo modelo{geometria, ambienteCom(falso, servico, &energia, nullptr)};
    std::map<QUuid, ItemFila> vistos;
};

TEST_F(ComLogind, AnUploadBlocksOnlyIdleSleepAndASuspendWaitsForItsPauseAndSave) {
    fs::create_directories(casa.casa() / "Fotos");
    std::ofstream(casa.casa() / "Fotos" / "a.jpg") << std::string(5000, 'a');
    ItemFila item;
    item.nome = "Fotos";
    item.pasta = casa.casa() / "Fotos";
    ASSERT_TRUE(modelo.opcoes().manterAcordado) << "on unless the user turned it off";
    modelo.aplicarOpcoes(std::nullopt);
    // The one file's PUT, so the upload stays under way.
    FeskTestes::Retencao envio(*servico, "put");

    modelo.itens({item});
    modelo.proximo();
    processarAte([&] { return !servico->pedidos("put").empty(); });
    processarAte([&] { return travas().size() == 2; });
    EXPECT_EQ(travas(), (std::vector<std::string>{"idle|block", "sleep|delay"}));

    // What held while the model heard of the sleep, after its own handler had run.
    struct NoSono {
        Estado estado;
        nlohmann::json fila;
        std::vector<std::string> travas;
    };
    std::optional<NoSono> noSono;
    QObject::connect(&energia, &Energia::vaiDormir, [&] {
        noSono =
            NoSono{.estado = modelo.itens().at(0).estado,
                   .fila = nlohmann::json::parse(Ajustes::padrao().dados("fila").value_or("null")),
                   .travas = travas()};
    });
    prepararParaDormir(true);
    processarAte([&] { return noSono.has_value(); });
    EXPECT_EQ(noSono->estado, Estado::esperando);
    ASSERT_TRUE(noSono->fila.is_array());
    ASSERT_EQ(noSono->fila.size(), 1u);
    EXPECT_EQ(noSono->fila[0]["nome"], "Fotos");
    EXPECT_EQ(noSono->fila[0]["pausado"], false);
    EXPECT_EQ(noSono->travas, (std::vector<std::string>{"idle|block", "sleep|delay"}))
        << "the sleep waited for the pause";
    // The delay goes once the pause is saved, the idle lock once the stopped upload has ended.
    processarAte([&] { return travas().empty(); });
    EXPECT_TRUE(modelo.dormindo());
    EXPECT_EQ(modelo.itens().at(0).estado, Estado::esperando);

    envio.soltar();
    const auto putsNoSono = servico->pedidos("put").size();
    FeskTestes::rodarEventosPor(200);
    EXPECT_EQ(servico->pedidos("put").size(), putsNoSono) << "nothing is sent while asleep";

    prepararParaDormir(false);
    processarAte([&] { return vistos.at(item.id).estado == Estado::concluido; });
    EXPECT_FALSE(modelo.dormindo());
    ASSERT_TRUE(vistos.at(item.id).backup);
    EXPECT_EQ(servico->conteudo(*vistos.at(item.id).backup, "a.jpg"), std::string(5000, 'a'));
    processarAte([&] { return travas() == std::vector<std::string>{"sleep|delay"}; });
}

// Loose files on a disk: a folder of the test's own bound onto a mount point and taken away
// again, in a mount namespace where the test runs itself once more; the kernel's mount table tells
// the model, wired as the controller wires it.
TEST(DiscoSobArquivosSoltos, PulledMidUploadItPausesWithNoMoreRequestsAndPluggedBackItResumes) {
    const char* ponto = std::getenv("FESK_DISCO_EM");
    const char* origem = std::getenv("FESK_DISCO_DE");
    if (ponto && origem) {
        FeskTestes::CasaTemporaria casa;
        FeskTestes::ServicoLocal servico;
        FeskTestes::AmbienteFalso falso;
        VolumesDoLinux volumes{QDBusConnection(QStringLiteral("nenhuma"))};
        Geometria geometria;
        Modelo modelo{geometria, ambienteCom(falso, servico, nullptr, &volumes)};
        std::map<QUuid, ItemFila> vistos;
        acompanhar(modelo, vistos);
        int montagens = 0;
        QObject::connect(&volumes, &Volumes::montou, &modelo, [&](const fs::path& volume) {
            ++montagens;
            modelo.discoVoltou(volume);
        });
        QObject::connect(&volumes, &Volumes::desmontou, &modelo,
                         [&](const fs::path& volume) { modelo.discoSaiu(volume); });
        const std::string ligar =
            "mount --bind '" + std::string(origem) + "' '" + std::string(ponto) + "'";
        ASSERT_EQ(std::system(ligar.c_str()), 0);
        processarAte([&] { return montagens == 1; }, 10000);

        // The first try of each file, so the upload stays under way.
        FeskTestes::Retencao envios(*servico, "put", 1, 2);
        ItemFila item;
        item.nome = "Soltos";
        item.soltos = {fs::path(ponto) / "IMG_1.jpg", fs::path(ponto) / "IMG_2.jpg"};
        modelo.itens({item});
        modelo.proximo();
        processarAte([&] { return !servico->pedidos("put").empty(); });
        ASSERT_EQ(falso.energia.ativas, 1);

        ASSERT_EQ(std::system(("umount -l '" + std::string(ponto) + "'").c_str()), 0);
        processarAte([&] { return modelo.itens().at(0).estado == Estado::pausado; }, 10000);
        EXPECT_EQ(modelo.itens().at(0).motivo, Modelo::motivoDiscoDesconectado);
        const std::string linha = "] disco saiu no meio do envio: Cartao X\n";
        EXPECT_NE(registro().find(linha), std::string::npos) << registro();
        // The stopped upload ends, and nothing else starts.
        envios.soltar();
        processarAte([&] { return falso.energia.ativas == 0; });
        FeskTestes::rodarEventosPor(300);
        EXPECT_LE(servico->pedidos("put").size(), 2u) << "at most the first try of each file";
        EXPECT_EQ(modelo.itens().at(0).estado, Estado::pausado);
        EXPECT_TRUE(servico->pedidos("step:fail").empty()) << "nothing was given up";

        servico->limparFalhas();
        ASSERT_EQ(std::system(ligar.c_str()), 0);
        processarAte([&] { return vistos.at(item.id).estado == Estado::concluido; });
        ASSERT_TRUE(vistos.at(item.id).backup);
        for (const char* nome : {"IMG_1.jpg", "IMG_2.jpg"})
            EXPECT_EQ(servico->conteudo(*vistos.at(item.id).backup, nome),
                      std::string(3000, nome[4]));
        ASSERT_EQ(std::system(("umount '" + std::string(ponto) + "'").c_str()), 0);
        return;
    }
    if (!FeskTestes::EspacoDeMontagem::permitido()) {
        GTEST_SKIP() << "user namespaces are not allowed here";
    }
    FeskTestes::PastaTemporaria pasta;
    const auto disco = pasta / "Cartao X";
    const auto arquivos = pasta / "arquivos";
    fs::create_directories(disco);
    for (const char* nome : {"IMG_1.jpg", "IMG_2.jpg"})
        pasta.escrever(fs::path("arquivos") / nome, std::string(3000, nome[4]));
    EXPECT_EQ(FeskTestes::EspacoDeMontagem::rodar(
                  "DiscoSobArquivosSoltos.*",
                  {{"FESK_DISCO_EM", disco.string()}, {"FESK_DISCO_DE", arquivos.string()}}),
              0);
}

}  // namespace
