// Mounted file systems: mountinfo and /dev/disk read from fixture texts and folders.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QCoreApplication>
#include <fstream>

#include "FeskNotch/Plataforma/Linux/Montagens.h"
#include "FeskNotch/Plataforma/Linux/VolumesDoLinux.h"
#include "PastaTemporaria.h"
#include "ProcessarEventos.h"

using namespace FeskNotch;

namespace {

dev_t dispositivoDe(const std::filesystem::path& caminho) {
    struct stat estado {};
    EXPECT_EQ(::stat(caminho.c_str(), &estado), 0);
    return estado.st_dev;
}

TEST(Montagens, ReadsEachLineWithItsEscapesAndSkipsWhatDoesNotRead) {
    const auto lidas = Montagens::ler(
        "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
        "35 22 8:17 / /media/eu/Meu\\040Cart\\303\\243o rw,nosuid shared:7 master:1 - vfat "
        "/dev/sdb1 rw,uid=1000\n"
        "36 22 0:40 / /run/user/1000 rw - tmpfs tmpfs rw\n"
        "linha torta\n"
        "37 22 x:1 / /x rw - ext4 /dev/x rw\n"
        "38 22 8:3 / /sem-tipo rw\n"
        "39 22 0:52 /@home /home rw - btrfs /dev/nvme0n1p3 rw");
    ASSERT_EQ(lidas.size(), 4u);
    EXPECT_EQ(lidas[0].dispositivo, makedev(8, 2));
    EXPECT_EQ(lidas[0].ponto, "/");
    EXPECT_EQ(lidas[0].tipo, "ext4");
    EXPECT_EQ(lidas[0].fonte, "/dev/sda2");
    EXPECT_EQ(lidas[1].ponto, "/media/eu/Meu Cartão") << "optional fields before the dash";
    EXPECT_EQ(lidas[1].tipo, "vfat");
    EXPECT_EQ(lidas[1].fonte, "/dev/sdb1");
    EXPECT_EQ(lidas[2].fonte, "tmpfs");
    EXPECT_EQ(lidas[3].dispositivo, makedev(0, 52)) << "the last line needs no line feed";
    EXPECT_EQ(lidas[3].ponto, "/home");
}

TEST(Montagens, UdevEscapes) {
    const std::pair<const char*, const char*> casos[] = {
        {"Meu\\x20Cart\\xc3\\xa3o", "Meu Cartão"},
        {"SEM", "SEM"},
        {"a\\x2fb", "a/b"},
        {"fim\\x2", "fim\\x2"},
        {"\\xzz", "\\xzz"},
    };
    for (const auto& [nome, decodificado] : casos)
        EXPECT_EQ(Montagens::semEscapesDoUdev(nome), decodificado) << nome;
}

// A mountinfo that mounts the test's folder from /dev/zero, with udev's links to it.
class VolumesDoLinuxTeste : public testing::Test {
protected:
    VolumesDoLinuxTeste() {
        std::filesystem::create_directories(ponto / "dentro");
        std::filesystem::create_directories(discos / "by-uuid");
        std::filesystem::create_directories(discos / "by-label");
        std::filesystem::create_symlink("/dev/zero", discos / "by-uuid" / "ABCD-1234");
        std::filesystem::create_symlink("/dev/null", discos / "by-uuid" / "OUTRO");
        std::filesystem::create_symlink("/dev/zero",
                                        discos / "by-label" / "Meu\\x20Cart\\xc3\\xa3o");
    }

    // One line mounting `ponto` from `fonte` under the device number of the test's folder.
    void montar(const std::string& fonte) {
        const dev_t dispositivo = dispositivoDe(pasta.caminho());
        std::string caminho;
        for (const char letra : ponto.string())
            caminho += letra == ' ' ? std::string("\\040") : std::string(1, letra);
        std::ofstream(mountinfo) << "1 0 0:1 / / rw - ext4 /dev/raiz rw\n"
                                 << "2 1 " << major(dispositivo) << ":" << minor(dispositivo)
                                 << " / " << caminho << " rw - vfat " << fonte << " rw\n";
    }

    FeskTestes::PastaTemporaria pasta;
    std::filesystem::path ponto = pasta / "Meu Cartão";
    std::filesystem::path discos = pasta / "disk";
    std::filesystem::path mountinfo = pasta / "mountinfo";
    VolumesDoLinux volumes{mountinfo, discos};
};

TEST_F(VolumesDoLinuxTeste, TheUuidAndNameOfTheDeviceThatHoldsAPath) {
    montar("/dev/zero");
    EXPECT_EQ(volumes.uuid(ponto / "dentro"), "ABCD-1234");
    EXPECT_EQ(volumes.uuid(ponto), "ABCD-1234");
    EXPECT_TRUE(volumes.eVolume(ponto));
    EXPECT_TRUE(volumes.eVolume(ponto / "dentro" / ".."));
    EXPECT_FALSE(volumes.eVolume(ponto / "dentro"));
    EXPECT_EQ(volumes.nome(ponto), "Meu Cartão");
    EXPECT_EQ(volumes.nome(ponto / "dentro"), std::nullopt);
}

TEST_F(VolumesDoLinuxTeste, ASourceThatIsNoDeviceHasNoUuidNorLabel) {
    montar("servidor:/exportado");
    EXPECT_EQ(volumes.uuid(ponto), std::nullopt) << "no link leads to the folder's device";
    EXPECT_EQ(volumes.nome(ponto), "Meu Cartão") << "no label: the mount point's name";
}

TEST_F(VolumesDoLinuxTeste, NothingForAMissingPathOrAnUnlistedDevice) {
    montar("/dev/zero");
    EXPECT_EQ(volumes.uuid(ponto / "nada"), std::nullopt);
    std::ofstream(mountinfo) << "1 0 0:1 / / rw - ext4 /dev/raiz rw\n";
    EXPECT_EQ(volumes.uuid(ponto), std::nullopt);
    EXPECT_FALSE(volumes.eVolume(ponto));
    std::filesystem::remove(mountinfo);
    EXPECT_EQ(volumes.uuid(ponto), std::nullopt);
}

TEST_F(VolumesDoLinuxTeste, EjectingIsNotDoneHereAndFailsLater) {
    std::optional<bool> feito;
    volumes.ejetar(ponto, [&](bool certo) { feito = certo; });
    EXPECT_FALSE(feito);
    FeskTestes::processarAte([&] { return feito.has_value(); });
    EXPECT_EQ(feito, false);
}

TEST(VolumesDoSistema, TheRootIsAMountPointAndAFreshFolderIsNot) {
    VolumesDoLinux volumes;
    FeskTestes::PastaTemporaria pasta;
    std::filesystem::create_directories(pasta / "x");
    EXPECT_TRUE(volumes.eVolume("/"));
    EXPECT_FALSE(volumes.eVolume(pasta / "x"));
}

}  // namespace
