#include "FeskNotch/Modelo/DiarioDeEnviados.h"

#include <QString>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>
#include <utility>

#include "FeskNotch/Servicos/Disco.h"

namespace FeskNotch {

namespace {

using Json = nlohmann::json;

std::string textoDoId(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toStdString();
}

std::string linhaDoDiario(const QUuid& id, std::vector<std::string>::const_iterator inicio,
                          std::vector<std::string>::const_iterator fim, bool enviando,
                          bool incompleto) {
    // The item first, as a reader looks for it.
    nlohmann::ordered_json objeto{{"item", textoDoId(id)}};
    if (inicio != fim) objeto["enviados"] = std::vector<std::string>(inicio, fim);
    objeto["enviando"] = enviando;
    if (incompleto) objeto["incompleto"] = true;
    // A name that is not UTF-8 is kept with replacement characters rather than stopping the write.
    return objeto.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// The item a line names; null when it names none.
QUuid idDaLinha(const Json& objeto) {
    const auto item = objeto.is_object() ? objeto.find("item") : objeto.end();
    if (item == objeto.end() || !item->is_string()) return {};
    return QUuid::fromString(QString::fromStdString(item->get<std::string>()));
}

}  // namespace

DiarioDeEnviados::DiarioDeEnviados(std::function<std::filesystem::path()> arquivo)
    : arquivo_(std::move(arquivo)), escritor_([this] { escrever(); }) {}

DiarioDeEnviados::~DiarioDeEnviados() {
    {
        std::lock_guard trava(trava_);
        for (auto& [id, entrada] : entradas_)
            entrada.estado.enviando = false;
        fim_ = true;
        ++pedidos_;
    }
    pedido_.notify_one();
    escritor_.join();
}

void DiarioDeEnviados::anotar(const QUuid& id, std::string caminho) {
    std::lock_guard trava(trava_);
    entradas_[id].caminhos.push_back(std::move(caminho));
    ++naoGravados_;
}

void DiarioDeEnviados::duvidar(const QUuid& id) {
    std::lock_guard trava(trava_);
    entradas_[id].estado.incompleto = true;
}

bool DiarioDeEnviados::pendente() const {
    std::lock_guard trava(trava_);
    return naoGravados_ > 0;
}

DiarioDeEnviados::Registro DiarioDeEnviados::registro(const QUuid& id) const {
    Registro registro;
    {
        std::lock_guard trava(trava_);
        const auto entrada = entradas_.find(id);
        if (entrada == entradas_.end()) return registro;
        registro.caminhos = entrada->second.caminhos;
        registro.incompleto = entrada->second.estado.incompleto;
    }
    std::sort(registro.caminhos.begin(), registro.caminhos.end());
    registro.caminhos.erase(std::unique(registro.caminhos.begin(), registro.caminhos.end()),
                            registro.caminhos.end());
    return registro;
}

bool DiarioDeEnviados::desconhecido(const QUuid& id) const {
    std::lock_guard trava(trava_);
    const auto entrada = entradas_.find(id);
    return entrada != entradas_.end() && entrada->second.caminhos.empty() &&
           entrada->second.estado.incompleto;
}

void DiarioDeEnviados::comecarEnvio(const QUuid& id) {
    std::unique_lock trava(trava_);
    entradas_[id].estado.enviando = true;
    pedirEEsperar(trava);
}

void DiarioDeEnviados::esquecer(const QUuid& id) {
    {
        std::lock_guard trava(trava_);
        const auto entrada = entradas_.find(id);
        if (entrada == entradas_.end()) return;
        naoGravados_ -= entrada->second.caminhos.size() - entrada->second.gravados;
        vivo_ -= entrada->second.peso;
        morto_ += entrada->second.peso;
        entradas_.erase(entrada);
        if (morto_ == 0 || morto_ < vivo_) return;
        ++pedidos_;
    }
    pedido_.notify_one();
}

void DiarioDeEnviados::carregar(const std::set<QUuid>& ids) {
    std::unique_lock trava(trava_);
    // Whatever this process wrote is in the file before it is read.
    feito_.wait(trava, [&] { return atendidos_ >= pedidos_; });
    const auto dados = Disco::ler(arquivo_());
    if (!dados || dados->empty()) return;
    std::map<QUuid, Entrada> lidas;
    std::istringstream linhas(*dados);
    for (std::string texto; std::getline(linhas, texto);) {
        const auto objeto = Json::parse(texto, nullptr, false);
        const QUuid id = idDaLinha(objeto);
        const auto enviados =
            objeto.is_object() ? objeto.value("enviados", Json::array()) : Json::array();
        const std::size_t peso = 1 + (enviados.is_array() ? enviados.size() : 0);
        // This process's own lines are counted already.
        if (entradas_.contains(id)) continue;
        if (id.isNull() || !ids.contains(id)) {
            morto_ += peso;
            continue;
        }
        auto& entrada = lidas[id];
        if (enviados.is_array()) {
            for (const auto& caminho : enviados)
                if (caminho.is_string()) entrada.caminhos.push_back(caminho.get<std::string>());
        }
        const auto enviando = objeto.find("enviando");
        if (enviando != objeto.end() && enviando->is_boolean())
            entrada.gravado.enviando = enviando->get<bool>();
        const auto incompleto = objeto.find("incompleto");
        if (incompleto != objeto.end() && incompleto->is_boolean() && incompleto->get<bool>())
            entrada.gravado.incompleto = true;
        entrada.peso += peso;
    }
    for (auto& [id, entrada] : lidas) {
        entrada.gravados = entrada.caminhos.size();
        // A run left open: its process ended before the run did.
        entrada.estado = {.enviando = false,
                          .incompleto = entrada.gravado.incompleto || entrada.gravado.enviando};
        vivo_ += entrada.peso;
        entradas_.emplace(id, std::move(entrada));
    }
    // A torn last line: the next write rewrites the file rather than append to it.
    if (dados->back() != '\n') morto_ = std::max(morto_, vivo_ + 1);
}

void DiarioDeEnviados::adotar(const QUuid& id, const std::vector<std::string>& caminhos) {
    std::lock_guard trava(trava_);
    auto& entrada = entradas_[id];
    entrada.caminhos.insert(entrada.caminhos.end(), caminhos.begin(), caminhos.end());
    naoGravados_ += caminhos.size();
    entrada.estado.incompleto = true;
}

void DiarioDeEnviados::gravar() {
    {
        std::lock_guard trava(trava_);
        ++pedidos_;
    }
    pedido_.notify_one();
}

void DiarioDeEnviados::terminarEnvio(const QUuid& id) {
    {
        std::lock_guard trava(trava_);
        const auto entrada = entradas_.find(id);
        if (entrada == entradas_.end()) return;
        entrada->second.estado.enviando = false;
        ++pedidos_;
    }
    pedido_.notify_one();
}

void DiarioDeEnviados::esperar() {
    std::unique_lock trava(trava_);
    feito_.wait(trava, [&] { return atendidos_ >= pedidos_; });
}

void DiarioDeEnviados::pedirEEsperar(std::unique_lock<std::mutex>& trava) {
    const auto pedido = ++pedidos_;
    pedido_.notify_one();
    feito_.wait(trava, [&] { return atendidos_ >= pedido; });
}

void DiarioDeEnviados::escrever() {
    std::unique_lock trava(trava_);
    for (;;) {
        pedido_.wait(trava, [&] { return pedidos_ > atendidos_; });
        const auto ate = pedidos_;
        const auto arquivo = arquivo_();
        // Rewritten once at least half the file is lines of records no longer held. The file is
        // this thread's alone: it is filtered without the lock.
        if (morto_ > 0 && morto_ >= vivo_) {
            std::set<QUuid> vivos;
            for (const auto& [id, entrada] : entradas_)
                vivos.insert(id);
            const auto morto = morto_;
            trava.unlock();
            const bool reescrito = reescrever(arquivo, vivos);
            trava.lock();
            // What was forgotten meanwhile stays counted.
            if (reescrito) morto_ -= morto;
        }
        Lote lote = prepararLote();
        if (!lote.texto.empty()) {
            trava.unlock();
            std::error_code erro;
            std::filesystem::create_directories(arquivo.parent_path(), erro);
            const bool escrito = Disco::acrescentar(arquivo, lote.texto);
            trava.lock();
            // Kept pending: the next write tries again.
            if (!escrito) desfazer(lote);
        }
        atendidos_ = ate;
        feito_.notify_all();
        if (fim_ && atendidos_ == pedidos_) return;
    }
}

bool DiarioDeEnviados::reescrever(const std::filesystem::path& arquivo,
                                  const std::set<QUuid>& vivos) {
    const auto dados = Disco::ler(arquivo);
    if (!dados) return false;
    std::string mantido;
    std::istringstream linhas(*dados);
    for (std::string texto; std::getline(linhas, texto);) {
        // A torn line goes too.
        if (!vivos.contains(idDaLinha(Json::parse(texto, nullptr, false)))) continue;
        mantido += texto + "\n";
    }
    return Disco::gravarAtomicamente(arquivo, mantido);
}

DiarioDeEnviados::Lote DiarioDeEnviados::prepararLote() {
    Lote lote;
    for (auto& [id, entrada] : entradas_) {
        if (entrada.caminhos.size() == entrada.gravados && entrada.estado == entrada.gravado)
            continue;
        lote.antes.emplace(id, Entrada{.gravados = entrada.gravados,
                                       .gravado = entrada.gravado,
                                       .peso = entrada.peso});
        const auto inicio =
            entrada.caminhos.begin() + static_cast<std::ptrdiff_t>(entrada.gravados);
        lote.texto += linhaDoDiario(id, inicio, entrada.caminhos.end(), entrada.estado.enviando,
                                    entrada.estado.incompleto);
        const std::size_t peso = 1 + static_cast<std::size_t>(entrada.caminhos.end() - inicio);
        entrada.peso += peso;
        vivo_ += peso;
        naoGravados_ -= entrada.caminhos.size() - entrada.gravados;
        entrada.gravados = entrada.caminhos.size();
        entrada.gravado = entrada.estado;
    }
    return lote;
}

void DiarioDeEnviados::desfazer(const Lote& lote) {
    for (const auto& [id, antes] : lote.antes) {
        const auto entrada = entradas_.find(id);
        if (entrada == entradas_.end()) continue;
        naoGravados_ += entrada->second.gravados - antes.gravados;
        vivo_ = vivo_ - entrada->second.peso + antes.peso;
        entrada->second.gravados = antes.gravados;
        entrada->second.gravado = antes.gravado;
        entrada->second.peso = antes.peso;
    }
}

}  // namespace FeskNotch
