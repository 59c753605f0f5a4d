#pragma once

#include <optional>
#include <string>
#include <utility>

#include "FeskCore/DriveAPI.h"
#include "PastaTemporaria.h"
#include "ServicoLocal.h"
#include "TempoFalso.h"

namespace FeskTestes {

// What the upload tests over HTTP start from: the fake clock, a folder for the local files, a
// fresh local service, a client of it and one backup folder there.
struct BackupNoServico {
    explicit BackupNoServico(const std::string& nome, DriveLocal::Configuracao configuracao = {})
        : servico(std::move(configuracao)), pasta(api.pasta(nome, std::nullopt).folderId) {}

    ComTempoFalso tempo;
    PastaTemporaria local;
    ServicoLocal servico;
    FeskCore::DriveAPI api = servico.api();
    std::string pasta;
};

}  // namespace FeskTestes
