#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "FeskCore/ArquivoLocal.h"
#include "FeskCore/DriveAPI.h"
#include "PastaTemporaria.h"
#include "Servidor.h"

namespace FeskTestes {

// Local files of mixed sizes for upload tests, and what the service holds of them.
class ArvoreDeEnvio {
public:
    // Relative path and bytes of each file, in upload order.
    using Conteudos = std::vector<std::pair<std::string, std::string>>;

    ArvoreDeEnvio(PastaTemporaria& pasta, const Conteudos& conteudos);

    const std::vector<FeskCore::ArquivoLocal>& arquivos() const { return arquivos_; }
    // Every file but the one at `caminho`.
    std::vector<FeskCore::ArquivoLocal> sem(const std::string& caminho) const;
    std::vector<std::string> caminhos() const;
    std::int64_t bytes() const;

    // Paths, in upload order, that the service does not hold complete with the local bytes and
    // the checksum of those bytes.
    std::vector<std::string> faltando(const DriveLocal::Servidor& servidor,
                                      const std::string& pasta) const;

    // Bytes an upload still has to send: the whole of each file the service does not hold
    // complete, except the parts of an unfinished multi-part upload that the service holds with
    // the local bytes. Registers the files to learn it, as the next upload does first.
    std::int64_t bytesQueFaltam(const FeskCore::DriveAPI& api, const std::string& pasta) const;

private:
    std::vector<FeskCore::ArquivoLocal> arquivos_;
};

}  // namespace FeskTestes
