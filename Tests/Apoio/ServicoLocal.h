#pragma once

#include <memory>
#include <string>

#include "FeskCore/DriveAPI.h"
#include "PastaTemporaria.h"
#include "Servidor.h"

namespace FeskTestes {

// fesk-drive-local running in-process on loopback with its data in a temporary folder.
class ServicoLocal {
public:
    explicit ServicoLocal(DriveLocal::Configuracao configuracao = {});

    DriveLocal::Servidor& operator*() { return *servidor_; }
    DriveLocal::Servidor* operator->() { return servidor_.get(); }

    // A client of this server with its own session.
    FeskCore::DriveAPI api(std::string chave = "fsk_chave-de-teste") const;

private:
    PastaTemporaria pasta_;
    std::unique_ptr<DriveLocal::Servidor> servidor_;
};

}  // namespace FeskTestes
