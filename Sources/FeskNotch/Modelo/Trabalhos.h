#pragma once

#include <QMetaObject>
#include <QObject>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

#include "FeskCore/Base/Tarefa.h"

namespace FeskNotch {

// What a job gave: its value, or the exception it ended with.
template <class R>
struct Saida {
    std::optional<R> valor;
    std::exception_ptr erro;

    // The value; rethrows the job's exception.
    R& operator*() {
        if (erro) std::rethrow_exception(erro);
        return *valor;
    }

    // The message of the job's exception; empty when it ended normally or threw no std::exception.
    std::string textoDoErro() const {
        try {
            if (erro) std::rethrow_exception(erro);
        } catch (const std::exception& excecao) {
            return excecao.what();
        } catch (...) {
        }
        return {};
    }
};

// The model's jobs: each blocking call runs on a thread of its own as the current task of a
// stop token, and its outcome is handed to the owner's thread. Destroying the object cancels
// every job and waits for it; an outcome whose owner is gone by then is never delivered.
class Trabalhos {
public:
    explicit Trabalhos(QObject* dono) : dono_(dono) {}
    ~Trabalhos() { encerrar(); }
    Trabalhos(const Trabalhos&) = delete;
    Trabalhos& operator=(const Trabalhos&) = delete;

    // Runs `corpo()` under `token` (also cancelled by encerrar) and then, on the owner's thread,
    // `depois(Saida<R>)`. A job that returns nothing gives Saida<std::monostate>.
    template <class Corpo, class Depois>
    void iniciar(std::stop_token token, Corpo corpo, Depois depois) {
        using Bruto = std::invoke_result_t<Corpo>;
        using R = std::conditional_t<std::is_void_v<Bruto>, std::monostate, Bruto>;
        auto trabalho = std::make_shared<Trabalho>();
        {
            std::lock_guard trava(trava_);
            colherTerminados();
            if (encerrado_) return;
            trabalho->ligacao.emplace(
                std::move(token), [fonte = trabalho->fonte]() mutable { fonte.request_stop(); });
            trabalhos_.push_back(trabalho);
        }
        trabalho->thread = std::thread([this, trabalho, corpo = std::move(corpo),
                                        depois = std::move(depois)]() mutable {
            auto saida = std::make_shared<Saida<R>>();
            {
                FeskCore::Tarefa::Escopo escopo(trabalho->fonte.get_token());
                try {
                    if constexpr (std::is_void_v<Bruto>) {
                        corpo();
                        saida->valor.emplace();
                    } else {
                        saida->valor.emplace(corpo());
                    }
                } catch (...) {
                    saida->erro = std::current_exception();
                }
            }
            QMetaObject::invokeMethod(
                dono_, [depois = std::move(depois), saida]() mutable { depois(std::move(*saida)); },
                Qt::QueuedConnection);
            std::lock_guard trava(trava_);
            trabalho->terminou = true;
        });
    }

    // Cancels every job and waits for all of them; later calls of iniciar start nothing.
    void encerrar();

private:
    struct Trabalho {
        std::stop_source fonte;
        std::optional<std::stop_callback<std::function<void()>>> ligacao;
        std::thread thread;
        bool terminou = false;
    };

    // Joins the threads whose job has ended. Called with the lock held.
    void colherTerminados();

    QObject* dono_;
    std::mutex trava_;
    std::list<std::shared_ptr<Trabalho>> trabalhos_;
    bool encerrado_ = false;
};

}  // namespace FeskNotch
