#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "PastaTemporaria.h"

namespace FeskTestes {

// Points HOME and the XDG_* folders at a fresh temporary tree for the object's lifetime, each
// XDG folder apart from HOME's defaults so a test sees which variable the code followed.
// The earlier values come back at destruction.
class CasaTemporaria {
public:
    CasaTemporaria();
    ~CasaTemporaria();
    CasaTemporaria(const CasaTemporaria&) = delete;
    CasaTemporaria& operator=(const CasaTemporaria&) = delete;

    const PastaTemporaria& raiz() const { return raiz_; }
    std::filesystem::path casa() const { return raiz_ / "casa"; }
    std::filesystem::path configuracao() const { return raiz_ / "config"; }
    std::filesystem::path dados() const { return raiz_ / "dados"; }
    std::filesystem::path estado() const { return raiz_ / "estado"; }
    std::filesystem::path cache() const { return raiz_ / "cache"; }

private:
    PastaTemporaria raiz_;
    std::map<std::string, std::optional<std::string>> anteriores_;
};

}  // namespace FeskTestes
