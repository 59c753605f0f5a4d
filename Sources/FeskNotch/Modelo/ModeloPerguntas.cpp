// The naming and destination questions a drop leaves, and what each answer queues.
#include <sys/stat.h>

#include <QString>
#include <QThread>
#include <cstdio>
#include <ctime>

#include "FeskCore/Varredura.h"
#include "FeskNotch/Modelo/CaminhoLocal.h"
#include "FeskNotch/Modelo/Modelo.h"

namespace FeskNotch {

namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

constexpr const char* semTitulo = "Pasta sem título";

// The last modification of a file (of a link's target); absent when it cannot be read.
std::optional<system_clock::time_point> modificado(const fs::path& arquivo) {
    struct stat atributos;
    if (::stat(arquivo.c_str(), &atributos) != 0) return std::nullopt;
    return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(
        std::chrono::seconds(atributos.st_mtim.tv_sec) +
        std::chrono::nanoseconds(atributos.st_mtim.tv_nsec)));
}

// The day a dated name proposes: the most common day of a card's photos, else the modification
// of the first loose file that has one.
std::optional<system_clock::time_point> diaDoPedido(const Modelo::PedidoDeNome& pedido) {
    if (pedido.caso == Modelo::PedidoDeNome::cartao) {
        return FeskCore::Varredura::diaMaisComum(pedido.urls.front() / "DCIM", 400);
    }
    for (const auto& arquivo : pedido.urls) {
        if (auto dia = modificado(arquivo)) return dia;
    }
    return std::nullopt;
}

}  // namespace

std::string Modelo::diaISO(system_clock::time_point dia) {
    const std::time_t segundos =
        std::chrono::floor<std::chrono::seconds>(dia).time_since_epoch().count();
    std::tm local{};
    if (localtime_r(&segundos, &local) == nullptr) return {};
    char texto[32];
    std::snprintf(texto, sizeof texto, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    return texto;
}

void Modelo::pedirNome() {
    if (pedidosDeNome_.empty()) return;
    const PedidoDeNome pedido = pedidosDeNome_.front();
    if (pedido.caso == PedidoDeNome::destino) {
        destinoTexto(pedido.urls.size() == 1 ? CaminhoLocal::ultimoNome(pedido.urls.front())
                                             : std::to_string(pedido.urls.size()) + " pastas");
        destinoDentro(pastaPadrao_.has_value());
        tela(Tela::destino);
        return;
    }
    if (pedido.caso == PedidoDeNome::cartao) {
        dicaDoNome("O cartão vai numa pasta nova.");
    } else if (pedido.urls.size() == 1) {
        dicaDoNome("O arquivo vai numa pasta nova.");
    } else {
        dicaDoNome("Os arquivos soltos vão juntos numa pasta nova.");
    }
    const auto dia = opcoes_.nomeComData ? diaDoPedido(pedido) : std::nullopt;
    nomeNovaPasta(dia ? diaISO(*dia) : semTitulo);
    tela(Tela::nome);
}

void Modelo::salvarNome() {
    Q_ASSERT(QThread::currentThread() == thread());
    std::string nome = QString::fromStdString(nomeNovaPasta_).trimmed().toStdString();
    if (nome.empty()) nome = semTitulo;
    if (pedidosDeNome_.empty()) {
        tela(Tela::fila);
        return;
    }
    const PedidoDeNome pedido = pedidosDeNome_.front();
    pedidosDeNome_.erase(pedidosDeNome_.begin());
    switch (pedido.caso) {
        case PedidoDeNome::soltos: {
            ItemFila item;
            item.nome = nome;
            item.soltos = pedido.urls;
            enfileirar(std::move(item));
            break;
        }
        case PedidoDeNome::cartao: {
            ItemFila item;
            item.nome = nome;
            item.pasta = pedido.urls.front();
            item.cartao = true;
            item.volume = ambiente_.volumes.uuid(CaminhoLocal::padronizado(pedido.urls.front()));
            enfileirar(std::move(item));
            break;
        }
        case PedidoDeNome::destino:
            for (const auto& pasta : pedido.urls) {
                ItemFila item;
                item.nome = CaminhoLocal::ultimoNome(pasta);
                item.pasta = pasta;
                enfileirar(std::move(item));
            }
            break;
    }
    seguirDepoisDaResposta();
}

void Modelo::salvarDestino() {
    Q_ASSERT(QThread::currentThread() == thread());
    if (pedidosDeNome_.empty() || pedidosDeNome_.front().caso != PedidoDeNome::destino) return;
    const PedidoDeNome pedido = pedidosDeNome_.front();
    pedidosDeNome_.erase(pedidosDeNome_.begin());
    for (const auto& pasta : pedido.urls) {
        ItemFila item;
        item.nome = CaminhoLocal::ultimoNome(pasta);
        item.pasta = pasta;
        if (destinoDentro_) item.dentroDe = pastaPadrao_;
        item.volume = ambiente_.volumes.uuid(CaminhoLocal::padronizado(pasta));
        enfileirar(std::move(item));
    }
    seguirDepoisDaResposta();
}

void Modelo::cancelarNome() {
    Q_ASSERT(QThread::currentThread() == thread());
    if (!pedidosDeNome_.empty()) {
        pedidosDeNome_.erase(pedidosDeNome_.begin());
        if (!pedidosDeNome_.empty()) {
            pedirNome();
            return;
        }
    }
    tela(enviando() ? Tela::fila : Tela::recolhido);
}

void Modelo::definirPadrao(const std::optional<FeskCore::DriveAPI::Backup>& backup) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (escolhendoParaSoltos_) {
        escolhendoParaSoltos(false);
        escolhendoPadrao(false);
        if (!backup || pedidosDeNome_.empty() ||
            pedidosDeNome_.front().caso != PedidoDeNome::soltos) {
            tela(Tela::nome);
            return;
        }
        ItemFila item;
        item.nome = backup->name;
        item.soltos = pedidosDeNome_.front().urls;
        item.dentroDe = Ajustes::PastaPadrao{backup->id, backup->name};
        item.soltosNaRaiz = true;
        pedidosDeNome_.erase(pedidosDeNome_.begin());
        enfileirar(std::move(item));
        seguirDepoisDaResposta();
        return;
    }
    std::optional<Ajustes::PastaPadrao> nova;
    if (backup) nova = Ajustes::PastaPadrao{backup->id, backup->name};
    pastaPadrao(nova);
    Ajustes::pastaPadrao(nova);
    escolhendoPadrao(false);
    if (voltarDoPadrao_ == Tela::destino) destinoDentro(pastaPadrao_.has_value());
    tela(voltarDoPadrao_);
}

void Modelo::escolherPastaParaSoltos() {
    Q_ASSERT(QThread::currentThread() == thread());
    escolhendoParaSoltos(true);
    escolhendoPadrao(true);
    voltarDoPadrao_ = Tela::nome;
    busca("");
    tela(Tela::busca);
}

void Modelo::seguirDepoisDaResposta() {
    if (pedidosDeNome_.empty()) {
        tela(Tela::fila);
    } else {
        pedirNome();
    }
    proximo();
}

}  // namespace FeskNotch
