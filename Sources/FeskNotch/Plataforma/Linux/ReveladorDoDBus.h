#pragma once

#include <QDBusConnection>
#include <QObject>
#include <filesystem>
#include <functional>

#include "FeskNotch/Plataforma/Revelador.h"

namespace FeskNotch {

// Reveals an item through the file manager's org.freedesktop.FileManager1 on the session bus;
// when no file manager answers, opens the folder that holds the item instead.
class ReveladorDoDBus final : public Revelador {
public:
    using Abrir = std::function<void(const std::filesystem::path& pasta)>;

    // `abrirPasta` opens a folder with the desktop's default application (xdg-open by default).
    explicit ReveladorDoDBus(QDBusConnection conexao, Abrir abrirPasta = abrirComXdgOpen);

    void revelar(const std::filesystem::path& caminho) override;

    // Starts "xdg-open" with the folder as its one argument, not waiting for it.
    static void abrirComXdgOpen(const std::filesystem::path& pasta);

private:
    QDBusConnection conexao_;
    Abrir abrirPasta_;
    // Parent of the calls under way: none answers once the adapter is gone.
    QObject chamadas_;
};

}  // namespace FeskNotch
