#include "FeskCore/Tratamento.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace FeskCore;
using Tratamento::Classe;
using Tratamento::Tipo;

TEST(Tratamento, ClassificarCadaStatusETipo) {
    struct Caso {
        std::int64_t status;
        Tipo tipo;
        Classe esperada;
    };
    const std::vector<Caso> casos = {
        // The service's operations: no answer and server errors pass, the rest ends the job.
        {0, Tipo::operacao, Classe::repetir},
        {500, Tipo::operacao, Classe::repetir},
        {503, Tipo::operacao, Classe::repetir},
        {599, Tipo::operacao, Classe::repetir},
        {200, Tipo::operacao, Classe::encerrar},
        {400, Tipo::operacao, Classe::encerrar},
        {401, Tipo::operacao, Classe::encerrar},
        {403, Tipo::operacao, Classe::encerrar},
        {404, Tipo::operacao, Classe::encerrar},
        {429, Tipo::operacao, Classe::encerrar},
        {499, Tipo::operacao, Classe::encerrar},
        // Storage addresses: a refused address is renewed, anything else is tried again.
        {400, Tipo::endereco, Classe::renovarEndereco},
        {401, Tipo::endereco, Classe::renovarEndereco},
        {403, Tipo::endereco, Classe::renovarEndereco},
        {0, Tipo::endereco, Classe::repetir},
        {200, Tipo::endereco, Classe::repetir},
        {402, Tipo::endereco, Classe::repetir},
        {404, Tipo::endereco, Classe::repetir},
        {500, Tipo::endereco, Classe::repetir},
        // Local causes, whatever the status.
        {0, Tipo::local, Classe::repetir},
        {0, Tipo::lugarOcupado, Classe::desistirDoArquivo},
        {200, Tipo::lugarOcupado, Classe::desistirDoArquivo},
        {0, Tipo::discoRecusou, Classe::desistirDoArquivo},
        {0, Tipo::arquivoMudou, Classe::encerrar},
        {0, Tipo::cancelado, Classe::encerrar},
        {500, Tipo::cancelado, Classe::encerrar},
    };
    for (const auto& [status, tipo, esperada] : casos) {
        EXPECT_EQ(Tratamento::classificar(status, tipo), esperada)
            << "status " << status << ", tipo " << static_cast<int>(tipo);
    }
}
