#include "FeskCore/Base/Sessao.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <stop_token>

#include "FeskCore/Base/Tarefa.h"
#include "FeskCore/Base/Texto.h"

namespace FeskCore {
namespace {

void iniciarCurl() {
    static const bool iniciado = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!iniciado) throw FalhaDeTransporte("não foi possível iniciar o cliente HTTP");
}

bool mesmoNome(std::string_view a, std::string_view b) {
    return Texto::minusculasAscii(a) == Texto::minusculasAscii(b);
}

std::string_view aparado(std::string_view texto) {
    const auto espaco = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!texto.empty() && espaco(texto.front()))
        texto.remove_prefix(1);
    while (!texto.empty() && espaco(texto.back()))
        texto.remove_suffix(1);
    return texto;
}

struct LiberarLista {
    void operator()(curl_slist* lista) const { curl_slist_free_all(lista); }
};

std::unique_ptr<curl_slist, LiberarLista> listaDeCabecalhos(const Sessao::Cabecalhos& cabecalhos) {
    std::unique_ptr<curl_slist, LiberarLista> lista;
    const auto anexar = [&lista](const std::string& linha) {
        curl_slist* nova = curl_slist_append(lista.get(), linha.c_str());
        if (!nova) throw std::bad_alloc();
        lista.release();
        lista.reset(nova);
    };
    for (const auto& [nome, valor] : cabecalhos) {
        // "Name;" is how the client is told to send a header with an empty value.
        anexar(valor.empty() ? nome + ";" : nome + ": " + valor);
    }
    // Bodies go at once; waiting for "100 Continue" only adds a round trip.
    anexar("Expect:");
    // A body from memory goes with the caller's type or none, never the client's form default.
    const bool comTipo = std::any_of(cabecalhos.begin(), cabecalhos.end(), [](const auto& c) {
        return mesmoNome(c.first, "Content-Type");
    });
    if (!comTipo) anexar("Content-Type:");
    return lista;
}

// The status of an answer's status line ("HTTP/1.1 302 Found"); 0 when it has none.
long statusDaLinha(std::string_view linha) {
    const auto espaco = linha.find(' ');
    if (espaco == std::string_view::npos) return 0;
    long status = 0;
    std::from_chars(linha.data() + espaco + 1, linha.data() + linha.size(), status);
    return status;
}

// What an answer's own callbacks fill as it arrives: its headers, and its body when that is held
// in memory; and why the session stopped taking it, when it did.
struct Recepcao {
    Sessao::Resposta& resposta;
    CURL* easy;
    std::size_t teto;
    // The origin the request is bound to, when it is.
    std::optional<std::string> origem;
    // Of the answer whose headers are arriving (each redirect brings one).
    long status = 0;
    std::optional<RespostaRecusada> recusa;

    // Whether curl may follow the answer whose headers just ended.
    bool podeSeguir() const {
        if (!origem || status < 300 || status > 399 || status == 304) return true;
        const auto local = resposta.cabecalho("Location");
        if (!local) return true;
        char* atual = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &atual);
        const auto daqui = Url::ler(atual ? atual : "");
        const auto destino = daqui ? daqui->resolvendo(*local) : std::nullopt;
        return destino && destino->origem() == *origem;
    }
};

std::size_t recusarCorpo(Recepcao& recepcao) {
    recepcao.recusa.emplace("resposta maior que o teto", recepcao.status);
    return 0;
}

// Exceptions must not cross the C library: a callback that fails returns 0, aborting the transfer.
std::size_t receberCorpo(char* dados, std::size_t tamanho, std::size_t quantos, void* eu) try {
    auto& recepcao = *static_cast<Recepcao*>(eu);
    std::string& corpo = recepcao.resposta.corpo;
    const std::size_t pedaco = tamanho * quantos;
    if (corpo.empty()) {
        // A declared length is taken at once: refused when above the ceiling, else made room for.
        curl_off_t declarado = -1;
        curl_easy_getinfo(recepcao.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declarado);
        if (declarado > 0 && static_cast<std::uint64_t>(declarado) <= recepcao.teto)
            corpo.reserve(static_cast<std::size_t>(declarado));
        else if (declarado > 0)
            return recusarCorpo(recepcao);
    }
    // Stops the transfer itself: an endless answer must not be read to its end first.
    if (pedaco > recepcao.teto - corpo.size()) return recusarCorpo(recepcao);
    if (corpo.capacity() - corpo.size() < pedaco) {
        // Doubling holds the old copy and the new one at once. Past the size of ordinary answers
        // the room of the whole ceiling is taken instead, in one step: its pages cost memory only
        // as the body fills them, so a body near the ceiling never takes twice its size.
        const std::size_t dobro = std::max(corpo.size() + pedaco, 2 * corpo.capacity());
        corpo.reserve(dobro > Sessao::tetoDaResposta ? recepcao.teto : dobro);
    }
    corpo.append(dados, pedaco);
    return pedaco;
} catch (...) {
    return 0;
}

std::size_t receberCabecalho(char* dados, std::size_t tamanho, std::size_t quantos, void* eu) try {
    auto& recepcao = *static_cast<Recepcao*>(eu);
    auto& cabecalhos = recepcao.resposta.cabecalhos;
    const std::string_view linha(dados, tamanho * quantos);
    // A status line starts a new answer (after a redirect or an interim answer).
    if (linha.starts_with("HTTP/")) {
        cabecalhos.clear();
        recepcao.status = statusDaLinha(linha);
    } else if (const auto doisPontos = linha.find(':'); doisPontos != std::string_view::npos) {
        cabecalhos.emplace_back(std::string(aparado(linha.substr(0, doisPontos))),
                                std::string(aparado(linha.substr(doisPontos + 1))));
    } else if (aparado(linha).empty() && !recepcao.podeSeguir()) {
        // The end of the headers, before curl acts on a redirect.
        recepcao.recusa.emplace("redirecionamento para fora da origem", recepcao.status);
        return 0;
    }
    return tamanho * quantos;
} catch (...) {
    return 0;
}

}  // namespace

// curl's buffer for a streamed body, either way: bigger pieces mean fewer callbacks on fast links,
// but it stays under the C library's 128 KiB mmap threshold. A larger buffer, freed after each
// transfer, raises that threshold and every thread's heap then keeps megabytes it no longer uses.
constexpr long pedacoDeFluxo = 120L * 1024;

// A streamed request body while curl pulls it, or a streamed answer body while curl pushes it;
// also the progress callback's data (null for transfers that stream nothing).
struct Sessao::Fluxo {
    CorpoEmFluxo* corpo = nullptr;
    std::int64_t tamanho = 0;
    DestinoEmFluxo* destino = nullptr;
    const Progresso& progresso;
    std::exception_ptr erro;
    std::int64_t contados = 0;

    static std::size_t ler(char* destino, std::size_t tamanho, std::size_t quantos, void* eu) {
        auto& fluxo = *static_cast<Fluxo*>(eu);
        try {
            return fluxo.corpo->ler({destino, tamanho * quantos});
        } catch (...) {
            fluxo.erro = std::current_exception();
            return CURL_READFUNC_ABORT;
        }
    }

    static std::size_t escrever(char* dados, std::size_t tamanho, std::size_t quantos, void* eu) {
        auto& fluxo = *static_cast<Fluxo*>(eu);
        try {
            fluxo.destino->receber({dados, tamanho * quantos});
            return tamanho * quantos;
        } catch (...) {
            fluxo.erro = std::current_exception();
            return 0;
        }
    }

    static int posicionar(void* eu, curl_off_t posicao, int origem) {
        auto& fluxo = *static_cast<Fluxo*>(eu);
        // Only a restart from the first byte is ever needed; refusing anything else makes curl
        // fail the transfer.
        if (posicao != 0 || origem != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
        try {
            fluxo.corpo->recomecar();
        } catch (...) {
            fluxo.erro = std::current_exception();
            return CURL_SEEKFUNC_FAIL;
        }
        return CURL_SEEKFUNC_OK;
    }

    static int acompanhar(void* eu, curl_off_t, curl_off_t recebidos, curl_off_t,
                          curl_off_t enviados) {
        // Runs on the thread that performs the transfer, so the current task is the caller's.
        if (Tarefa::cancelada()) return 1;
        auto* fluxo = static_cast<Fluxo*>(eu);
        if (!fluxo || !fluxo->progresso) return 0;
        const std::int64_t total = fluxo->destino ? recebidos : enviados;
        if (total != fluxo->contados) {
            const std::int64_t delta = total - fluxo->contados;
            fluxo->contados = total;
            fluxo->progresso(total, delta);
        }
        return 0;
    }
};

std::optional<std::string> Sessao::Resposta::cabecalho(std::string_view nome) const {
    for (const auto& [chave, valor] : cabecalhos) {
        if (mesmoNome(chave, nome)) return valor;
    }
    return std::nullopt;
}

struct Sessao::Compartilhado {
    CURLSH* cache = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> travas;

    Compartilhado() {
        iniciarCurl();
        cache = curl_share_init();
        if (!cache) throw std::bad_alloc();
        curl_share_setopt(cache, CURLSHOPT_LOCKFUNC, &travar);
        curl_share_setopt(cache, CURLSHOPT_UNLOCKFUNC, &destravar);
        curl_share_setopt(cache, CURLSHOPT_USERDATA, this);
        // Not the connections: the HTTP library does not support a connection cache shared by
        // concurrent threads, and a shared one corrupts the heap now and then under heavy use.
        // Each handle's multi handle keeps its own, reused by whichever thread borrows it next.
        curl_share_setopt(cache, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(cache, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    ~Compartilhado() { curl_share_cleanup(cache); }
    Compartilhado(const Compartilhado&) = delete;
    Compartilhado& operator=(const Compartilhado&) = delete;

    static void travar(CURL*, curl_lock_data dado, curl_lock_access, void* eu) {
        static_cast<Compartilhado*>(eu)->travas[dado].lock();
    }
    static void destravar(CURL*, curl_lock_data dado, void* eu) {
        static_cast<Compartilhado*>(eu)->travas[dado].unlock();
    }
};

// One easy handle with a multi handle of its own: driving the transfer through the multi handle
// lets a cancellation wake the wait at once instead of at the next progress tick.
struct Sessao::Manipulador {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    std::array<char, CURL_ERROR_SIZE> erro{};

    Manipulador() : easy(curl_easy_init()), multi(curl_multi_init()) {
        if (!easy || !multi) {
            liberar();
            throw std::bad_alloc();
        }
    }
    ~Manipulador() { liberar(); }
    Manipulador(const Manipulador&) = delete;
    Manipulador& operator=(const Manipulador&) = delete;

    void liberar() {
        if (multi) curl_multi_cleanup(multi);
        if (easy) curl_easy_cleanup(easy);
    }

    // What every transfer shares: address, headers, time-outs, cancellation, answer headers.
    // The body and where the answer's body goes are the caller's.
    void preparar(CURLSH* cache, const Pedido& pedido, Recepcao& recepcao,
                  const curl_slist* cabecalhos) {
        const long tempoLimite = std::max(1L, static_cast<long>(std::ceil(pedido.tempoLimite)));
        curl_easy_reset(easy);
        erro.fill('\0');
        curl_easy_setopt(easy, CURLOPT_SHARE, cache);
        curl_easy_setopt(easy, CURLOPT_URL, pedido.url.texto().c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 16L);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, erro.data());
        // Idle time, not total time: fail only when no data moves for that long.
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, tempoLimite);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, tempoLimite);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Fluxo::acompanhar);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &receberCabecalho);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &recepcao);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, cabecalhos);
    }

    // Runs the prepared transfer on the calling thread. Throws Cancelado when the current task is
    // cancelled (the wait wakes at once), FalhaDeTransporte when no HTTP answer arrived.
    void realizar() {
        CURLcode resultado = CURLE_OK;
        CURLMcode falhaDoMulti = CURLM_OK;
        curl_multi_add_handle(multi, easy);
        {
            std::stop_callback acordar(Tarefa::atual(), [this] { curl_multi_wakeup(multi); });
            int ativos = 1;
            while (!Tarefa::cancelada()) {
                falhaDoMulti = curl_multi_perform(multi, &ativos);
                if (falhaDoMulti != CURLM_OK || ativos == 0) break;
                falhaDoMulti = curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
                if (falhaDoMulti != CURLM_OK) break;
            }
            int restantes = 0;
            while (CURLMsg* mensagem = curl_multi_info_read(multi, &restantes)) {
                if (mensagem->msg == CURLMSG_DONE) resultado = mensagem->data.result;
            }
        }
        curl_multi_remove_handle(multi, easy);
        curl_easy_setopt(easy, CURLOPT_SHARE, nullptr);

        // An aborted transfer, whatever curl reports for it, is the task's cancellation.
        if (Tarefa::cancelada()) throw Cancelado();
        if (falhaDoMulti != CURLM_OK) throw FalhaDeTransporte(curl_multi_strerror(falhaDoMulti));
        if (resultado != CURLE_OK) {
            throw FalhaDeTransporte(erro[0] != '\0' ? std::string(erro.data())
                                                    : curl_easy_strerror(resultado));
        }
    }
};

class Sessao::VagaNoHost {
public:
    VagaNoHost(Sessao& sessao, std::string host) : sessao_(sessao), host_(std::move(host)) {
        const std::size_t limite = std::max<std::size_t>(1, sessao_.configuracao_.conexoesPorHost);
        std::unique_lock lock(sessao_.trava_);
        const bool livre = sessao_.vagaLivre_.wait(
            lock, Tarefa::atual(), [&] { return sessao_.emUsoPorHost_[host_] < limite; });
        if (!livre) {
            if (sessao_.emUsoPorHost_[host_] == 0) sessao_.emUsoPorHost_.erase(host_);
            throw Cancelado();
        }
        ++sessao_.emUsoPorHost_[host_];
    }
    ~VagaNoHost() {
        {
            std::lock_guard lock(sessao_.trava_);
            if (--sessao_.emUsoPorHost_[host_] == 0) sessao_.emUsoPorHost_.erase(host_);
        }
        sessao_.vagaLivre_.notify_all();
    }
    VagaNoHost(const VagaNoHost&) = delete;
    VagaNoHost& operator=(const VagaNoHost&) = delete;

private:
    Sessao& sessao_;
    std::string host_;
};

Sessao::Sessao() : Sessao(Configuracao{}) {}

Sessao::Sessao(Configuracao configuracao)
    : configuracao_(configuracao), compartilhado_(std::make_unique<Compartilhado>()) {}

Sessao::~Sessao() {
    // Every easy handle must let go of the shared cache before the cache is cleaned up.
    livres_.clear();
}

std::unique_ptr<Sessao::Manipulador> Sessao::tomarManipulador() {
    {
        std::lock_guard lock(trava_);
        if (!livres_.empty()) {
            auto manipulador = std::move(livres_.back());
            livres_.pop_back();
            return manipulador;
        }
    }
    return std::make_unique<Manipulador>();
}

void Sessao::devolverManipulador(std::unique_ptr<Manipulador> manipulador) {
    std::lock_guard lock(trava_);
    livres_.push_back(std::move(manipulador));
}

Sessao::Resposta Sessao::enviar(const Pedido& pedido) {
    return executar(pedido, nullptr);
}

Sessao::Resposta Sessao::enviar(const Pedido& pedido, CorpoEmFluxo& corpo, std::int64_t tamanho,
                                const Progresso& progresso) {
    Fluxo fluxo{.corpo = &corpo, .tamanho = tamanho, .progresso = progresso};
    return executar(pedido, &fluxo);
}

Sessao::Resposta Sessao::enviar(const Pedido& pedido, DestinoEmFluxo& destino,
                                const Progresso& progresso) {
    Fluxo fluxo{.destino = &destino, .progresso = progresso};
    return executar(pedido, &fluxo);
}

Sessao::Resposta Sessao::executar(const Pedido& pedido, Fluxo* fluxo) {
    Tarefa::verificar();
    VagaNoHost vaga(*this, pedido.url.origem());

    struct Emprestimo {
        Sessao& sessao;
        std::unique_ptr<Manipulador> manipulador;
        ~Emprestimo() { sessao.devolverManipulador(std::move(manipulador)); }
    } emprestimo{*this, tomarManipulador()};
    Manipulador& m = *emprestimo.manipulador;
    CURL* easy = m.easy;

    Resposta resposta;
    Recepcao recepcao{
        .resposta = resposta,
        .easy = easy,
        .teto = pedido.respostaDosDados ? configuracao_.tetoDosDados : configuracao_.tetoDaResposta,
    };
    if (pedido.soNaOrigem) recepcao.origem = pedido.url.origem();
    const auto cabecalhos = listaDeCabecalhos(pedido.cabecalhos);
    m.preparar(compartilhado_->cache, pedido, recepcao, cabecalhos.get());
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, fluxo);
    if (fluxo && fluxo->destino) {
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Fluxo::escrever);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, fluxo);
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, pedacoDeFluxo);
    } else {
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &receberCorpo);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &recepcao);
    }
    if (fluxo && fluxo->corpo) {
        fluxo->corpo->recomecar();
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(fluxo->tamanho));
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Fluxo::ler);
        curl_easy_setopt(easy, CURLOPT_READDATA, fluxo);
        curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &Fluxo::posicionar);
        curl_easy_setopt(easy, CURLOPT_SEEKDATA, fluxo);
        curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, pedacoDeFluxo);
        if (pedido.metodo != "PUT")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, pedido.metodo.c_str());
    } else if (pedido.metodo == "GET" && pedido.corpo.empty()) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(pedido.corpo.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, pedido.corpo.c_str());
        if (pedido.metodo != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, pedido.metodo.c_str());
    }
    try {
        m.realizar();
    } catch (const FalhaDeTransporte&) {
        // The stream's own failure says more than curl's "aborted by callback".
        if (recepcao.recusa) throw *recepcao.recusa;
        if (fluxo && fluxo->erro) std::rethrow_exception(fluxo->erro);
        throw;
    }
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &resposta.status);
    return resposta;
}

}  // namespace FeskCore
