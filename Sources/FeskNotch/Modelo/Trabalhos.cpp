#include "FeskNotch/Modelo/Trabalhos.h"

#include <QCoreApplication>

namespace FeskNotch {

Trabalhos::Trabalhos(QObject* dono) {
    carteiro_.moveToThread(dono->thread());
}

void Trabalhos::entregarAoDono(std::function<void()> passo) {
    std::lock_guard trava(trava_);
    entregas_.push_back(std::move(passo));
    // Made and posted under the lock, which the owner's thread takes before Qt frees the event.
    QCoreApplication::postEvent(&carteiro_, new QEvent(QEvent::User));
}

void Trabalhos::entregarUm() {
    std::function<void()> passo;
    {
        std::lock_guard trava(trava_);
        if (entregas_.empty()) return;
        passo = std::move(entregas_.front());
        entregas_.pop_front();
    }
    passo();
}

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
    encerramento_.request_stop();
    for (auto& trabalho : todos)
        trabalho->fonte.request_stop();
    for (auto& trabalho : todos) {
        if (trabalho->thread.joinable()) trabalho->thread.join();
    }
}

}  // namespace FeskNotch
