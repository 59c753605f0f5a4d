#pragma once

#include <QDBusConnection>
#include <QSocketNotifier>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "FeskNotch/Plataforma/Linux/Montagens.h"
#include "FeskNotch/Plataforma/Volumes.h"

namespace FeskNotch {

// Mounted file systems as the kernel lists them (mountinfo) and udev names them (/dev/disk);
// ejection through UDisks2 (org.freedesktop.UDisks2 on the system bus `conexao`). From its
// creation it watches the mountinfo file and announces every mount point that appeared or went,
// on its thread's event loop.
class VolumesDoLinux final : public Volumes {
    Q_OBJECT

public:
    explicit VolumesDoLinux(QDBusConnection conexao,
                            std::filesystem::path mountinfo = "/proc/self/mountinfo",
                            std::filesystem::path discos = "/dev/disk", QObject* parent = nullptr);
    ~VolumesDoLinux() override;

    // The name of the by-uuid link of the device that holds the file system of `caminho`.
    std::optional<std::string> uuid(const std::filesystem::path& caminho) const override;
    bool eVolume(const std::filesystem::path& caminho) const override;
    // The by-label name of the volume's device, else the mount point's last name.
    std::optional<std::string> nome(const std::filesystem::path& caminho) const override;
    // Unmounts the file system mounted at `caminho`, then ejects its drive (or powers it off)
    // unless another of the drive's file systems is still mounted. Nothing blocks: `feito`
    // runs later on the calling thread, true once the unmount succeeded.
    void ejetar(const std::filesystem::path& caminho, std::function<void(bool)> feito) override;

private:
    std::vector<Montagens::Montagem> montagens() const;
    // The kernel marks the open mountinfo file with a priority event at every change.
    void releu();
    // The mount whose mount point is `caminho` (the last one: it hides earlier ones there).
    std::optional<Montagens::Montagem> montadoEm(const std::filesystem::path& caminho) const;

    QDBusConnection conexao_;
    std::filesystem::path mountinfo_;
    std::filesystem::path discos_;
    int arquivo_ = -1;
    std::unique_ptr<QSocketNotifier> vigia_;
    std::vector<Montagens::Montagem> ultimas_;
    // Parent of the calls under way: none answers once the adapter is gone.
    QObject chamadas_;
};

}  // namespace FeskNotch
