#pragma once

namespace httplib {
struct Request;
}

namespace DriveLocal {

// Cuts the TCP connection that carried the request, without an answer: the peer sees the
// connection end mid-request. The HTTP library hands handlers no socket, so the socket is found
// among the process's descriptors by its two ports.
void derrubarConexao(const httplib::Request& pedido);

}  // namespace DriveLocal
