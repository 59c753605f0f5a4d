/*
 * Checks which records a Filtro drops and how many it counts for each reason. A table pairs switch
 * settings with input paths, the paths that must remain in input order, and a tally keyed by the
 * reason's text. The paths become records through one helper that gives them all the same size and
 * date, so only the name can decide.
 */
#include "Caminhos.h"
#include "FeskCore/Filtro.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace FeskCore;
using FeskTestes::caminhos;

namespace {

std::vector<ArquivoLocal> registros(const std::vector<std::string>& caminhos) {
    std::vector<ArquivoLocal> resultado;
    for (const auto& caminho : caminhos)
        resultado.push_back({"/origem/" + caminho, caminho, 1, 2.0});
    return resultado;
}

}  // namespace

TEST(Filtro, ComecaDesligado) {
    const Filtro filtro;
    EXPECT_FALSE(filtro.auxiliares);
    EXPECT_FALSE(filtro.jpgComRaw);
}

TEST(Filtro, DescartaEContaPorMotivoMantendoAOrdem) {
    struct Caso {
        const char* nome;
        Filtro filtro;
        std::vector<std::string> entrada;
        std::vector<std::string> mantidos;
        std::map<std::string, int> contagens;
    };
    // Traced through the last row: a.thm and b.lrv make the 2 previews, a.jpg goes because a.cr2
    // has its name, and b.jpg stays since its only neighbour, b.lrv, is not a raw. In the second
    // row "thm" has no extension and "lrv.txt" another one, so both stay.
    const std::vector<Caso> casos{
        {"desligado nada descarta",
         {},
         {"clip.LRV", "clip.THM", "DSC_1.JPG", "DSC_1.ARW"},
         {"clip.LRV", "clip.THM", "DSC_1.JPG", "DSC_1.ARW"},
         {}},
        {"auxiliares",
         {.auxiliares = true},
         {"clip.LRV", "clip.MP4", "clip.THM", "thm", "lrv.txt"},
         {"clip.MP4", "thm", "lrv.txt"},
         {{"prévias da câmera (LRV e THM)", 2}}},
        {"jpg ao lado do raw, sem diferenciar caixa",
         {.jpgComRaw = true},
         {"DSC_1.JPG", "dsc_1.arw", "DSC_2.JPG"},
         {"dsc_1.arw", "DSC_2.JPG"},
         {{"JPG com RAW da mesma foto", 1}}},
        {"raw em outra pasta nao conta",
         {.jpgComRaw = true},
         {"DSC_1.JPG", "outra/DSC_1.ARW"},
         {"DSC_1.JPG", "outra/DSC_1.ARW"},
         {}},
        {"jpeg e pasta acentuada em caixa diferente",
         {.jpgComRaw = true},
         {"FÉRIAS/DSC_1.JPEG", "férias/DSC_1.NEF", "FÉRIAS/DSC_1.png"},
         {"férias/DSC_1.NEF", "FÉRIAS/DSC_1.png"},
         {{"JPG com RAW da mesma foto", 1}}},
        {"os dois, o raw de uma previa nao salva o jpg",
         {.auxiliares = true, .jpgComRaw = true},
         {"a.thm", "a.jpg", "a.cr2", "b.jpg", "b.lrv"},
         {"a.cr2", "b.jpg"},
         {{"prévias da câmera (LRV e THM)", 2}, {"JPG com RAW da mesma foto", 1}}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const auto [mantidos, contagens] = caso.filtro.aplicarContando(registros(caso.entrada));
        EXPECT_EQ(caminhos(mantidos), caso.mantidos);
        // Map equality compares the keys too: a reason that dropped nothing must be absent, not
        // present with a count of 0.
        EXPECT_EQ(contagens, caso.contagens);
    }
}

TEST(Filtro, MantemOsRegistrosIntactos) {
    const auto entrada = registros({"x.jpg", "x.dng"});
    const auto [mantidos, contagens] = Filtro{true, true}.aplicarContando(entrada);
    ASSERT_EQ(mantidos.size(), 1u);
    EXPECT_EQ(mantidos[0], entrada[1]);
}
