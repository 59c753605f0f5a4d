#include "FeskNotch/Servicos/Registro.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

#include "CasaTemporaria.h"
#include "FeskNotch/Servicos/Disco.h"

using namespace FeskNotch;

namespace {

class RegistroTest : public testing::Test {
protected:
    ~RegistroTest() override { Registro::esperar(); }

    std::filesystem::path log() const { return casa_.estado() / "fesk.notch" / "fesk.notch.log"; }
    std::filesystem::path antigo() const { return log().string() + ".1"; }

    static std::string lido(const std::filesystem::path& arquivo) {
        return Disco::ler(arquivo).value_or("<sem arquivo>");
    }

    static std::filesystem::perms modo(const std::filesystem::path& caminho) {
        return std::filesystem::status(caminho).permissions();
    }

    // Seconds since 1970 of a "yyyy-MM-dd HH:mm:ss" local stamp.
    static std::time_t instante(const std::string& carimbo) {
        std::tm local{};
        strptime(carimbo.c_str(), "%Y-%m-%d %H:%M:%S", &local);
        local.tm_isdst = -1;
        return std::mktime(&local);
    }

    FeskTestes::CasaTemporaria casa_;
};

TEST_F(RegistroTest, APrimeiraLinhaCriaAPastaEOArquivoComEla) {
    const auto antes = std::time(nullptr);
    Registro::anotar("envio falhou: Fotos\nsegunda\r\nlinha");
    Registro::esperar();
    const auto depois = std::time(nullptr);

    EXPECT_EQ(Registro::arquivo(), log());
    const std::string conteudo = lido(log());
    std::smatch partes;
    ASSERT_TRUE(std::regex_match(
        conteudo, partes,
        std::regex(
            R"((\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}) \[0\] envio falhou: Fotos segunda  linha\n)")))
        << conteudo;
    EXPECT_GE(instante(partes[1]), antes);
    EXPECT_LE(instante(partes[1]), depois);
    EXPECT_FALSE(std::filesystem::exists(antigo()));
}

TEST_F(RegistroTest, OLogSoGiraQuandoPassaDoLimite) {
    struct Caso {
        std::uintmax_t tamanho;
        bool gira;
    };
    const Caso casos[] = {{Registro::limiteParaGirar, false},
                          {Registro::limiteParaGirar + 1, true}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.tamanho);
        std::filesystem::create_directories(log().parent_path());
        const std::string cheio(caso.tamanho, 'x');
        std::ofstream(log(), std::ios::binary | std::ios::trunc) << cheio;
        std::ofstream(antigo(), std::ios::binary | std::ios::trunc) << "o mais antigo\n";

        Registro::anotar("nova");
        Registro::esperar();

        const std::string atual = lido(log());
        ASSERT_TRUE(atual.ends_with(" [0] nova\n"));
        if (caso.gira) {
            EXPECT_EQ(lido(antigo()), cheio);
            EXPECT_EQ(atual.find('x'), std::string::npos);
            EXPECT_EQ(std::count(atual.begin(), atual.end(), '\n'), 1);
        } else {
            EXPECT_TRUE(atual.starts_with(cheio));
            EXPECT_EQ(std::count(atual.begin() + cheio.size(), atual.end(), '\n'), 1);
            EXPECT_EQ(lido(antigo()), "o mais antigo\n");
        }
    }
}

TEST_F(RegistroTest, SoODonoLeOLogEACopiaGirada) {
    const mode_t antes = ::umask(022);
    Registro::anotar(std::string(Registro::limiteParaGirar, 'x'));
    Registro::anotar("depois de girar");
    Registro::esperar();
    ::umask(antes);

    ASSERT_TRUE(lido(antigo()).find('x') != std::string::npos);
    EXPECT_EQ(modo(log().parent_path()), std::filesystem::perms(0700));
    EXPECT_EQ(modo(log()), std::filesystem::perms(0600));
    EXPECT_EQ(modo(antigo()), std::filesystem::perms(0600));
}

TEST_F(RegistroTest, LinhasDeMuitasThreadsSaemNaOrdemDasChamadas) {
    constexpr int threads = 8;
    constexpr int porThread = 200;
    std::mutex vez;
    int proxima = 0;
    std::vector<std::thread> grupo;
    for (int t = 0; t < threads; ++t) {
        grupo.emplace_back([&] {
            for (int i = 0; i < porThread; ++i) {
                std::lock_guard trava(vez);
                Registro::anotar("linha " + std::to_string(proxima++));
            }
        });
    }
    for (auto& thread : grupo)
        thread.join();
    Registro::esperar();

    std::istringstream linhas(lido(log()));
    int esperada = 0;
    for (std::string linha; std::getline(linhas, linha); ++esperada)
        ASSERT_TRUE(linha.ends_with("] linha " + std::to_string(esperada))) << linha;
    EXPECT_EQ(esperada, threads * porThread);
}

}  // namespace
