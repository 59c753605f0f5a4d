/*
 * Stores objects under random ids, computing size and MD5 as the bytes pass. A Gravacao writes to
 * a ".parcial" name and terminar() renames it, so the final name appears only once the bytes were
 * all written. In sink mode nothing reaches the disk: the id stays empty, and just the size and
 * checksum are kept.
 */
#include "Objetos.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Aleatorio.h"

namespace DriveLocal {

namespace {

constexpr std::size_t tamanhoDoBuffer = 1 << 20;
constexpr std::string_view sufixoParcial = ".parcial";

bool escreverTudo(int descritor, const char* dados, std::size_t tamanho) {
    while (tamanho > 0) {
        ssize_t escrito = ::write(descritor, dados, tamanho);
        if (escrito < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        dados += escrito;
        tamanho -= static_cast<std::size_t>(escrito);
    }
    return true;
}

}  // namespace

Objetos::Objetos(std::filesystem::path pasta, bool sumidouro)
    : pasta_(std::move(pasta)), sumidouro_(sumidouro) {
    std::filesystem::create_directories(pasta_);
}

Objetos::Gravacao::Gravacao(const Objetos& objetos, bool guardar) : objetos_(objetos) {
    if (!guardar) return;
    id_ = hexAleatorio();
    auto parcial = objetos_.caminho(id_ + std::string(sufixoParcial));
    descritor_ = ::open(parcial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descritor_ < 0) throw std::runtime_error("não foi possível criar " + parcial.string());
    buffer_.reserve(tamanhoDoBuffer);
}

Objetos::Gravacao::~Gravacao() {
    // Still open means terminar() did not get to close it, so the partial file is dropped.
    if (descritor_ >= 0) {
        ::close(descritor_);
        std::error_code ignorado;
        std::filesystem::remove(objetos_.caminho(id_ + std::string(sufixoParcial)), ignorado);
    }
}

bool Objetos::Gravacao::escrever(const char* dados, std::size_t tamanho) {
    // A failure is final: bytes accepted after it would leave a gap in the file.
    if (falhou_) return false;
    md5_.adicionar(dados, tamanho);
    recebidos_ += static_cast<std::int64_t>(tamanho);
    if (descritor_ < 0) return true;
    // Empties the buffer before it would pass its limit, which also keeps the order when a large
    // block then goes straight to disk. With 1,000,000 bytes held, 100,000 more make 1,100,000,
    // above 1,048,576, so the held ones are written first.
    if (buffer_.size() + tamanho > tamanhoDoBuffer && !esvaziar()) return false;
    if (tamanho >= tamanhoDoBuffer) {
        falhou_ = !escreverTudo(descritor_, dados, tamanho);
    } else {
        buffer_.append(dados, tamanho);
    }
    return !falhou_;
}

bool Objetos::Gravacao::esvaziar() {
    if (!buffer_.empty()) {
        falhou_ = falhou_ || !escreverTudo(descritor_, buffer_.data(), buffer_.size());
        buffer_.clear();
    }
    return !falhou_;
}

Objeto Objetos::Gravacao::terminar() {
    // hex() ends the checksum, so terminar() can run only once and no escrever() may follow it.
    Objeto objeto{id_, recebidos_, md5_.hex()};
    if (descritor_ < 0) return objeto;
    // Also false if an earlier escrever() failed, so a caller that ignored its result, as gravar()
    // does, gets the exception below.
    bool escrito = esvaziar();
    bool fechado = ::close(descritor_) == 0;
    descritor_ = -1;
    auto parcial = objetos_.caminho(id_ + std::string(sufixoParcial));
    std::error_code erro;
    if (escrito && fechado) std::filesystem::rename(parcial, objetos_.caminho(id_), erro);
    if (!escrito || !fechado || erro) {
        std::filesystem::remove(parcial, erro);
        throw std::runtime_error("não foi possível gravar o objeto " + id_);
    }
    return objeto;
}

std::unique_ptr<Objetos::Gravacao> Objetos::novo() const {
    return std::unique_ptr<Gravacao>(new Gravacao(*this, !sumidouro_));
}

Objeto Objetos::gravar(std::string_view conteudo) const {
    auto gravacao = novo();
    gravacao->escrever(conteudo.data(), conteudo.size());
    return gravacao->terminar();
}

std::string Objetos::ler(const std::string& id) const {
    std::ifstream entrada(caminho(id), std::ios::binary);
    if (!entrada) throw std::runtime_error("objeto ausente: " + id);
    std::ostringstream conteudo;
    // For an empty file this sets failbit on conteudo, yet str() still returns the empty text.
    conteudo << entrada.rdbuf();
    return std::move(conteudo).str();
}

void Objetos::apagar(const std::string& id) const {
    // Objects from sink mode have an empty id and no file to remove.
    if (id.empty()) return;
    std::error_code ignorado;
    std::filesystem::remove(caminho(id), ignorado);
}

// Partial files count as orphans too unless listed in usados, so this must not run while a
// Gravacao is open: its rename would fail.
void Objetos::limparOrfaos(const std::set<std::string>& usados) const {
    std::error_code erro;
    for (const auto& entrada : std::filesystem::directory_iterator(pasta_, erro)) {
        if (!usados.contains(entrada.path().filename().string())) {
            std::filesystem::remove(entrada.path(), erro);
        }
    }
}

}  // namespace DriveLocal
