#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace FeskNotch::Montagens {

// One line of /proc/self/mountinfo.
struct Montagem {
    dev_t dispositivo = 0;
    std::filesystem::path ponto;
    std::string tipo;
    std::string fonte;
};

// The mounts listed in a mountinfo text, in its order; lines that do not read are skipped.
// Octal escapes ("\040" for a blank) are decoded.
std::vector<Montagem> ler(std::string_view mountinfo);

// Decodes udev's "\x20"-style escapes of a name under /dev/disk/.
std::string semEscapesDoUdev(std::string_view nome);

// The decoded name of the link in `pasta` (a /dev/disk/by-* folder) that leads to the device
// numbered `dispositivo`; absent when none does.
std::optional<std::string> nomeDoDispositivo(const std::filesystem::path& pasta, dev_t dispositivo);

// File systems of the kernel's own (proc, sysfs, cgroups and the like), never a user's volume.
bool doNucleo(const Montagem& montagem);

// What changed between two readings: the mount points whose mount appeared, and those whose
// mount went (a mount point whose device changed is in both), each in its reading's order.
// File systems of the kernel's own are left out.
struct Mudancas {
    std::vector<std::filesystem::path> montados;
    std::vector<std::filesystem::path> desmontados;
};
Mudancas comparar(const std::vector<Montagem>& antes, const std::vector<Montagem>& depois);

// The device number that names the file system of `montagem` under /dev/disk/: its source's
// when the source is a device node (file systems such as btrfs report another number in
// mountinfo), else mountinfo's own.
dev_t dispositivoDe(const Montagem& montagem);

}  // namespace FeskNotch::Montagens
