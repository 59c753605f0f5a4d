#include "FeskNotch/Plataforma/Linux/Montagens.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>

namespace FeskNotch::Montagens {

namespace {

bool octal(char letra) {
    return letra >= '0' && letra <= '7';
}

std::string semEscapesOctais(std::string_view texto) {
    std::string saida;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        if (texto[i] == '\\' && i + 3 < texto.size() && octal(texto[i + 1]) &&
            octal(texto[i + 2]) && octal(texto[i + 3])) {
            saida += static_cast<char>((texto[i + 1] - '0') * 64 + (texto[i + 2] - '0') * 8 +
                                       (texto[i + 3] - '0'));
            i += 3;
        } else {
            saida += texto[i];
        }
    }
    return saida;
}

std::vector<std::string_view> campos(std::string_view linha) {
    std::vector<std::string_view> lista;
    while (!linha.empty()) {
        const auto inicio = linha.find_first_not_of(' ');
        if (inicio == std::string_view::npos) break;
        linha.remove_prefix(inicio);
        const auto fim = linha.find(' ');
        lista.push_back(linha.substr(0, fim));
        if (fim == std::string_view::npos) break;
        linha.remove_prefix(fim);
    }
    return lista;
}

std::optional<unsigned> numero(std::string_view texto) {
    unsigned valor = 0;
    const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    if (erro != std::errc() || fim != texto.data() + texto.size()) return std::nullopt;
    return valor;
}

int hexa(char letra) {
    if (letra >= '0' && letra <= '9') return letra - '0';
    if (letra >= 'a' && letra <= 'f') return letra - 'a' + 10;
    if (letra >= 'A' && letra <= 'F') return letra - 'A' + 10;
    return -1;
}

}  // namespace

std::vector<Montagem> ler(std::string_view mountinfo) {
    std::vector<Montagem> montagens;
    while (!mountinfo.empty()) {
        const auto fimDaLinha = mountinfo.find('\n');
        const auto linha = mountinfo.substr(0, fimDaLinha);
        mountinfo.remove_prefix(fimDaLinha == std::string_view::npos ? mountinfo.size()
                                                                     : fimDaLinha + 1);
        // id parent major:minor root mount-point options [optional...] - type source options
        const auto lista = campos(linha);
        std::size_t separador = 6;
        while (separador < lista.size() && lista[separador] != "-")
            ++separador;
        if (lista.size() < 6 || separador + 2 >= lista.size()) continue;
        const auto doisPontos = lista[2].find(':');
        if (doisPontos == std::string_view::npos) continue;
        const auto maior = numero(lista[2].substr(0, doisPontos));
        const auto menor = numero(lista[2].substr(doisPontos + 1));
        if (!maior || !menor) continue;
        montagens.push_back({makedev(*maior, *menor), semEscapesOctais(lista[4]),
                             semEscapesOctais(lista[separador + 1]),
                             semEscapesOctais(lista[separador + 2])});
    }
    return montagens;
}

std::string semEscapesDoUdev(std::string_view nome) {
    std::string saida;
    for (std::size_t i = 0; i < nome.size(); ++i) {
        if (nome[i] == '\\' && i + 3 < nome.size() && nome[i + 1] == 'x' &&
            hexa(nome[i + 2]) >= 0 && hexa(nome[i + 3]) >= 0) {
            saida += static_cast<char>(hexa(nome[i + 2]) * 16 + hexa(nome[i + 3]));
            i += 3;
        } else {
            saida += nome[i];
        }
    }
    return saida;
}

std::optional<std::string> nomeDoDispositivo(const std::filesystem::path& pasta,
                                             dev_t dispositivo) {
    std::error_code erro;
    for (std::filesystem::directory_iterator entrada(pasta, erro), fim; !erro && entrada != fim;
         entrada.increment(erro)) {
        struct stat alvo {};
        if (::stat(entrada->path().c_str(), &alvo) != 0) continue;
        if ((S_ISBLK(alvo.st_mode) || S_ISCHR(alvo.st_mode)) && alvo.st_rdev == dispositivo) {
            return semEscapesDoUdev(entrada->path().filename().string());
        }
    }
    return std::nullopt;
}

bool doNucleo(const Montagem& montagem) {
    static constexpr std::array<std::string_view, 21> tipos = {
        "autofs", "binfmt_misc", "bpf",        "cgroup",     "cgroup2",   "configfs", "debugfs",
        "devpts", "devtmpfs",    "efivarfs",   "fusectl",    "hugetlbfs", "mqueue",   "nsfs",
        "proc",   "pstore",      "rpc_pipefs", "securityfs", "selinuxfs", "sysfs",    "tracefs"};
    return std::find(tipos.begin(), tipos.end(), montagem.tipo) != tipos.end();
}

Mudancas comparar(const std::vector<Montagem>& antes, const std::vector<Montagem>& depois) {
    const auto contem = [](const std::vector<Montagem>& lista, const Montagem& montagem) {
        return std::any_of(lista.begin(), lista.end(), [&](const Montagem& outra) {
            return outra.ponto == montagem.ponto && outra.dispositivo == montagem.dispositivo;
        });
    };
    Mudancas mudancas;
    for (const auto& montagem : antes) {
        if (!doNucleo(montagem) && !contem(depois, montagem))
            mudancas.desmontados.push_back(montagem.ponto);
    }
    for (const auto& montagem : depois) {
        if (!doNucleo(montagem) && !contem(antes, montagem))
            mudancas.montados.push_back(montagem.ponto);
    }
    return mudancas;
}

dev_t dispositivoDe(const Montagem& montagem) {
    struct stat fonte {};
    if (montagem.fonte.starts_with("/dev/") && ::stat(montagem.fonte.c_str(), &fonte) == 0 &&
        (S_ISBLK(fonte.st_mode) || S_ISCHR(fonte.st_mode))) {
        return fonte.st_rdev;
    }
    return montagem.dispositivo;
}

}  // namespace FeskNotch::Montagens
