#include "FeskCore/Andamento.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace FeskCore;
using Arquivo = Andamento::Arquivo;

TEST(Andamento, RegistroNovoTemFotoVazia) {
    const Andamento andamento;
    EXPECT_EQ(andamento.foto(), Andamento::Foto{});
    EXPECT_FALSE(andamento.foto().fase.has_value());
}

TEST(Andamento, BytesEmVooContamEPassamParaProntosAoConcluir) {
    Andamento andamento;
    andamento.pular(1000, true);
    andamento.pular(300, false);
    andamento.comecarArquivo("a", "a.mov", 500);
    andamento.transferindo("a#1", "a", 100, 100);
    andamento.transferindo("a#2", "a", 50, 50);
    andamento.transferindo("a#1", "a", 250, 150);

    auto foto = andamento.foto();
    EXPECT_EQ(foto.feito, 1300 + 250 + 50);
    EXPECT_EQ(foto.rede, 300);
    EXPECT_EQ(foto.arquivosProntos, 1);
    EXPECT_EQ(foto.arquivos, (std::vector<Arquivo>{{"a", "a.mov", 500, 300, false}}));

    // Each transfer finishes with its size: the snapshot's total does not jump.
    andamento.concluir("a#1", 250);
    andamento.concluir("a#2", 50);
    EXPECT_EQ(andamento.foto(), foto);

    // A key no longer (or never) in flight still adds its bytes.
    andamento.concluir("desconhecida", 10);
    EXPECT_EQ(andamento.foto().feito, foto.feito + 10);
}

TEST(Andamento, DeltasNaoPositivosEArquivosInativos) {
    Andamento andamento;
    andamento.comecarArquivo("a", "a.jpg", 100);
    andamento.transferindo("a#0", "a", 60, 60);
    andamento.transferindo("a#0", "a", 60, 0);
    andamento.transferindo("a#0", "a", 40, -20);
    // A file that is not active: only the transfer's bytes and the network count change.
    andamento.transferindo("b#0", "b", 70, 70);

    const auto foto = andamento.foto();
    EXPECT_EQ(foto.rede, 130);
    EXPECT_EQ(foto.feito, 40 + 70);
    EXPECT_EQ(foto.arquivos, (std::vector<Arquivo>{{"a", "a.jpg", 100, 40, false}}));
}

TEST(Andamento, LargarEDesfazerTiramBytes) {
    Andamento andamento;
    andamento.comecarArquivo("a", "a.jpg", 100);
    andamento.transferindo("a#0", "a", 80, 80);

    // Nothing in flight under that key: no change at all, the file's bytes included.
    andamento.largar("a#9", "a");
    EXPECT_EQ(andamento.foto().feito, 80);
    EXPECT_EQ(andamento.foto().arquivos.front().feito, 80);

    andamento.largar("a#0", "a");
    auto foto = andamento.foto();
    EXPECT_EQ(foto.feito, 0);
    EXPECT_EQ(foto.rede, 80);
    EXPECT_EQ(foto.arquivos.front().feito, 0);

    // A retry that succeeds and is then rejected by the service's check.
    andamento.transferindo("a#0", "a", 100, 100);
    andamento.concluir("a#0", 100);
    andamento.desfazer(100, "a");
    andamento.desfazer(5, "inativo");
    foto = andamento.foto();
    EXPECT_EQ(foto.feito, -5);
    EXPECT_EQ(foto.rede, 180);
    EXPECT_EQ(foto.arquivos.front().feito, 0);
}

TEST(Andamento, OrdemDeInicioEUltimoConferido) {
    Andamento andamento;
    andamento.comecarArquivo("a", "a.jpg", 10);
    andamento.comecarArquivo("b", "b.jpg", 20);
    andamento.comecarArquivo("c", "c.jpg", 30);
    andamento.transferindo("b#0", "b", 5, 5);

    andamento.terminarArquivo("b", true);
    const Arquivo bConferido{"b", "b.jpg", 20, 20, true};
    EXPECT_EQ(andamento.foto().arquivos,
              (std::vector<Arquivo>{
                  {"a", "a.jpg", 10, 0, false}, {"c", "c.jpg", 30, 0, false}, bConferido}));
    EXPECT_EQ(andamento.foto().arquivosProntos, 1);

    // A failed file leaves the list; the count and the last confirmed file stay.
    andamento.terminarArquivo("a", false);
    // Confirmed without being active: counted, but nothing to show as last.
    andamento.terminarArquivo("fantasma", true);
    EXPECT_EQ(andamento.foto().arquivos,
              (std::vector<Arquivo>{{"c", "c.jpg", 30, 0, false}, bConferido}));
    EXPECT_EQ(andamento.foto().arquivosProntos, 2);

    // Started twice without finishing: listed twice, and one finish removes both.
    andamento.comecarArquivo("d", "d.jpg", 40);
    andamento.comecarArquivo("c", "c2.jpg", 35);
    const Arquivo c2{"c", "c2.jpg", 35, 0, false};
    EXPECT_EQ(andamento.foto().arquivos,
              (std::vector<Arquivo>{c2, {"d", "d.jpg", 40, 0, false}, c2, bConferido}));
    andamento.terminarArquivo("c", true);
    EXPECT_EQ(andamento.foto().arquivos,
              (std::vector<Arquivo>{{"d", "d.jpg", 40, 0, false}, {"c", "c2.jpg", 35, 35, true}}));
    EXPECT_EQ(andamento.foto().arquivosProntos, 3);

    // A file started over after it finished goes to the end, once.
    andamento.comecarArquivo("a", "a.jpg", 10);
    EXPECT_EQ(andamento.foto().arquivos, (std::vector<Arquivo>{{"d", "d.jpg", 40, 0, false},
                                                               {"a", "a.jpg", 10, 0, false},
                                                               {"c", "c2.jpg", 35, 35, true}}));
}

TEST(Andamento, ArquivoAbertoTerminaNaoConferidoEmQualquerSaidaSemTerminar) {
    Andamento andamento;
    {
        auto conferido = andamento.abrirArquivo("a", "a.jpg", 10);
        conferido.terminar(true);
    }
    const Arquivo aConferido{"a", "a.jpg", 10, 10, true};
    EXPECT_EQ(andamento.foto().arquivos, std::vector<Arquivo>{aConferido});
    EXPECT_EQ(andamento.foto().arquivosProntos, 1);

    EXPECT_THROW(
        {
            auto aberto = andamento.abrirArquivo("b", "b.jpg", 20);
            EXPECT_EQ(andamento.foto().arquivos.size(), 2u);
            throw std::runtime_error("falhou");
        },
        std::runtime_error);
    { auto esquecido = andamento.abrirArquivo("c", "c.jpg", 30); }
    EXPECT_EQ(andamento.foto().arquivos, std::vector<Arquivo>{aConferido});
    EXPECT_EQ(andamento.foto().arquivosProntos, 1);
}

TEST(Andamento, TentativaAbertaLargaSeusBytesSeNaoConcluir) {
    Andamento andamento;
    andamento.comecarArquivo("a", "a.jpg", 100);
    {
        auto largada = andamento.abrirTentativa("a#0", "a");
        largada.transferindo(60, 60);
        EXPECT_EQ(andamento.foto().feito, 60);
    }
    EXPECT_EQ(andamento.foto().feito, 0);
    {
        auto concluida = andamento.abrirTentativa("a#0", "a");
        concluida.transferindo(100, 100);
        concluida.concluir(100);
    }
    const auto foto = andamento.foto();
    EXPECT_EQ(foto.feito, 100);
    EXPECT_EQ(foto.rede, 160);
    EXPECT_EQ(foto.arquivos, (std::vector<Arquivo>{{"a", "a.jpg", 100, 100, false}}));
}

TEST(Andamento, FaseDefinidaELimpa) {
    Andamento andamento;
    andamento.definirFase("Registrando arquivos");
    EXPECT_EQ(andamento.foto().fase, "Registrando arquivos");
    andamento.definirFase(std::nullopt);
    EXPECT_FALSE(andamento.foto().fase.has_value());
}

TEST(Andamento, ArquivosIguaisTemOMesmoHash) {
    const Arquivo a{"a", "a.jpg", 10, 3, false};
    Arquivo copia = a;
    EXPECT_EQ(std::hash<Arquivo>{}(a), std::hash<Arquivo>{}(copia));
    copia.conferido = true;
    EXPECT_NE(a, copia);
}

TEST(Andamento, EscritoresConcorrentesMantemAFotoCoerente) {
    constexpr int escritores = 8;
    constexpr int arquivosPorEscritor = 50;
    constexpr int partes = 4;
    constexpr std::int64_t tamanhoParte = 1000;
    constexpr std::int64_t passo = 250;
    constexpr std::int64_t total =
        std::int64_t{escritores} * arquivosPorEscritor * partes * tamanhoParte;

    Andamento andamento;
    std::atomic<bool> terminou = false;
    std::int64_t maiorQuedaVista = 0;
    std::int64_t maiorFeitoVisto = 0;
    std::size_t maisArquivosVistos = 0;
    std::jthread leitor([&] {
        std::int64_t anterior = 0;
        while (!terminou.load()) {
            const auto foto = andamento.foto();
            maiorQuedaVista = std::max(maiorQuedaVista, anterior - foto.feito);
            maiorFeitoVisto = std::max(maiorFeitoVisto, foto.feito);
            maisArquivosVistos = std::max(maisArquivosVistos, foto.arquivos.size());
            anterior = foto.feito;
        }
    });
    {
        std::vector<std::jthread> threads;
        for (int e = 0; e < escritores; ++e) {
            threads.emplace_back([&andamento, e] {
                for (int a = 0; a < arquivosPorEscritor; ++a) {
                    const std::string id = std::to_string(e) + "-" + std::to_string(a);
                    andamento.comecarArquivo(id, id + ".raw", partes * tamanhoParte);
                    for (int p = 1; p <= partes; ++p) {
                        const std::string chave = id + "#" + std::to_string(p);
                        for (std::int64_t enviados = passo; enviados <= tamanhoParte;
                             enviados += passo) {
                            andamento.transferindo(chave, id, enviados, passo);
                        }
                        andamento.concluir(chave, tamanhoParte);
                    }
                    andamento.terminarArquivo(id, true);
                }
            });
        }
    }
    terminou = true;
    leitor.join();

    const auto foto = andamento.foto();
    EXPECT_EQ(foto.feito, total);
    EXPECT_EQ(foto.rede, total);
    EXPECT_EQ(foto.arquivosProntos, escritores * arquivosPorEscritor);
    ASSERT_EQ(foto.arquivos.size(), 1u);
    EXPECT_TRUE(foto.arquivos.front().conferido);
    EXPECT_EQ(foto.arquivos.front().feito, partes * tamanhoParte);
    // Only successful transfers ran: the total never went backwards nor past the job's size.
    EXPECT_EQ(maiorQuedaVista, 0);
    EXPECT_LE(maiorFeitoVisto, total);
    EXPECT_LE(maisArquivosVistos, static_cast<std::size_t>(escritores) + 1);
}
