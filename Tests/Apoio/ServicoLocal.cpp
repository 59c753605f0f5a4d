#include "ServicoLocal.h"

namespace FeskTestes {

ServicoLocal::ServicoLocal(DriveLocal::Configuracao configuracao) {
    configuracao.pasta = pasta_.caminho();
    servidor_ = std::make_unique<DriveLocal::Servidor>(std::move(configuracao));
}

FeskCore::DriveAPI ServicoLocal::api(std::string chave) const {
    return FeskCore::DriveAPI(*FeskCore::Url::ler(servidor_->base()), std::move(chave),
                              std::make_shared<FeskCore::Sessao>());
}

}  // namespace FeskTestes
