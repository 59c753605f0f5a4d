// Mounted file systems: mountinfo and /dev/disk read from fixture texts and folders.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QCoreApplication>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>

#include "BarramentoPrivado.h"
#include "EspacoDeMontagem.h"
#include "FeskNotch/Plataforma/Linux/Montagens.h"
#include "FeskNotch/Plataforma/Linux/VolumesDoLinux.h"
#include "PastaTemporaria.h"
#include "ProcessarEventos.h"
#include "SimulacaoDBus.h"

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

TEST(Montagens, ComparingTwoReadingsLeavesTheKernelsOwnOut) {
    const auto antes = Montagens::ler(
        "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "2 1 0:5 / /proc rw - proc proc rw\n"
        "3 1 8:17 / /media/Meu\\040Cart\303\243o rw - vfat /dev/sdb1 rw\n"
        "4 1 0:40 / /mnt/x rw - tmpfs none rw\n");
    const auto depois = Montagens::ler(
        "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "2 1 0:5 / /proc rw - proc proc rw\n"
        "5 1 0:41 / /mnt/x rw - tmpfs none rw\n"
        "6 1 8:33 / /media/novo rw - exfat /dev/sdc1 rw\n"
        "7 1 0:6 / /sys rw - sysfs sysfs rw\n");
    const auto mudancas = Montagens::comparar(antes, depois);
    EXPECT_EQ(mudancas.desmontados,
              (std::vector<std::filesystem::path>{"/media/Meu Cartão", "/mnt/x"}));
    EXPECT_EQ(mudancas.montados, (std::vector<std::filesystem::path>{"/mnt/x", "/media/novo"}));
    EXPECT_TRUE(Montagens::comparar(depois, depois).montados.empty());
    EXPECT_TRUE(Montagens::comparar(depois, depois).desmontados.empty());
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
    FeskTestes::BarramentoPrivado barramento;
    VolumesDoLinux volumes{barramento.conexao(), mountinfo, discos};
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

TEST_F(VolumesDoLinuxTeste, EjectingUnmountsThenTakesTheDriveAwayWhenNothingElseIsMounted) {
    montar("/dev/zero");
    struct stat zero {};
    ASSERT_EQ(::stat("/dev/zero", &zero), 0);
    const auto numero = std::to_string(zero.st_rdev);
    const QString udisks = QStringLiteral("org.freedesktop.UDisks2");
    const QString bloco = QStringLiteral("/org/freedesktop/UDisks2/block_devices/sdb1");
    const QString unidade = QStringLiteral("/org/freedesktop/UDisks2/drives/Cartao");
    struct Caso {
        const char* nome;
        std::optional<std::string> parametros;  // none: no UDisks2 on the bus
        std::filesystem::path caminho;
        bool feito;
        std::size_t desmontagens;
        std::string_view retirada;  // the drive's method called after, if any
    };
    const std::vector<Caso> casos = {
        {"ejectable", R"({"Ejectable": true, "CanPowerOff": true, "DeviceNumber": )" + numero + "}",
         ponto, true, 1, "Eject"},
        {"powered off", R"({"CanPowerOff": true, "DeviceNumber": )" + numero + "}", ponto, true, 1,
         "PowerOff"},
        {"neither", R"({"DeviceNumber": )" + numero + "}", ponto / "dentro" / "..", true, 1, {}},
        {"another file system still mounted",
         R"({"Ejectable": true, "OtherMounted": true, "DeviceNumber": )" + numero + "}", ponto,
         true, 1},
        {"the unmount refused",
         R"({"Ejectable": true, "UnmountFails": true, "DeviceNumber": )" + numero + "}", ponto,
         false, 1},
        {"a device UDisks2 does not list", R"({"Ejectable": true, "DeviceNumber": 1})", ponto,
         false, 0},
        {"not a mount point", R"({"Ejectable": true, "DeviceNumber": )" + numero + "}",
         ponto / "dentro", false, 0},
        {"no UDisks2", std::nullopt, ponto, false, 0},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        if (caso.parametros) barramento.simular(FESK_UDISKS2_SIMULADO, udisks, *caso.parametros);
        std::optional<bool> feito;
        volumes.ejetar(caso.caminho, [&](bool certo) { feito = certo; });
        EXPECT_FALSE(feito) << "never answered within the call";
        FeskTestes::processarAte([&] { return feito.has_value(); });
        EXPECT_EQ(feito, caso.feito);
        if (caso.parametros) {
            const auto chamadas = [&](const QString& objeto, const char* metodo) {
                return FeskTestes::chamadasRecebidas(barramento.conexao(), udisks, objeto,
                                                     QString::fromLatin1(metodo))
                    .size();
            };
            EXPECT_EQ(chamadas(bloco, "Unmount"), caso.desmontagens);
            EXPECT_EQ(chamadas(unidade, "Eject"), caso.retirada == "Eject" ? 1u : 0u);
            EXPECT_EQ(chamadas(unidade, "PowerOff"), caso.retirada == "PowerOff" ? 1u : 0u);
            barramento.pararSimulacoes(udisks);
        }
    }
}

TEST(VolumesDoSistema, TheRootIsAMountPointAndAFreshFolderIsNot) {
    VolumesDoLinux volumes{QDBusConnection(QStringLiteral("nenhuma"))};
    FeskTestes::PastaTemporaria pasta;
    std::filesystem::create_directories(pasta / "x");
    EXPECT_TRUE(volumes.eVolume("/"));
    EXPECT_FALSE(volumes.eVolume(pasta / "x"));
}

// The watcher sees a tmpfs mounted and unmounted in a mount namespace of the test's own: the test
// runs itself again inside one, where it is allowed to mount.
TEST(VolumesDoSistema, AMountAndItsUnmountAreAnnounced) {
    if (const char* pasta = std::getenv("FESK_MONTAR_EM")) {
        VolumesDoLinux volumes{QDBusConnection(QStringLiteral("nenhuma"))};
        std::vector<std::string> ouvidos;
        QObject::connect(&volumes, &Volumes::montou,
                         [&](const auto& ponto) { ouvidos.push_back("montou " + ponto.string()); });
        QObject::connect(&volumes, &Volumes::desmontou, [&](const auto& ponto) {
            ouvidos.push_back("desmontou " + ponto.string());
        });
        const std::string alvo = "'" + std::string(pasta) + "'";
        ASSERT_EQ(std::system(("mount -t tmpfs fesk " + alvo).c_str()), 0);
        FeskTestes::processarAte([&] { return ouvidos.size() == 1; }, 10000);
        ASSERT_EQ(std::system(("umount " + alvo).c_str()), 0);
        FeskTestes::processarAte([&] { return ouvidos.size() == 2; }, 10000);
        EXPECT_EQ(ouvidos, (std::vector<std::string>{"montou " + std::string(pasta),
                                                     "desmontou " + std::string(pasta)}));
        return;
    }
    if (!FeskTestes::EspacoDeMontagem::permitido()) {
        GTEST_SKIP() << "user namespaces are not allowed here";
    }
    FeskTestes::PastaTemporaria pasta;
    const auto ponto = pasta / "Meu Cartão";
    std::filesystem::create_directories(ponto);
    EXPECT_EQ(
        FeskTestes::EspacoDeMontagem::rodar("VolumesDoSistema.AMountAndItsUnmountAreAnnounced",
                                            {{"FESK_MONTAR_EM", ponto.string()}}),
        0);
}

}  // namespace
