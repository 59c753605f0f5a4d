// The model over the system's own adapters, uploading to fesk-drive-local: the kernel's mount
// table (in a mount namespace of the test's own) when the disk under loose files goes away and
// comes back.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AmbienteFalso.h"
#include "CasaTemporaria.h"
#include "EspacoDeMontagem.h"
#include "EsperarAte.h"
#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Plataforma/Linux/VolumesDoLinux.h"
#include "FeskNotch/Servicos/Disco.h"
#include "FeskNotch/Servicos/Registro.h"
#include "PastaTemporaria.h"
#include "ProcessarEventos.h"
#include "ServicoLocal.h"

using namespace FeskNotch;
using FeskTestes::processarAte;
namespace fs = std::filesystem;

namespace {

using Estado = ItemFila::Estado;

// Holds every storage PUT on the service until opened (for at most half a minute), so an upload
// stays under way; opened at the latest when it goes, so no request of the service waits on it.
class Portao {
public:
    explicit Portao(DriveLocal::Servidor& servidor) {
        servidor.programar({.rota = "put", .vezes = 0, .aoChegar = [aberto = aberto_] {
                                FeskTestes::ate([&] { return aberto->load(); }, 30000);
                            }});
    }
    ~Portao() { abrir(); }
    Portao(const Portao&) = delete;
    Portao& operator=(const Portao&) = delete;

    void abrir() { *aberto_ = true; }

private:
    std::shared_ptr<std::atomic<bool>> aberto_ = std::make_shared<std::atomic<bool>>(false);
};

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

// Every state each item went through, the last one kept: a finished queue is emptied.
void acompanhar(Modelo& modelo, std::map<QUuid, ItemFila>& vistos) {
    QObject::connect(&modelo, &Modelo::alterouItens, [&modelo, &vistos] {
        for (const auto& item : modelo.itens())
            vistos[item.id] = item;
    });
}

std::string registro() {
    Registro::esperar();
    return Disco::ler(Registro::arquivo()).value_or("");
}

void escrever(const fs::path& arquivo, const std::string& conteudo) {
    fs::create_directories(arquivo.parent_path());
    std::ofstream(arquivo, std::ios::binary) << conteudo;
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

        auto portao = std::make_unique<Portao>(*servico);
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
        portao->abrir();
        processarAte([&] { return falso.energia.ativas == 0; });
        FeskTestes::rodarEventosPor(300);
        EXPECT_LE(servico->pedidos("put").size(), 2u) << "at most the first try of each file";
        EXPECT_EQ(modelo.itens().at(0).estado, Estado::pausado);
        EXPECT_TRUE(servico->pedidos("step:fail").empty()) << "nothing was given up";

        portao.reset();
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
        escrever(arquivos / nome, std::string(3000, nome[4]));
    EXPECT_EQ(FeskTestes::EspacoDeMontagem::rodar(
                  "DiscoSobArquivosSoltos.*",
                  {{"FESK_DISCO_EM", disco.string()}, {"FESK_DISCO_DE", arquivos.string()}}),
              0);
}

}  // namespace
