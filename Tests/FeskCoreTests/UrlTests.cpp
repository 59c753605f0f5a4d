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

TEST(Url, SoEstaMaquinaRecebeAChaveSemTls) {
    struct Caso {
        const char* endereco;
        bool nestaMaquina;
        bool aceitaChave;
    };
    for (const auto& caso : {
             Caso{"http://127.0.0.1:8080/x", true, true},
             Caso{"http://127.1.2.3", true, true},
             Caso{"http://[::1]:9", true, true},
             Caso{"http://[0:0:0:0:0:0:0:1]", true, true},
             Caso{"http://localhost", true, true},
             Caso{"http://LOCALHOST.", true, true},
             Caso{"HTTP://LocalHost:80", true, true},
             // The parser writes these numeric forms as 127.0.0.1.
             Caso{"http://0x7f.1", true, true},
             Caso{"http://2130706433", true, true},
             Caso{"http://127.evil.example", false, false},
             Caso{"http://127.0.0.1.nip.io", false, false},
             Caso{"http://127.0.0.1.", false, false},
             Caso{"http://localhost.evil.example", false, false},
             Caso{"http://localhost..", false, false},
             Caso{"http://evil-localhost", false, false},
             // An IPv4 address inside an IPv6 one is not one of the literals of this machine.
             Caso{"http://[::ffff:127.0.0.1]", false, false},
             Caso{"http://10.0.0.1", false, false},
             Caso{"http://128.0.0.1", false, false},
             Caso{"https://10.0.0.1", false, true},
             Caso{"https://drive.exemplo/base", false, true},
             Caso{"http://user@127.0.0.1", true, false},
             Caso{"http://@127.0.0.1", true, false},
             Caso{"http://:senha@localhost", true, false},
             Caso{"https://user:pass@drive.exemplo/", false, false},
             Caso{"ftp://127.0.0.1", true, false},
         }) {
        const auto url = Url::ler(caso.endereco);
        ASSERT_TRUE(url) << caso.endereco;
        EXPECT_EQ(url->nestaMaquina(), caso.nestaMaquina) << caso.endereco;
        EXPECT_EQ(url->aceitaChave(), caso.aceitaChave) << caso.endereco;
    }
}
