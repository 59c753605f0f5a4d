#include "FeskCore/SHA256.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "PastaTemporaria.h"
#include "ProcessoDeFundo.h"

using namespace FeskCore;

TEST(SHA256, ArquivosPequenosEMaioresQueUmBloco) {
    FeskTestes::PastaTemporaria pasta;
    EXPECT_EQ(SHA256::arquivo(pasta.escrever("vazio", "")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(SHA256::arquivo(pasta.escrever("abc", "abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    // Crosses two chunk boundaries; compared with the system's own tool.
    std::string grande(9 * 1024 * 1024 + 7, '\0');
    for (std::size_t i = 0; i < grande.size(); ++i)
        grande[i] = static_cast<char>(i * 31 % 251);
    const auto arquivo = pasta.escrever("grande", grande);
    FeskTestes::ProcessoDeFundo referencia({"sha256sum", arquivo.string()});
    const std::string linha = referencia.linha();
    ASSERT_EQ(referencia.esperarFim(), 0);
    EXPECT_EQ(SHA256::arquivo(arquivo), linha.substr(0, 64));

    EXPECT_THROW(SHA256::arquivo(pasta / "falta"), std::system_error);
}
