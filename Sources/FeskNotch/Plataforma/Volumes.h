#pragma once

#include <QObject>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace FeskNotch {

// Mounted file systems: which one holds a path, their names, their comings and goings.
class Volumes : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The UUID of the file system that holds `caminho`; absent when it has none or cannot be read.
    virtual std::optional<std::string> uuid(const std::filesystem::path& caminho) const = 0;

    // Whether `caminho` is a mount point.
    virtual bool eVolume(const std::filesystem::path& caminho) const = 0;

    // The name of the volume mounted at `caminho`: its label, else the mount point's last name.
    virtual std::optional<std::string> nome(const std::filesystem::path& caminho) const = 0;

    // Unmounts (and ejects or powers off) the device holding `caminho`, off the main thread;
    // `feito` runs on the main thread with whether the unmount succeeded.
    virtual void ejetar(const std::filesystem::path& caminho, std::function<void(bool)> feito) = 0;

signals:
    void montou(const std::filesystem::path& pontoDeMontagem);
    void desmontou(const std::filesystem::path& pontoDeMontagem);
};

}  // namespace FeskNotch
