#pragma once

#include <QEvent>
#include <QObject>
#include <deque>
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
#include "FeskCore/ErroDrive.h"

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

    // The same for the log: a service error with what the layer below said of it.
    std::string textoParaORegistro() const {
        try {
            if (erro) std::rethrow_exception(erro);
        } catch (const std::exception& excecao) {
            return FeskCore::ErroDrive::paraORegistro(excecao);
        } catch (...) {
        }
        return {};
    }
};

// The model's jobs: each blocking call runs on a thread of its own as the current task of a
// stop token, and its outcome is handed to the owner's thread. Destroying the object cancels
// every job and waits for it; an outcome whose owner is gone by then is never delivered.
//
// What goes to the owner's thread is handed over under this object's lock, which that thread
// takes to pick it up: the hand-off is one that ThreadSanitizer sees, where a queued call through
// Qt (not built for the sanitizer) would hide it.
class Trabalhos {
public:
    explicit Trabalhos(QObject* dono);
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
            Saida<R> saida;
            {
                FeskCore::Tarefa::Escopo escopo(trabalho->fonte.get_token());
                try {
                    if constexpr (std::is_void_v<Bruto>) {
                        corpo();
                        saida.valor.emplace();
                    } else {
                        saida.valor.emplace(corpo());
                    }
                } catch (...) {
                    saida.erro = std::current_exception();
                }
            }
            // Shared, as a step must be copyable and `depois` may not be; moved in, so that only
            // the owner's thread holds it from here on and destroys it.
            auto entrega =
                std::make_shared<std::pair<Depois, Saida<R>>>(std::move(depois), std::move(saida));
            entregarAoDono(
                [entrega = std::move(entrega)] { entrega->first(std::move(entrega->second)); });
            std::lock_guard trava(trava_);
            trabalho->terminou = true;
        });
    }

    // From any thread: `passo` runs on the owner's thread, after the steps handed before it;
    // never once this object is gone.
    void entregarAoDono(std::function<void()> passo);

    // Cancels every job and waits for all of them; later calls of iniciar start nothing.
    void encerrar();

    // Requested by encerrar before the jobs are cancelled: the end of the jobs' background work
    // (thumbnails), which would otherwise hold the quit up.
    std::stop_token encerramento() const { return encerramento_.get_token(); }

private:
    // Lives on the owner's thread and wakes there once for each step handed over.
    class Carteiro : public QObject {
    public:
        explicit Carteiro(Trabalhos& trabalhos) : trabalhos_(trabalhos) {}

    protected:
        // The event itself is not read: it carries nothing.
        void customEvent(QEvent*) override { trabalhos_.entregarUm(); }

    private:
        Trabalhos& trabalhos_;
    };

    struct Trabalho {
        std::stop_source fonte;
        std::optional<std::stop_callback<std::function<void()>>> ligacao;
        std::thread thread;
        bool terminou = false;
    };

    // Joins the threads whose job has ended. Called with the lock held.
    void colherTerminados();
    // Runs the oldest step handed over, on the owner's thread.
    void entregarUm();

    std::mutex trava_;
    std::list<std::shared_ptr<Trabalho>> trabalhos_;
    bool encerrado_ = false;
    std::stop_source encerramento_;
    // Steps for the owner's thread, oldest first.
    std::deque<std::function<void()>> entregas_;
    // Last: goes first, with the wake-ups still queued for it.
    Carteiro carteiro_{*this};
};

}  // namespace FeskNotch
