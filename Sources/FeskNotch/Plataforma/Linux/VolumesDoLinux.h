#pragma once

#include <filesystem>
#include <optional>

#include "FeskNotch/Plataforma/Linux/Montagens.h"
#include "FeskNotch/Plataforma/Volumes.h"

namespace FeskNotch {

// Mounted file systems as the kernel lists them (mountinfo) and udev names them (/dev/disk).
class VolumesDoLinux final : public Volumes {
    Q_OBJECT

public:
    explicit VolumesDoLinux(std::filesystem::path mountinfo = "/proc/self/mountinfo",
                            std::filesystem::path discos = "/dev/disk", QObject* parent = nullptr);

    // The name of the by-uuid link of the device that holds the file system of `caminho`.
    std::optional<std::string> uuid(const std::filesystem::path& caminho) const override;
    bool eVolume(const std::filesystem::path& caminho) const override;
    // The by-label name of the volume's device, else the mount point's last name.
    std::optional<std::string> nome(const std::filesystem::path& caminho) const override;
    // Nothing is unmounted here yet: `feito` hears of a failure, later on the main thread.
    void ejetar(const std::filesystem::path& caminho, std::function<void(bool)> feito) override;

private:
    std::vector<Montagens::Montagem> montagens() const;
    // The mount whose mount point is `caminho` (the last one: it hides earlier ones there).
    std::optional<Montagens::Montagem> montadoEm(const std::filesystem::path& caminho) const;

    std::filesystem::path mountinfo_;
    std::filesystem::path discos_;
};

}  // namespace FeskNotch
