/*
 * Persists changes as a snapshot plus numbered append-only segments, and rebuilds the state by
 * replaying them. ler() comes first, as it sets the number that new lines go to; anotar() then
 * appends to that segment until novoRetrato() moves on to the next. A Retrato fills a temporary
 * file, and concluir() renames it into place before deleting the segments it covers, so an
 * interruption before the rename leaves the old snapshot and its segments usable.
 */
#include "Diario.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <stdexcept>

namespace DriveLocal {

using nlohmann::json;

namespace {

constexpr std::string_view prefixoDoSegmento = "diario-";
constexpr std::string_view sufixoDoSegmento = ".jsonl";

// write() may take only part of the text, so the rest is tried again from where it stopped. EINTR
// is retried; another error throws, possibly with part of the text already on disk.
void escreverTudo(int descritor, std::string_view texto, const std::filesystem::path& arquivo) {
    while (!texto.empty()) {
        const ssize_t escrito = ::write(descritor, texto.data(), texto.size());
        if (escrito < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("não foi possível gravar " + arquivo.string());
        }
        texto.remove_prefix(static_cast<std::size_t>(escrito));
    }
}

}  // namespace

Diario::Retrato::Retrato(Diario& diario, std::uint64_t segmento)
    : diario_(diario), temporario_(diario.pasta_ / "estado.json.novo"), segmento_(segmento) {
    descritor_ = ::open(temporario_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descritor_ < 0) throw std::runtime_error("não foi possível criar " + temporario_.string());
}

Diario::Retrato::~Retrato() {
    // After concluir() the descriptor is -1 and the renamed file must stay; otherwise the
    // unfinished temporary goes.
    if (descritor_ < 0) return;
    ::close(descritor_);
    std::error_code ignorado;
    std::filesystem::remove(temporario_, ignorado);
}

void Diario::Retrato::escrever(std::string_view texto) {
    escreverTudo(descritor_, texto, temporario_);
    bytes_ += static_cast<std::int64_t>(texto.size());
}

void Diario::Retrato::concluir() {
    const bool fechado = ::close(descritor_) == 0;
    // Cleared at once so the destructor cannot close the same number again, by then perhaps
    // another file's.
    descritor_ = -1;
    std::error_code erro;
    if (fechado) std::filesystem::rename(temporario_, diario_.arquivo_, erro);
    if (!fechado || erro) {
        std::filesystem::remove(temporario_, erro);
        throw std::runtime_error("não foi possível gravar " + diario_.arquivo_.string());
    }
    diario_.bytesDoRetrato_ = bytes_;
    // With segmento_ 5, segments 1 to 4 go; 5 and later hold changes made since the snapshot
    // began, and stay.
    for (const auto n : diario_.segmentos()) {
        if (n < segmento_) std::filesystem::remove(diario_.segmento(n), erro);
    }
}

Diario::Diario(std::filesystem::path pasta, std::int64_t limite)
    : pasta_(std::move(pasta)), arquivo_(pasta_ / "estado.json"), limite_(limite) {
    std::filesystem::create_directories(pasta_);
}

Diario::~Diario() {
    fechar();
}

void Diario::fechar() {
    if (descritor_ >= 0) ::close(descritor_);
    descritor_ = -1;
}

std::filesystem::path Diario::segmento(std::uint64_t n) const {
    return pasta_ /
           (std::string(prefixoDoSegmento) + std::to_string(n) + std::string(sufixoDoSegmento));
}

std::vector<std::uint64_t> Diario::segmentos() const {
    std::vector<std::uint64_t> numeros;
    std::error_code erro;
    for (const auto& entrada : std::filesystem::directory_iterator(pasta_, erro)) {
        const std::string nome = entrada.path().filename().string();
        if (!nome.starts_with(prefixoDoSegmento) || !nome.ends_with(sufixoDoSegmento)) continue;
        const std::string numero =
            nome.substr(prefixoDoSegmento.size(),
                        nome.size() - prefixoDoSegmento.size() - sufixoDoSegmento.size());
        if (numero.empty() || numero.find_first_not_of("0123456789") != std::string::npos) continue;
        numeros.push_back(std::stoull(numero));
    }
    // Replay needs numeric order: directory order is unspecified, and by name diario-10 would come
    // before diario-9.
    std::sort(numeros.begin(), numeros.end());
    return numeros;
}

void Diario::ler(const std::function<void(json&)>& aplicar) {
    if (std::ifstream entrada(arquivo_, std::ios::binary); entrada) {
        // The file records go one by one: a document tree of a million of them would take
        // gigabytes.
        std::string membro;
        // Depths count from the root at 0: its keys are at 1, and the objects inside its
        // "arquivos" array end at 2.
        json resto =
            json::parse(entrada, [&](int profundidade, json::parse_event_t evento, json& valor) {
                if (evento == json::parse_event_t::key && profundidade == 1) {
                    membro = valor.get<std::string>();
                } else if (evento == json::parse_event_t::object_end && profundidade == 2 &&
                           membro == "arquivos") {
                    json mudanca = {{"arquivos", json::array({std::move(valor)})}};
                    aplicar(mudanca);
                    // False drops the record from the tree, so resto ends up with an empty
                    // "arquivos" array beside the other members.
                    return false;
                }
                return true;
            });
        aplicar(resto);
        bytesDoRetrato_ = static_cast<std::int64_t>(std::filesystem::file_size(arquivo_));
    }
    for (const auto n : segmentos()) {
        const auto arquivo = segmento(n);
        std::ifstream entrada(arquivo, std::ios::binary);
        // A line without its newline makes getline hit end of file, which ends the loop before the
        // line is applied. A complete line that does not parse throws instead.
        for (std::string linha; std::getline(entrada, linha) && !entrada.eof();) {
            json mudanca = json::parse(linha, nullptr, false);
            if (!mudanca.is_object())
                throw std::runtime_error("linha ilegível em " + arquivo.string());
            aplicar(mudanca);
        }
        bytesNoDiario_ += static_cast<std::int64_t>(std::filesystem::file_size(arquivo));
        // Existing segments are not appended to: a new line after a cut one would join it and
        // become unreadable.
        atual_ = n + 1;
    }
}

void Diario::anotar(std::string linha) {
    linha += '\n';
    if (descritor_ < 0) {
        descritor_ =
            ::open(segmento(atual_).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (descritor_ < 0)
            throw std::runtime_error("não foi possível criar " + segmento(atual_).string());
    }
    try {
        escreverTudo(descritor_, linha, segmento(atual_));
    } catch (const std::runtime_error&) {
        // A line cut short ends its segment, where reading skips it.
        fechar();
        ++atual_;
        throw;
    }
    bytesNoDiario_ += static_cast<std::int64_t>(linha.size());
}

bool Diario::cresceu() const {
    // Waiting for the snapshot's own size keeps rewriting in proportion to what was appended: with
    // a limit of 100 bytes and a snapshot of 250, it takes 251 journal bytes.
    return bytesNoDiario_ > std::max(limite_, bytesDoRetrato_.load());
}

Diario::Retrato Diario::novoRetrato() {
    // Closing makes the next anotar() open the new number. If 4 was current, the snapshot covers
    // segments up to 4 and later lines go to 5.
    fechar();
    ++atual_;
    bytesNoDiario_ = 0;
    return Retrato(*this, atual_);
}

}  // namespace DriveLocal
