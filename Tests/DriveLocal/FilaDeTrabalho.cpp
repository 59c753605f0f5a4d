/*
 * A worker pool that grows on demand; the queue, the idle count and the stop flag are guarded by
 * trava_, which a worker releases while it runs a task.
 */
#include "FilaDeTrabalho.h"

namespace DriveLocal {

FilaDeTrabalho::~FilaDeTrabalho() {
    shutdown();
}

void FilaDeTrabalho::enqueue(std::function<void()> tarefa) {
    std::lock_guard trava(trava_);
    tarefas_.push_back(std::move(tarefa));
    // More queued tasks than idle workers means one would wait: two queued and one idle start a
    // thread, if maximo_ allows.
    if (tarefas_.size() > ociosos_ && threads_.size() < maximo_) {
        threads_.emplace_back([this] { trabalhar(); });
    }
    aviso_.notify_one();
}

void FilaDeTrabalho::shutdown() {
    std::vector<std::thread> threads;
    {
        std::lock_guard trava(trava_);
        encerrar_ = true;
        // Taken out to be joined without the lock, which workers need to finish; a second call
        // finds none.
        threads.swap(threads_);
    }
    aviso_.notify_all();
    for (auto& thread : threads)
        thread.join();
}

void FilaDeTrabalho::trabalhar() {
    std::unique_lock trava(trava_);
    while (true) {
        ++ociosos_;
        aviso_.wait(trava, [this] { return !tarefas_.empty() || encerrar_; });
        --ociosos_;
        if (tarefas_.empty()) return;
        auto tarefa = std::move(tarefas_.front());
        tarefas_.pop_front();
        trava.unlock();
        tarefa();
        trava.lock();
    }
}

}  // namespace DriveLocal
