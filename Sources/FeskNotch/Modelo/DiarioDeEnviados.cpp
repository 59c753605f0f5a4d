#include "FeskNotch/Modelo/DiarioDeEnviados.h"

#include <QString>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "FeskNotch/Servicos/Disco.h"

namespace FeskNotch {

namespace {

using Json = nlohmann::json;
using JsonOrdenado = nlohmann::ordered_json;

// The most paths one line carries, so that reading a line back takes little memory.
constexpr std::size_t caminhosPorLinha = 10000;
// Written paths are kept apart, in the order noted, until they are this many.
constexpr std::size_t soltosAteCompactar = 65536;

// The lists of a line, in the order written.
constexpr const char* chavesDasListas[] = {"anteriores", "achados", "enviados", "nomes",
                                           "deOutros"};

std::string textoDoId(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toStdString();
}

// The item a line names; null when it names none.
QUuid idDaLinha(const Json& objeto) {
    const auto item = objeto.is_object() ? objeto.find("item") : objeto.end();
    if (item == objeto.end() || !item->is_string()) return {};
    return QUuid::fromString(QString::fromStdString(item->get<std::string>()));
}

// A list of a line; null when it has none.
const Json* listaDaLinha(const Json& objeto, const char* chave) {
    const auto lista = objeto.find(chave);
    return lista != objeto.end() && lista->is_array() ? &*lista : nullptr;
}

}  // namespace

std::shared_ptr<const CaminhosOrdenados> DiarioDeEnviados::Registro::vazio() {
    static const auto nenhum = std::make_shared<const CaminhosOrdenados>();
    return nenhum;
}

std::vector<std::string> DiarioDeEnviados::Registro::seus() const {
    std::vector<std::string> caminhos;
    for (const auto& lista : {enviados, anteriores, achados, nomes}) {
        auto textos = lista->textos();
        caminhos.insert(caminhos.end(), std::make_move_iterator(textos.begin()),
                        std::make_move_iterator(textos.end()));
    }
    return caminhos;
}

void DiarioDeEnviados::Lista::compactar(bool sempre) {
    if (gravados == 0 || (!sempre && gravados < soltosAteCompactar)) return;
    auto todos = std::make_shared<const CaminhosOrdenados>(
        juntos->com(std::vector<std::string>(std::make_move_iterator(soltos.begin()),
                                             std::make_move_iterator(soltos.begin() + gravados))));
    soltos.erase(soltos.begin(), soltos.begin() + static_cast<std::ptrdiff_t>(gravados));
    gravados = 0;
    juntos = std::move(todos);
}

std::shared_ptr<const CaminhosOrdenados> DiarioDeEnviados::Lista::tudo() const {
    if (soltos.empty()) return juntos;
    return std::make_shared<const CaminhosOrdenados>(juntos->com(soltos));
}

DiarioDeEnviados::DiarioDeEnviados(std::function<std::filesystem::path()> arquivo, Avisos avisos)
    : arquivo_(std::move(arquivo)), avisos_(std::move(avisos)), escritor_([this] { escrever(); }) {}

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

void DiarioDeEnviados::calar() {
    std::unique_lock trava(trava_);
    calado_ = true;
    feito_.wait(trava, [&] { return !avisando_; });
}

void DiarioDeEnviados::contar(std::unique_lock<std::mutex>& trava,
                              const std::function<void()>& aviso) {
    if (calado_ || fim_) return;
    avisando_ = true;
    trava.unlock();
    aviso();
    trava.lock();
    avisando_ = false;
    feito_.notify_all();
}

void DiarioDeEnviados::anotar(const QUuid& id, std::string caminho) {
    std::lock_guard trava(trava_);
    entradas_[id].listas[listaEnviados].soltos.push_back(std::move(caminho));
    ++naoGravados_;
}

void DiarioDeEnviados::duvidar(const QUuid& id) {
    std::lock_guard trava(trava_);
    auto& entrada = entradas_[id];
    entrada.estado.incompleto = true;
    entrada.talvez = true;
}

bool DiarioDeEnviados::pendente() const {
    std::lock_guard trava(trava_);
    return naoGravados_ > 0;
}

DiarioDeEnviados::Registro DiarioDeEnviados::registro(const QUuid& id) const {
    // What is not compacted yet is copied under the lock and joined without it.
    std::array<Lista, quantasListas> listas;
    Registro registro;
    {
        std::unique_lock trava(trava_);
        esperarCarga(trava);
        const auto entrada = entradas_.find(id);
        if (entrada == entradas_.end()) return registro;
        listas = entrada->second.listas;
        registro.incompleto = entrada->second.estado.incompleto;
        registro.talvez = entrada->second.talvez;
        registro.desdeOInicio = entrada->second.desdeOInicio;
        registro.comOutros = entrada->second.comOutros;
        registro.existe = true;
    }
    registro.enviados = listas[listaEnviados].tudo();
    registro.anteriores = listas[listaAnteriores].tudo();
    registro.achados = listas[listaAchados].tudo();
    registro.nomes = listas[listaNomes].tudo();
    registro.deOutros = listas[listaDeOutros].tudo();
    return registro;
}

void DiarioDeEnviados::encontrados(const QUuid& id, std::vector<std::string> caminhos) {
    std::unique_lock trava(trava_);
    esperarCarga(trava);
    const auto [lugar, novo] = entradas_.try_emplace(id);
    auto& entrada = lugar->second;
    if (novo) {
        entrada.desdeOInicio = true;
        juntarNovos(entrada, listaAnteriores, {}, std::move(caminhos));
    } else {
        juntarNovos(entrada, listaAchados, {listaEnviados, listaAnteriores, listaAchados},
                    std::move(caminhos));
    }
}

void DiarioDeEnviados::nomes(const QUuid& id, std::vector<std::string> caminhos) {
    std::unique_lock trava(trava_);
    esperarCarga(trava);
    juntarNovos(entradas_[id], listaNomes, {listaNomes}, std::move(caminhos));
}

void DiarioDeEnviados::deOutros(const QUuid& id, std::vector<std::string> caminhos) {
    std::unique_lock trava(trava_);
    esperarCarga(trava);
    auto& entrada = entradas_[id];
    entrada.comOutros = true;
    juntarNovos(entrada, listaDeOutros, {listaDeOutros}, std::move(caminhos));
}

void DiarioDeEnviados::juntarNovos(Entrada& entrada, Tipo tipo,
                                   std::initializer_list<Tipo> conhecidas,
                                   std::vector<std::string> caminhos) {
    if (conhecidas.size() > 0) {
        std::unordered_set<std::string_view> soltos;
        for (const Tipo conhecida : conhecidas) {
            const auto& lista = entrada.listas[conhecida];
            soltos.insert(lista.soltos.begin(), lista.soltos.end());
        }
        // Copies: the erase moves the strings it keeps.
        std::unordered_set<std::string> vistos;
        std::erase_if(caminhos, [&](const std::string& caminho) {
            if (soltos.contains(caminho) || !vistos.insert(caminho).second) return true;
            return std::any_of(conhecidas.begin(), conhecidas.end(), [&](Tipo conhecida) {
                return entrada.listas[conhecida].juntos->contem(caminho);
            });
        });
    }
    naoGravados_ += caminhos.size();
    auto& soltos = entrada.listas[tipo].soltos;
    soltos.insert(soltos.end(), std::make_move_iterator(caminhos.begin()),
                  std::make_move_iterator(caminhos.end()));
}

void DiarioDeEnviados::comecarEnvio(const QUuid& id) {
    std::unique_lock trava(trava_);
    esperarCarga(trava);
    entradas_[id].estado.enviando = true;
    pedirEEsperar(trava);
}

void DiarioDeEnviados::esquecer(const QUuid& id) {
    {
        std::lock_guard trava(trava_);
        if (carregando_) esquecidosNaCarga_.insert(id);
        const auto entrada = entradas_.find(id);
        if (entrada == entradas_.end()) return;
        for (const auto& lista : entrada->second.listas)
            naoGravados_ -= lista.pendentes();
        vivo_ -= entrada->second.peso;
        morto_ += entrada->second.peso;
        entradas_.erase(entrada);
        if (morto_ == 0 || morto_ < vivo_) return;
        ++pedidos_;
    }
    pedido_.notify_one();
}

void DiarioDeEnviados::carregar(std::set<QUuid> ids, std::set<QUuid> comBackup) {
    {
        std::lock_guard trava(trava_);
        carga_ = Carga{std::move(ids), std::move(comBackup)};
        carregando_ = true;
    }
    pedido_.notify_one();
}

void DiarioDeEnviados::adotar(const QUuid& id, const std::vector<std::string>& caminhos) {
    std::unique_lock trava(trava_);
    esperarCarga(trava);
    auto& entrada = entradas_[id];
    auto& enviados = entrada.listas[listaEnviados].soltos;
    enviados.insert(enviados.end(), caminhos.begin(), caminhos.end());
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
    esperarCarga(trava);
    feito_.wait(trava, [&] { return atendidos_ >= pedidos_; });
}

void DiarioDeEnviados::esperarCarga(std::unique_lock<std::mutex>& trava) const {
    feito_.wait(trava, [&] { return !carregando_; });
}

void DiarioDeEnviados::pedirEEsperar(std::unique_lock<std::mutex>& trava) {
    const auto pedido = ++pedidos_;
    pedido_.notify_one();
    feito_.wait(trava, [&] { return atendidos_ >= pedido; });
}

void DiarioDeEnviados::escrever() {
    std::unique_lock trava(trava_);
    for (;;) {
        pedido_.wait(trava, [&] { return carga_ || pedidos_ > atendidos_; });
        if (carga_) {
            const Carga carga = std::move(*carga_);
            carga_.reset();
            ler(carga, trava);
            carregando_ = false;
            // What the read changed is written now.
            ++pedidos_;
            feito_.notify_all();
            if (avisos_.carregou) contar(trava, avisos_.carregou);
        }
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
        const Lote lote = prepararLote();
        std::vector<QUuid> falhas;
        if (!lote.texto.empty()) {
            trava.unlock();
            std::error_code erro;
            std::filesystem::create_directories(arquivo.parent_path(), erro);
            const bool escrito = Disco::acrescentar(arquivo, lote.texto);
            trava.lock();
            if (escrito) {
                gravado(lote);
            } else {
                // Kept pending: the next write tries again. Told once for each record.
                for (const auto& [id, parte] : lote.partes) {
                    const auto entrada = entradas_.find(id);
                    if (entrada == entradas_.end() || entrada->second.falhou) continue;
                    entrada->second.falhou = true;
                    if (avisos_.naoGravou) falhas.push_back(id);
                }
            }
        }
        atendidos_ = ate;
        feito_.notify_all();
        if (!falhas.empty()) {
            contar(trava, [&] {
                for (const auto& id : falhas)
                    avisos_.naoGravou(id);
            });
        }
        if (fim_ && atendidos_ == pedidos_ && !carga_) return;
    }
}

void DiarioDeEnviados::ler(const Carga& carga, std::unique_lock<std::mutex>& trava) {
    const auto arquivo = arquivo_();
    trava.unlock();
    std::map<QUuid, Entrada> lidas;
    std::size_t morto = 0;
    // Lines that do not read, a torn last one aside: any record may lack what they held.
    std::error_code erro;
    const auto tipo = std::filesystem::status(arquivo, erro).type();
    const bool ausente = tipo == std::filesystem::file_type::not_found;
    std::ifstream entrada;
    // Opening a pipe would wait for a writer.
    if (tipo == std::filesystem::file_type::regular) entrada.open(arquivo, std::ios::binary);
    bool ilegivel = !ausente && !entrada.is_open();
    bool rasgado = false;
    for (std::string texto; std::getline(entrada, texto);) {
        const bool inteira = !entrada.eof();
        if (!inteira) rasgado = true;
        if (texto.empty()) continue;
        const auto objeto = Json::parse(texto, nullptr, false);
        const QUuid id = idDaLinha(objeto);
        std::size_t peso = 1;
        for (const auto* chave : chavesDasListas) {
            if (const auto* lista = listaDaLinha(objeto, chave)) peso += lista->size();
        }
        if (id.isNull()) {
            if (inteira) ilegivel = true;
            morto += peso;
            continue;
        }
        if (!carga.ids.contains(id)) {
            morto += peso;
            continue;
        }
        const auto [lugar, nova] = lidas.try_emplace(id);
        auto& lida = lugar->second;
        if (nova) lida.desdeOInicio = objeto.contains(chavesDasListas[listaAnteriores]);
        if (objeto.contains(chavesDasListas[listaDeOutros])) {
            lida.comOutros = true;
            lida.comOutrosGravado = true;
        }
        for (std::size_t tipo = 0; tipo < quantasListas; ++tipo) {
            const auto* caminhos = listaDaLinha(objeto, chavesDasListas[tipo]);
            if (!caminhos) continue;
            auto& lista = lida.listas[tipo];
            for (const auto& caminho : *caminhos) {
                if (!caminho.is_string()) continue;
                lista.soltos.push_back(caminho.get<std::string>());
            }
            lista.gravados = lista.soltos.size();
            lista.compactar(false);
        }
        const auto enviando = objeto.find("enviando");
        if (enviando != objeto.end() && enviando->is_boolean())
            lida.gravado.enviando = enviando->get<bool>();
        const auto incompleto = objeto.find("incompleto");
        if (incompleto != objeto.end() && incompleto->is_boolean() && incompleto->get<bool>())
            lida.gravado.incompleto = true;
        lida.peso += peso;
    }
    if (entrada.bad()) ilegivel = true;
    for (auto& [id, lida] : lidas) {
        for (auto& lista : lida.listas)
            lista.compactar(true);
    }

    trava.lock();
    for (auto& [id, lida] : lidas) {
        // This process's own lines are counted already.
        if (entradas_.contains(id)) continue;
        if (esquecidosNaCarga_.contains(id)) {
            morto_ += lida.peso;
            continue;
        }
        // A run left open: its process ended before the run did.
        lida.estado = {.enviando = false,
                       .incompleto = lida.gravado.incompleto || lida.gravado.enviando || ilegivel};
        vivo_ += lida.peso;
        entradas_.emplace(id, std::move(lida));
    }
    if (ausente || ilegivel) {
        for (const auto& id : carga.comBackup) {
            if (esquecidosNaCarga_.contains(id)) continue;
            entradas_.try_emplace(id).first->second.estado.incompleto = true;
        }
    }
    esquecidosNaCarga_.clear();
    morto_ += morto;
    // A torn last line: the next write rewrites the file rather than append to it.
    if (rasgado) morto_ = std::max(morto_, vivo_ + 1);
}

bool DiarioDeEnviados::reescrever(const std::filesystem::path& arquivo,
                                  const std::set<QUuid>& vivos) {
    std::ifstream entrada(arquivo, std::ios::binary);
    if (!entrada) return false;
    std::string mantido;
    for (std::string texto; std::getline(entrada, texto);) {
        // A torn line goes too.
        if (!vivos.contains(idDaLinha(Json::parse(texto, nullptr, false)))) continue;
        mantido += texto;
        mantido += '\n';
    }
    if (entrada.bad()) return false;
    return Disco::gravarAtomicamente(arquivo, mantido);
}

DiarioDeEnviados::Lote DiarioDeEnviados::prepararLote() const {
    Lote lote;
    for (const auto& [id, entrada] : entradas_) {
        // The first line of a record that began with its item names what the backup held, even
        // nothing.
        const bool primeira = entrada.desdeOInicio && entrada.peso == 0;
        // The first line since another item finished says so, even with no path.
        const bool outros = entrada.comOutros && !entrada.comOutrosGravado;
        const auto& listas = entrada.listas;
        const bool novos = std::any_of(listas.begin(), listas.end(),
                                       [](const Lista& lista) { return lista.pendentes() > 0; });
        if (!primeira && !outros && !novos && entrada.estado == entrada.gravado) continue;
        Lote::Parte parte{.comOutros = entrada.comOutros, .estado = entrada.estado};
        for (std::size_t tipo = 0; tipo < quantasListas; ++tipo)
            parte.caminhos[tipo] = listas[tipo].pendentes();
        JsonOrdenado linha{{"item", textoDoId(id)}};
        if (primeira) linha[chavesDasListas[listaAnteriores]] = JsonOrdenado::array();
        if (outros) linha[chavesDasListas[listaDeOutros]] = JsonOrdenado::array();
        std::size_t caminhos = 0;
        const auto fechar = [&] {
            linha["enviando"] = entrada.estado.enviando;
            if (entrada.estado.incompleto) linha["incompleto"] = true;
            // A name that is not UTF-8 is kept with replacement characters rather than stopping
            // the write.
            lote.texto += linha.dump(-1, ' ', false, JsonOrdenado::error_handler_t::replace);
            lote.texto += '\n';
            parte.peso += 1 + caminhos;
            linha = JsonOrdenado{{"item", textoDoId(id)}};
            caminhos = 0;
        };
        for (std::size_t n = 0; n < quantasListas; ++n) {
            const auto& soltos = listas[n].soltos;
            for (auto caminho = soltos.begin() + static_cast<std::ptrdiff_t>(listas[n].gravados);
                 caminho != soltos.end(); ++caminho) {
                if (caminhos == caminhosPorLinha) fechar();
                linha[chavesDasListas[n]].push_back(*caminho);
                ++caminhos;
            }
        }
        fechar();
        lote.partes.emplace(id, parte);
    }
    return lote;
}

void DiarioDeEnviados::gravado(const Lote& lote) {
    for (const auto& [id, parte] : lote.partes) {
        const auto entrada = entradas_.find(id);
        // Forgotten while it was written: its lines go at a rewrite.
        if (entrada == entradas_.end()) {
            morto_ += parte.peso;
            continue;
        }
        auto& gravada = entrada->second;
        for (std::size_t tipo = 0; tipo < quantasListas; ++tipo) {
            naoGravados_ -= parte.caminhos[tipo];
            gravada.listas[tipo].gravados += parte.caminhos[tipo];
        }
        if (parte.comOutros) gravada.comOutrosGravado = true;
        gravada.gravado = parte.estado;
        gravada.peso += parte.peso;
        vivo_ += parte.peso;
        // A record whose run is over is compacted.
        const bool terminado = !gravada.estado.enviando;
        for (auto& lista : gravada.listas)
            lista.compactar(terminado);
    }
}

}  // namespace FeskNotch
