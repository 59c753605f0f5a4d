#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

namespace DriveLocal {

// The HTTP server's connection workers: a thread is started only when every existing one is busy,
// up to `maximo`. Each kept-alive connection holds a worker, so many parallel transfers need many
// threads, while a test's server that sees a few connections starts and stops in milliseconds.
class FilaDeTrabalho : public httplib::TaskQueue {
public:
    explicit FilaDeTrabalho(std::size_t maximo) : maximo_(maximo) {}
    ~FilaDeTrabalho() override;

    void enqueue(std::function<void()> tarefa) override;
    // Runs what is queued, then joins every worker.
    void shutdown() override;

private:
    void trabalhar();

    const std::size_t maximo_;
    std::mutex trava_;
    std::condition_variable aviso_;
    std::deque<std::function<void()>> tarefas_;
    std::vector<std::thread> threads_;
    std::size_t ociosos_{0};
    bool encerrar_{false};
};

}  // namespace DriveLocal
