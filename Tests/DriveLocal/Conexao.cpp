/*
 * Finds the socket behind an HTTP request by walking /proc/self/fd, which ties it to Linux, and
 * resets that connection.
 */
#include "Conexao.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <string>

#include <httplib.h>

namespace DriveLocal {

namespace {

// Ports are stored in network byte order, hence ntohs before any comparison; a family without
// ports, such as a Unix socket, gives -1.
int portaDe(const sockaddr_storage& endereco) {
    if (endereco.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in&>(endereco).sin_port);
    }
    if (endereco.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6&>(endereco).sin6_port);
    }
    return -1;
}

}  // namespace

void derrubarConexao(const httplib::Request& pedido) {
    std::error_code erro;
    for (const auto& entrada : std::filesystem::directory_iterator("/proc/self/fd", erro)) {
        int descritor = -1;
        try {
            descritor = std::stoi(entrada.path().filename().string());
        } catch (const std::exception&) {
            continue;
        }
        sockaddr_storage local{}, remoto{};
        socklen_t tamanhoLocal = sizeof local, tamanhoRemoto = sizeof remoto;
        // Fails for descriptors that are not sockets and for a listening socket, which has no
        // peer; both are passed over.
        if (::getsockname(descritor, reinterpret_cast<sockaddr*>(&local), &tamanhoLocal) != 0 ||
            ::getpeername(descritor, reinterpret_cast<sockaddr*>(&remoto), &tamanhoRemoto) != 0) {
            continue;
        }
        // Both ports must match, since connections accepted by one server share the local port.
        if (portaDe(local) == pedido.local_port && portaDe(remoto) == pedido.remote_port) {
            // Linger 0: the close that follows resets the connection instead of ending it cleanly.
            linger semEspera{1, 0};
            ::setsockopt(descritor, SOL_SOCKET, SO_LINGER, &semEspera, sizeof semEspera);
            ::shutdown(descritor, SHUT_RDWR);
            return;
        }
    }
}

}  // namespace DriveLocal
