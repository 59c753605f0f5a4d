#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "CasaTemporaria.h"
#include "FeskNotch/Servicos/Ajustes.h"
#include "FeskNotch/Servicos/ArquivoDaChave.h"
#include "FeskNotch/Servicos/Chaveiro.h"
#include "FeskNotch/Servicos/Disco.h"
#include "SemPrivilegios.h"

using namespace FeskNotch;

namespace {

// A legacy keychain that may hold one item and counts what is asked of it.
class ChaveiroFalso : public Chaveiro::Guarda {
public:
    std::optional<std::string> ler() override {
        ++leituras;
        return item;
    }
    void apagar() override {
        ++exclusoes;
        item.reset();
    }

    std::optional<std::string> item;
    int leituras = 0;
    int exclusoes = 0;
};

class ChaveTest : public testing::Test {
protected:
    ChaveTest() { Chaveiro::instalar(chaveiro_); }
    ~ChaveTest() override { Chaveiro::instalar(nullptr); }

    std::filesystem::path pasta() const { return casa_.dados() / "fesk.notch"; }
    std::filesystem::path arquivo() const { return pasta() / "chave"; }

    void escreverArquivo(const std::string& conteudo) const {
        std::filesystem::create_directories(pasta());
        std::ofstream(arquivo(), std::ios::binary) << conteudo;
    }

    std::optional<bool> flag() const { return Ajustes::padrao().booleano("chaveForaDoChaveiro"); }

    static unsigned modo(const std::filesystem::path& caminho) {
        struct stat estado {};
        stat(caminho.c_str(), &estado);
        return estado.st_mode & 07777;
    }

    FeskTestes::CasaTemporaria casa_;
    std::shared_ptr<ChaveiroFalso> chaveiro_ = std::make_shared<ChaveiroFalso>();
};

TEST_F(ChaveTest, ALeituraDevolveAChaveSemBrancosNasPontas) {
    struct Caso {
        std::string conteudo;
        std::string chave;
    };
    const Caso casos[] = {
        {"abc123", "abc123"},
        {"abc123\n", "abc123"},
        {" \t abc 123 \r\n  \n", "abc 123"},
        {"\u00a0\u3000abc\u2028", "abc"},
        {"chave-ção", "chave-ção"},
    };
    Ajustes::padrao().definirBooleano("chaveForaDoChaveiro", true);
    for (const auto& caso : casos) {
        escreverArquivo(caso.conteudo);
        EXPECT_EQ(Ajustes::chave(), caso.chave) << caso.conteudo;
        EXPECT_EQ(Disco::ler(arquivo()), caso.conteudo);
    }
    EXPECT_EQ(chaveiro_->leituras, 0);
}

TEST_F(ChaveTest, ArquivoInutilizavelLeComoAusenteEFicaNoLugar) {
    Ajustes::padrao().definirBooleano("chaveForaDoChaveiro", true);
    for (const std::string& conteudo :
         {std::string(" \n\t "), std::string(), std::string("ab\xff")}) {
        escreverArquivo(conteudo);
        EXPECT_EQ(Ajustes::chave(), std::nullopt);
        EXPECT_EQ(Disco::ler(arquivo()), conteudo);
    }
    std::filesystem::remove(arquivo());
    std::filesystem::create_directories(arquivo() / "dentro");
    EXPECT_EQ(Ajustes::chave(), std::nullopt);
    EXPECT_EQ(chaveiro_->leituras, 0);
}

TEST_F(ChaveTest, ArquivoIlegivelParaOUsuarioLeComoAusente) {
    escreverArquivo("segredo");
    Ajustes::padrao().definirBooleano("chaveForaDoChaveiro", true);
    std::filesystem::permissions(casa_.raiz().caminho(), std::filesystem::perms(0755));
    std::filesystem::permissions(casa_.configuracao() / "fesk.notch" / "ajustes.json",
                                 std::filesystem::perms(0644));
    for (const auto& pasta : {casa_.dados(), pasta()})
        std::filesystem::permissions(pasta, std::filesystem::perms(0755));
    std::filesystem::permissions(arquivo(), std::filesystem::perms(0600));

    EXPECT_EQ(FeskTestes::semPrivilegios([] { return Ajustes::chave().value_or("<ausente>"); }),
              "<ausente>");
}

TEST_F(ChaveTest, GravarDeixaArquivo0600EPasta0700MesmoSobreUmaPastaMaisAberta) {
    for (const bool pastaExistia : {false, true}) {
        SCOPED_TRACE(pastaExistia);
        std::filesystem::remove_all(pasta());
        if (pastaExistia) {
            std::filesystem::create_directories(pasta());
            std::filesystem::permissions(pasta(), std::filesystem::perms(0755));
        }
        Ajustes::chave(std::optional<std::string>("k-" + std::to_string(pastaExistia)));
        EXPECT_EQ(Disco::ler(arquivo()), "k-" + std::to_string(pastaExistia));
        EXPECT_EQ(modo(arquivo()), 0600u);
        EXPECT_EQ(modo(pasta()), 0700u);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pasta()), {}), 1);
    }
}

TEST_F(ChaveTest, GravarGuardaSemAlterarEAusenteOuVazioApaga) {
    Ajustes::chave(std::optional<std::string>(" com brancos \n"));
    EXPECT_EQ(Disco::ler(arquivo()), " com brancos \n");
    EXPECT_EQ(Ajustes::chave(), "com brancos");
    EXPECT_EQ(flag(), true);

    for (const auto& apagar : {std::optional<std::string>(""), std::optional<std::string>()}) {
        ArquivoDaChave::salvar("outra");
        chaveiro_->item = "antiga";
        Ajustes::chave(apagar);
        EXPECT_FALSE(std::filesystem::exists(arquivo()));
        EXPECT_EQ(Ajustes::chave(), std::nullopt);
        EXPECT_EQ(chaveiro_->item, std::nullopt);
    }
    EXPECT_EQ(chaveiro_->leituras, 0);
    EXPECT_EQ(chaveiro_->exclusoes, 3);
}

TEST_F(ChaveTest, AChaveDoChaveiroMudaUmaVezParaOArquivo) {
    chaveiro_->item = "da-keychain\n";
    EXPECT_EQ(Ajustes::chave(), "da-keychain\n");
    EXPECT_EQ(flag(), true);
    EXPECT_EQ(chaveiro_->item, std::nullopt);
    EXPECT_EQ(Disco::ler(arquivo()), "da-keychain\n");
    EXPECT_EQ(modo(arquivo()), 0600u);

    EXPECT_EQ(Ajustes::chave(), "da-keychain");
    EXPECT_EQ(chaveiro_->leituras, 1);
}

TEST_F(ChaveTest, OChaveiroVazioEPerguntadoUmaSoVez) {
    EXPECT_EQ(Ajustes::chave(), std::nullopt);
    EXPECT_EQ(flag(), true);
    chaveiro_->item = "chegou-depois";
    EXPECT_EQ(Ajustes::chave(), std::nullopt);
    EXPECT_EQ(chaveiro_->leituras, 1);
    EXPECT_FALSE(std::filesystem::exists(arquivo()));
}

TEST_F(ChaveTest, SemChaveiroNoSistemaALeituraSoMarcaAFlag) {
    Chaveiro::instalar(nullptr);
    EXPECT_EQ(Ajustes::chave(), std::nullopt);
    EXPECT_EQ(flag(), true);
    EXPECT_FALSE(std::filesystem::exists(pasta()));
}

}  // namespace
