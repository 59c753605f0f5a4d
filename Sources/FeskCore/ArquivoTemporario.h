#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "FeskCore/Base/Descritor.h"
#include "FeskCore/Base/Sessao.h"

namespace FeskCore {

// A new file that takes the name `nome` in an open folder only when it is put in place. Until
// then it lives beside that name under a hidden unique one, so an interrupted write never shows
// under the final name; it is removed at destruction unless it was put in place. Receives the
// body of a download.
class ArquivoTemporario final : public DestinoEmFluxo {
public:
    // `pasta` is an open folder that outlives this object. Throws std::system_error when the file
    // cannot be created.
    ArquivoTemporario(int pasta, std::string nome);
    ~ArquivoTemporario() override;
    ArquivoTemporario(const ArquivoTemporario&) = delete;
    ArquivoTemporario& operator=(const ArquivoTemporario&) = delete;

    // Appends the piece; throws std::system_error when the system refuses the write.
    void receber(std::span<const char> pedaco) override;

    // A path that opens this very file, whatever happens to the names around it meanwhile.
    std::filesystem::path caminho() const;

    // Sets the modification time, to the nanosecond, when the system allows it.
    void datar(double milissegundosDesde1970);

    // Closes the file and renames it to its name, replacing a file or link standing there. False,
    // with nothing touched, when a folder holds the name; throws std::system_error on other
    // failures.
    bool colocar();

private:
    const int pasta_;
    const std::string nome_;
    std::string temporario_;
    Descritor descritor_;
    bool colocado_ = false;
};

}  // namespace FeskCore
