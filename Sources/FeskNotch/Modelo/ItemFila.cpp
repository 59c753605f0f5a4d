#include "FeskNotch/Modelo/ItemFila.h"

#include "FeskCore/Base/Unicode.h"

namespace FeskNotch {

bool ItemFila::Estado::ativo() const {
    return caso_ == esperando || caso_ == preparando || caso_ == enviando || caso_ == pausado;
}

bool ItemFila::Estado::trabalhando() const {
    return caso_ == preparando || caso_ == enviando;
}

bool ItemFila::Estado::interrompivel() const {
    return caso_ == esperando || caso_ == preparando || caso_ == enviando;
}

bool ItemFila::Estado::terminado() const {
    return caso_ == concluido || caso_ == cancelado;
}

std::string ItemFila::rotulo() const {
    using FeskCore::Unicode::isolado;
    if (!dentroDe) return isolado(nome);
    const std::string dentro = isolado(dentroDe->nome) + " \u203A ";
    if (!soltosNaRaiz) return dentro + isolado(nome);
    if (soltos.size() == 1) return dentro + isolado(soltos.front().filename().string());
    return dentro + std::to_string(soltos.size()) + " arquivos";
}

std::string ItemFila::prefixo() const {
    return dentroDe && !soltosNaRaiz ? FeskCore::Unicode::nfc(nome) + "/" : "";
}

bool ItemFila::operator==(const ItemFila& outro) const {
    return id == outro.id && estado == outro.estado && feito == outro.feito &&
           total == outro.total && arquivos == outro.arquivos && nome == outro.nome &&
           motivo == outro.motivo;
}

}  // namespace FeskNotch
