#include "FeskCore/Base/Url.h"

#include <gtest/gtest.h>

using FeskCore::Url;

TEST(Url, LerRecusaTextosQueNaoSaoEnderecosAbsolutos) {
    for (const char* texto : {"", "nada", "/api/qv/drive", "http://", "://x"}) {
        EXPECT_FALSE(Url::ler(texto)) << texto;
    }
    EXPECT_EQ(Url::ler("https://drive.exemplo/x")->texto(), "https://drive.exemplo/x");
}

TEST(Url, AnexarMantemOCaminhoDaBaseNaFrenteComUmaSoBarra) {
    struct Caso {
        const char* base;
        const char* esperado;
    };
    for (const auto& caso : {
             Caso{"http://h:8080", "http://h:8080/api/qv/drive"},
             Caso{"http://h:8080/", "http://h:8080/api/qv/drive"},
             Caso{"http://h/x", "http://h/x/api/qv/drive"},
             Caso{"http://h/x/", "http://h/x/api/qv/drive"},
             Caso{"http://h/x//", "http://h/x/api/qv/drive"},
             Caso{"https://h/a/b?k=1", "https://h/a/b/api/qv/drive?k=1"},
         }) {
        EXPECT_EQ(Url::ler(caso.base)->anexando("api/qv/drive").texto(), caso.esperado)
            << caso.base;
    }
}

TEST(Url, AnexarCodificaCadaComponente) {
    const auto url = Url::ler("http://h/base")->anexando("férias 2023/a?b#c");
    EXPECT_EQ(url.texto(), "http://h/base/f%c3%a9rias%202023/a%3fb%23c");
    EXPECT_EQ(url.caminho(), "/base/f%c3%a9rias%202023/a%3fb%23c");
}

TEST(Url, ResolverLeORelativoContraABase) {
    const auto base = *Url::ler("http://h:9/x/y/");
    EXPECT_EQ(base.resolvendo("armazem/t1")->texto(), "http://h:9/x/y/armazem/t1");
    EXPECT_EQ(base.resolvendo("/armazem/t1")->texto(), "http://h:9/armazem/t1");
    EXPECT_EQ(base.resolvendo("../z")->texto(), "http://h:9/x/z");
    EXPECT_EQ(base.resolvendo("https://outro/p")->texto(), "https://outro/p");
}

TEST(Url, OrigemTrazAPortaPadraoDoEsquema) {
    EXPECT_EQ(Url::ler("http://h/x")->origem(), "http://h:80");
    EXPECT_EQ(Url::ler("https://h/x")->origem(), "https://h:443");
    EXPECT_EQ(Url::ler("http://h:8080/x")->origem(), "http://h:8080");
}
