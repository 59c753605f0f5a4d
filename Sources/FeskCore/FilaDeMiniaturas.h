#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace FeskCore {

// Runs thumbnail jobs one at a time, in the order queued, on a thread of its own at low
// priority. The jobs belong to no upload task, so cancelling an upload never stops them; a job
// that throws is simply over. One queue may serve many uploads one after another and outlive
// them: its jobs hold what they use. The destructor lets every queued job run to its end and then
// joins the thread, so no job outlives what it was given.
//
// `encerramento` is the application's own end: once it is requested, the job running is the
// current task's cancelled one (its requests stop) and the jobs still waiting never run, so
// quitting does not wait for thumbnails.
class FilaDeMiniaturas {
public:
    explicit FilaDeMiniaturas(std::stop_token encerramento = {});
    ~FilaDeMiniaturas();
    FilaDeMiniaturas(const FilaDeMiniaturas&) = delete;
    FilaDeMiniaturas& operator=(const FilaDeMiniaturas&) = delete;

    // Queues `trabalho` behind every job queued before it.
    void por(std::function<void()> trabalho);

    // Returns when the job queued last (as of this call) has ended or `segundos` have passed on
    // the replaceable clock, whichever comes first; at once when nothing was ever queued.
    // The jobs go on after a time-out.
    void esperar(double segundos);

private:
    void trabalhar();

    const std::stop_token encerramento_;
    std::mutex trava_;
    std::condition_variable haTrabalho_;
    std::condition_variable terminouUm_;
    std::deque<std::function<void()>> pendentes_;
    std::uint64_t postos_ = 0;
    std::uint64_t terminados_ = 0;
    bool encerrando_ = false;
    std::thread trabalhador_;
};

}  // namespace FeskCore
