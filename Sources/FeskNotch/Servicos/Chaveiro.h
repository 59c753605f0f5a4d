#pragma once

#include <memory>
#include <optional>
#include <string>

namespace FeskNotch::Chaveiro {

// The legacy place of the access key: a keychain item (service "zuviz.fesk.notch", account
// "chave-fesk-drive") that is read once, moved into the key file and deleted; the application
// never writes one. Linux desktops have no such item, so the system's guard finds nothing.

class Guarda {
public:
    virtual ~Guarda() = default;
    // The item's text; absent when there is none or it cannot be read as UTF-8 text.
    virtual std::optional<std::string> ler() = 0;
    // Deletes the item; a missing item is fine.
    virtual void apagar() = 0;
};

std::optional<std::string> ler();
void apagar();

// Replaces the process-wide guard; nullptr restores the system's.
void instalar(std::shared_ptr<Guarda> guarda);

}  // namespace FeskNotch::Chaveiro
