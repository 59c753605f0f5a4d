#include "FeskCore/NomeDeArquivo.h"

#include <gtest/gtest.h>

#include <string>

using namespace FeskCore;

TEST(NomeDeArquivo, ExtensaoEGrupo) {
    struct Caso {
        std::string caminho, extensao, semExtensao;
        int grupo;
    };
    const Caso casos[]{
        {"DCIM/IMG_0001.CR3", "cr3", "DCIM/IMG_0001", 0},
        {"a.Dng", "dng", "a", 0},
        {"x.3FR", "3fr", "x", 0},
        {"clip.MP4", "mp4", "clip", 2},
        {"clip.LRV", "lrv", "clip", 2},
        {"b/filme.m2ts", "m2ts", "b/filme", 2},
        {"backup.tar.gz", "gz", "backup.tar", 1},
        {"foto.jpg", "jpg", "foto", 1},
        {"LEIAME", "", "LEIAME", 1},
        {".env", "", ".env", 1},
        {"pasta.d/LEIAME", "", "pasta.d/LEIAME", 1},
        {"final.", "", "final.", 1},
        {"cr3", "", "cr3", 1},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caminho);
        EXPECT_EQ(NomeDeArquivo::extensao(caso.caminho), caso.extensao);
        EXPECT_EQ(NomeDeArquivo::semExtensao(caso.caminho), caso.semExtensao);
        EXPECT_EQ(NomeDeArquivo::grupo(caso.caminho), caso.grupo);
    }
}
