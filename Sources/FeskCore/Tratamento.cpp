#include "FeskCore/Tratamento.h"

namespace FeskCore::Tratamento {

Classe classificar(std::int64_t status, Tipo tipo) {
    switch (tipo) {
        case Tipo::operacao:
            // No answer or a server error may pass; any other answer will not change.
            return status == 0 || status >= 500 ? Classe::repetir : Classe::encerrar;
        case Tipo::endereco:
            // A storage refuses an address that expired or was signed wrong.
            return status == 400 || status == 401 || status == 403 ? Classe::renovarEndereco
                                                                   : Classe::repetir;
        case Tipo::local:
            return Classe::repetir;
        case Tipo::lugarOcupado:
            // What holds the name may hold files restored a moment ago: it stays.
        case Tipo::discoRecusou:
            // Another try would meet the same refusal.
            return Classe::desistirDoArquivo;
        case Tipo::arquivoMudou:
            // Another try would send the same mismatch.
        case Tipo::cancelado:
            return Classe::encerrar;
    }
    return Classe::encerrar;
}

}  // namespace FeskCore::Tratamento
