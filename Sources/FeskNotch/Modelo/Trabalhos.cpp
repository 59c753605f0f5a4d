#include "FeskNotch/Modelo/Trabalhos.h"

namespace FeskNotch {

void Trabalhos::colherTerminados() {
    for (auto it = trabalhos_.begin(); it != trabalhos_.end();) {
        if ((*it)->terminou && (*it)->thread.joinable()) {
            (*it)->thread.join();
            it = trabalhos_.erase(it);
        } else {
            ++it;
        }
    }
}

void Trabalhos::encerrar() {
    std::list<std::shared_ptr<Trabalho>> todos;
    {
        std::lock_guard trava(trava_);
        encerrado_ = true;
        todos.swap(trabalhos_);
    }
    for (auto& trabalho : todos)
        trabalho->fonte.request_stop();
    for (auto& trabalho : todos) {
        if (trabalho->thread.joinable()) trabalho->thread.join();
    }
}

}  // namespace FeskNotch
