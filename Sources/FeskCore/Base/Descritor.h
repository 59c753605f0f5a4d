#pragma once

#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

namespace FeskCore {

// An open file descriptor, closed when it goes out of scope.
class Descritor {
public:
    explicit Descritor(int fd) : fd_(fd) {}
    ~Descritor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descritor(const Descritor&) = delete;
    Descritor& operator=(const Descritor&) = delete;
    Descritor(Descritor&& outro) noexcept : fd_(std::exchange(outro.fd_, -1)) {}
    Descritor& operator=(Descritor&& outro) noexcept {
        if (this != &outro) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = std::exchange(outro.fd_, -1);
        }
        return *this;
    }

    int fd() const { return fd_; }
    bool valido() const { return fd_ >= 0; }

    // Writes every byte, going on after short writes and interruptions; false with errno set
    // when the system refused.
    bool escreverTudo(std::string_view bytes) const {
        while (!bytes.empty()) {
            const ssize_t escritos = ::write(fd_, bytes.data(), bytes.size());
            if (escritos < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(escritos));
        }
        return true;
    }

    // Closes now so that a failing close can be seen.
    bool fechar() {
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

}  // namespace FeskCore
