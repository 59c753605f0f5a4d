// The upload of one queue item, end to end against fesk-drive-local.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QObject>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AmbienteFalso.h"
#include "CasaTemporaria.h"
#include "FeskNotch/Modelo/CaminhoLocal.h"
#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Servicos/Disco.h"
#include "FeskNotch/Servicos/Registro.h"
#include "ProcessarEventos.h"
#include "ServicoLocal.h"
#include "TempoFalso.h"

using namespace FeskNotch;
using FeskTestes::processarAte;
using FeskTestes::rodarEventosPor;
namespace fs = std::filesystem;

namespace {

using Estado = ItemFila::Estado;

class EnvioTeste : public testing::Test {
protected:
    EnvioTeste() {
        auto opcoes = modelo.opcoes();
        opcoes.avisarAoTerminar = true;
        modelo.opcoes(opcoes);
        falso.volumes.uuids[casa.raiz().caminho()] = "UUID-CASA";
        // Every state each item went through, the last one kept: a finished queue is emptied.
        QObject::connect(&modelo, &Modelo::alterouItens, [this] {
            for (const auto& item : modelo.itens())
                vistos[item.id] = item;
        });
    }

    Ambiente ambiente() {
        auto ambiente = falso.ambiente();
        ambiente.cliente = [this] { return std::optional(servico->api()); };
        return ambiente;
    }

    fs::path c(const fs::path& relativo) const { return casa.casa() / relativo; }
    fs::path escrever(const fs::path& relativo, const std::string& conteudo) {
        const auto arquivo = c(relativo);
        fs::create_directories(arquivo.parent_path());
        std::ofstream(arquivo, std::ios::binary) << conteudo;
        return arquivo;
    }

    static ItemFila pasta(const std::string& nome, const fs::path& caminho) {
        ItemFila item;
        item.nome = nome;
        item.pasta = caminho;
        return item;
    }

    // Queues the items and runs the queue until no upload is under way.
    void rodar(const std::vector<ItemFila>& itens) {
        modelo.itens(itens);
        modelo.proximo();
        esperarOFim();
    }
    void esperarOFim() {
        processarAte([&] {
            return std::none_of(modelo.itens().begin(), modelo.itens().end(),
                                [](const ItemFila& item) { return item.estado.trabalhando(); });
        });
    }

    const ItemFila& visto(const QUuid& id) { return vistos.at(id); }

    std::string registro() const {
        Registro::esperar();
        return Disco::ler(Registro::arquivo()).value_or("");
    }
    int linhasCom(const std::string& trecho) const {
        const auto texto = registro();
        int n = 0;
        for (auto pos = texto.find(trecho); pos != std::string::npos;
             pos = texto.find(trecho, pos + 1))
            ++n;
        return n;
    }

    FeskTestes::CasaTemporaria casa;
    std::optional<FeskTestes::ServicoLocal> servico{std::in_place};
    FeskTestes::AmbienteFalso falso;
    Geometria geometria;
    Modelo modelo{geometria, ambiente()};
    std::map<QUuid, ItemFila> vistos;
};

TEST_F(EnvioTeste, AFolderIsUploadedVerifiedAndFoundAgainByPathAndByIdentity) {
    escrever("Fotos/a.jpg", "aaa");
    escrever("Fotos/sub/b.txt", "bbbb");
    escrever("Fotos/c.mov", "cc");
    const auto primeiro = pasta("Fotos", c("Fotos"));
    rodar({primeiro});

    const auto& fim = visto(primeiro.id);
    EXPECT_EQ(fim.estado, Estado::concluido);
    EXPECT_EQ(fim.total, 9);
    EXPECT_EQ(fim.feito, 9);
    EXPECT_EQ(fim.arquivosTotal, 3);
    EXPECT_EQ(fim.arquivosProntos, 3);
    EXPECT_TRUE(fim.arquivos.empty());
    EXPECT_EQ(fim.lista, nullptr);
    EXPECT_TRUE(fim.backupNovo);
    ASSERT_TRUE(fim.backup);
    const auto backup = *fim.backup;
    EXPECT_EQ((*servico)->conteudo(backup, "a.jpg"), "aaa");
    EXPECT_EQ((*servico)->conteudo(backup, "sub/b.txt"), "bbbb");
    EXPECT_EQ((*servico)->conteudo(backup, "c.mov"), "cc");
    EXPECT_EQ(Ajustes::backupDe(c("Fotos").string()), backup);
    const auto identidade = modelo.identidadeDe(c("Fotos"));
    ASSERT_TRUE(identidade);
    EXPECT_TRUE(identidade->starts_with("id:UUID-CASA:")) << *identidade;
    EXPECT_EQ(Ajustes::backupDe(*identidade), backup);
    EXPECT_EQ(modelo.feitoTitulo(), "Fotos salvo e conferido");
    EXPECT_TRUE(falso.notificacoes.postadas.size() == 1) << "only the queue's summary";

    const auto puts = (*servico)->pedidos("put").size();
    const auto denovo = pasta("Fotos", c("Fotos"));
    rodar({denovo});
    EXPECT_EQ(visto(denovo.id).estado, Estado::concluido);
    EXPECT_EQ(visto(denovo.id).backup, backup);
    EXPECT_FALSE(visto(denovo.id).backupNovo);
    EXPECT_EQ((*servico)->pedidos("put").size(), puts) << "nothing sent again";

    fs::rename(c("Fotos"), c("Fotos de 2024"));
    const auto renomeada = pasta("Fotos de 2024", c("Fotos de 2024"));
    rodar({renomeada});
    EXPECT_EQ(visto(renomeada.id).backup, backup) << "found by its identity";

    struct stat antes {};
    ASSERT_EQ(stat(c("Fotos de 2024").c_str(), &antes), 0);
    fs::remove_all(c("Fotos de 2024"));
    escrever("Outra/novo.jpg", "n");
    struct stat depois {};
    ASSERT_EQ(stat(c("Outra").c_str(), &depois), 0);
    SCOPED_TRACE(antes.st_ino == depois.st_ino ? "the inode was reused" : "a new inode");
    const auto nova = pasta("Outra", c("Outra"));
    rodar({nova});
    EXPECT_NE(visto(nova.id).backup, backup);
    EXPECT_TRUE(visto(nova.id).backupNovo);
}

}  // namespace
