#pragma once

#include <unistd.h>

namespace FeskNotch {

// An open file descriptor, closed when it goes out of scope.
class Descritor {
public:
    explicit Descritor(int fd) : fd_(fd) {}
    ~Descritor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descritor(const Descritor&) = delete;
    Descritor& operator=(const Descritor&) = delete;

    int fd() const { return fd_; }
    bool valido() const { return fd_ >= 0; }

    // Closes now so that a failing close can be seen.
    bool fechar() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

}  // namespace FeskNotch
