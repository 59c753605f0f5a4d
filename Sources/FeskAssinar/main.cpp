// fesk-assinar: makes the key of whoever publishes releases and signs a bundle with it.
//
//   fesk-assinar chave <arquivo>                          new private key (mode 0600, never
//                                                         overwrites); prints its fingerprint
//   fesk-assinar assinar <app> <arquivo-da-chave> [nome]  signs the bundle's folders, files and
//                                                         links; without a name the signature is
//                                                         ad hoc (no authority). Refuses a bundle
//                                                         that lets anyone but the owner write,
//                                                         or has setuid, setgid or sticky
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>

#include "FeskNotch/Servicos/AssinaturaDoApp.h"
#include "FeskNotch/Servicos/Disco.h"

namespace {

namespace Assinatura = FeskNotch::AssinaturaDoApp;

int uso() {
    std::cerr << "uso: fesk-assinar chave <arquivo>\n"
                 "     fesk-assinar assinar <app> <arquivo-da-chave> [nome]\n";
    return 2;
}

void gravarChave(const std::string& arquivo, const std::string& pem) {
    const int descritor = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descritor < 0) throw std::system_error(errno, std::generic_category(), arquivo);
    const bool gravado =
        ::write(descritor, pem.data(), pem.size()) == static_cast<ssize_t>(pem.size());
    if (::close(descritor) != 0 || !gravado)
        throw std::system_error(errno, std::generic_category(), arquivo);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string_view comando = argc > 1 ? argv[1] : "";
        if (comando == "chave" && argc == 3) {
            const auto pem = Assinatura::gerarChavePrivada();
            gravarChave(argv[2], pem);
            std::cout << Assinatura::impressaoDigital(pem) << '\n';
            return 0;
        }
        if (comando == "assinar" && (argc == 4 || argc == 5)) {
            const auto pem = FeskNotch::Disco::ler(argv[3]);
            if (!pem) throw std::runtime_error(std::string("não foi possível ler ") + argv[3]);
            Assinatura::assinar(argv[2], *pem, argc == 5 ? argv[4] : "");
            std::cout << Assinatura::impressaoDigital(*pem) << '\n';
            return 0;
        }
        return uso();
    } catch (const std::exception& erro) {
        std::cerr << "fesk-assinar: " << erro.what() << '\n';
        return 1;
    }
}
