#include "Conexao.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <string>

#include <httplib.h>

namespace DriveLocal {

namespace {

int portaDe(const sockaddr_storage& endereco) {
    if (endereco.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in&>(endereco).sin_port);
    }
    if (endereco.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6&>(endereco).sin6_port);
    }
    return -1;
}

// Resets the connected sockets of this process whose local port is `local` and, when given,
// whose peer port is `remota`.
void derrubar(int local, int remota) {
    std::error_code erro;
    for (const auto& entrada : std::filesystem::directory_iterator("/proc/self/fd", erro)) {
        int descritor = -1;
        try {
            descritor = std::stoi(entrada.path().filename().string());
        } catch (const std::exception&) {
            continue;
        }
        sockaddr_storage deste{}, outro{};
        socklen_t tamanhoDeste = sizeof deste, tamanhoOutro = sizeof outro;
        if (::getsockname(descritor, reinterpret_cast<sockaddr*>(&deste), &tamanhoDeste) != 0 ||
            ::getpeername(descritor, reinterpret_cast<sockaddr*>(&outro), &tamanhoOutro) != 0) {
            continue;
        }
        if (portaDe(deste) == local && (remota < 0 || portaDe(outro) == remota)) {
            // Linger 0: the close that follows resets the connection instead of ending it cleanly.
            linger semEspera{1, 0};
            ::setsockopt(descritor, SOL_SOCKET, SO_LINGER, &semEspera, sizeof semEspera);
            ::shutdown(descritor, SHUT_RDWR);
        }
    }
}

}  // namespace

void derrubarConexao(const httplib::Request& pedido) {
    derrubar(pedido.local_port, pedido.remote_port);
}

void derrubarConexoesDaPorta(int porta) {
    derrubar(porta, -1);
}

}  // namespace DriveLocal
