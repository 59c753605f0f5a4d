#pragma once

namespace httplib {
struct Request;
}

namespace DriveLocal {

// Cuts the TCP connection that carried the request, without an answer: the peer sees the
// connection end mid-request. The HTTP library hands handlers no socket, so the socket is found
// among the process's descriptors by its two ports.
void derrubarConexao(const httplib::Request& pedido);

// Cuts every accepted connection on the local port, as a server going down does. The library
// would otherwise keep idle kept-alive connections, and so its own stop, waiting for their
// time-out.
void derrubarConexoesDaPorta(int porta);

}  // namespace DriveLocal
