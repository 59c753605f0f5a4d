#include "FeskCore/MD5.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <stdexcept>
#include <system_error>

#include "FeskCore/Base/Tarefa.h"
#include "FeskCore/Base/Texto.h"

namespace FeskCore::MD5 {

namespace {

// Never more than this in memory per call, whatever the file size.
constexpr std::int64_t maiorPedaco = 8 * 1024 * 1024;

void iniciar(EVP_MD_CTX* contexto) {
    // Fetched once: an implicit fetch on every start would look the method up each time.
    static EVP_MD* const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    if (md5 == nullptr || EVP_DigestInit_ex(contexto, md5, nullptr) != 1) {
        throw std::runtime_error("MD5 indisponível na biblioteca de criptografia");
    }
}

[[noreturn]] void falhar(const char* operacao, const std::filesystem::path& caminho) {
    throw std::filesystem::filesystem_error(operacao, caminho,
                                            std::error_code(errno, std::generic_category()));
}

// A file open for reading; closed on every way out, a failing close ignored.
class Leitura {
public:
    explicit Leitura(const std::filesystem::path& caminho) : caminho_(caminho) {
        do {
            descritor_ = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
        } while (descritor_ < 0 && errno == EINTR);
        if (descritor_ < 0) falhar("open", caminho_);
    }
    ~Leitura() { ::close(descritor_); }
    Leitura(const Leitura&) = delete;
    Leitura& operator=(const Leitura&) = delete;

    void posicionar(std::int64_t inicio) {
        if (::lseek(descritor_, static_cast<off_t>(inicio), SEEK_SET) < 0) {
            falhar("seek", caminho_);
        }
    }

    // Only a hint: the kernel reads further ahead for sequential access.
    void sequencial(std::int64_t inicio, std::int64_t tamanho) {
        ::posix_fadvise(descritor_, static_cast<off_t>(inicio), static_cast<off_t>(tamanho),
                        POSIX_FADV_SEQUENTIAL);
    }

    // Up to `tamanho` bytes into `destino`; 0 at the end of the file.
    std::size_t ler(std::uint8_t* destino, std::int64_t tamanho) {
        for (;;) {
            const ssize_t lidos = ::read(descritor_, destino, static_cast<std::size_t>(tamanho));
            if (lidos >= 0) return static_cast<std::size_t>(lidos);
            if (errno != EINTR) falhar("read", caminho_);
        }
    }

private:
    std::filesystem::path caminho_;
    int descritor_ = -1;
};

std::unique_ptr<std::uint8_t[]> buffer(std::int64_t tamanho) {
    return std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(tamanho));
}

int valorHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

void Contexto::Liberar::operator()(evp_md_ctx_st* contexto) const noexcept {
    EVP_MD_CTX_free(contexto);
}

Contexto::Contexto() : contexto_(EVP_MD_CTX_new()) {
    if (!contexto_) throw std::bad_alloc();
    iniciar(contexto_.get());
}

void Contexto::adicionar(std::span<const std::uint8_t> bytes) {
    EVP_DigestUpdate(contexto_.get(), bytes.data(), bytes.size());
}

Digest Contexto::finalizar() {
    Digest digest{};
    EVP_DigestFinal_ex(contexto_.get(), digest.data(), nullptr);
    iniciar(contexto_.get());
    return digest;
}

std::string Contexto::hexFinal() {
    return Texto::hex(finalizar());
}

std::string hex(std::span<const std::uint8_t> bytes) {
    Contexto md5;
    md5.adicionar(bytes);
    return md5.hexFinal();
}

std::string arquivo(const std::filesystem::path& caminho, std::int64_t pedaco) {
    Leitura leitura(caminho);
    leitura.sequencial(0, 0);
    const std::int64_t tamanhoPedaco = std::max<std::int64_t>(pedaco, 1);
    const auto dados = buffer(tamanhoPedaco);
    Contexto md5;
    Tarefa::verificar();
    for (;;) {
        const std::size_t lidos = leitura.ler(dados.get(), tamanhoPedaco);
        if (lidos == 0) return md5.hexFinal();
        md5.adicionar({dados.get(), lidos});
        Tarefa::verificar();
    }
}

std::string trecho(const std::filesystem::path& caminho, std::int64_t inicio,
                   std::int64_t tamanho) {
    Leitura leitura(caminho);
    leitura.posicionar(inicio);
    Contexto md5;
    if (tamanho < 1) return md5.hexFinal();
    leitura.sequencial(inicio, tamanho);
    const auto dados = buffer(std::min(tamanho, maiorPedaco));
    for (std::int64_t faltam = tamanho; faltam > 0;) {
        const std::size_t lidos = leitura.ler(dados.get(), std::min(faltam, maiorPedaco));
        if (lidos == 0) break;
        md5.adicionar({dados.get(), lidos});
        faltam -= static_cast<std::int64_t>(lidos);
    }
    return md5.hexFinal();
}

std::string arquivoEmPartes(const std::filesystem::path& caminho, std::int64_t tamanhoParte) {
    Leitura leitura(caminho);
    std::vector<std::string> partes;
    if (tamanhoParte >= 1) {
        leitura.sequencial(0, 0);
        const auto dados = buffer(std::min(tamanhoParte, maiorPedaco));
        Contexto md5;
        for (bool fim = false; !fim;) {
            Tarefa::verificar();
            std::int64_t lidosDaParte = 0;
            while (lidosDaParte < tamanhoParte) {
                const std::size_t lidos =
                    leitura.ler(dados.get(), std::min(tamanhoParte - lidosDaParte, maiorPedaco));
                if (lidos == 0) {
                    fim = true;
                    break;
                }
                md5.adicionar({dados.get(), lidos});
                lidosDaParte += static_cast<std::int64_t>(lidos);
            }
            if (lidosDaParte == 0) break;
            partes.push_back(md5.hexFinal());
        }
    }
    if (partes.empty()) partes.push_back(hex({}));
    return dasPartes(partes);
}

std::string dasPartes(const std::vector<std::string>& partes) {
    Contexto md5;
    for (const std::string& parte : partes)
        md5.adicionar(bytes(parte));
    return md5.hexFinal() + "-" + std::to_string(partes.size());
}

std::optional<bool> confere(const std::filesystem::path& caminho, std::string_view guardado,
                            std::optional<std::int64_t> tamanhoParte) {
    const std::string esperado = Texto::minusculasAscii(guardado);
    if (esperado.empty()) return std::nullopt;
    if (esperado.find('-') == std::string::npos) return arquivo(caminho, maiorPedaco) == esperado;
    if (!tamanhoParte || *tamanhoParte < 1) return std::nullopt;
    return arquivoEmPartes(caminho, *tamanhoParte) == esperado;
}

std::vector<std::uint8_t> bytes(std::string_view hex) {
    std::vector<std::uint8_t> resultado;
    resultado.reserve(hex.size() / 2);
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int alto = valorHex(hex[i]);
        const int baixo = valorHex(hex[i + 1]);
        if (alto >= 0 && baixo >= 0)
            resultado.push_back(static_cast<std::uint8_t>(alto * 16 + baixo));
    }
    return resultado;
}

}  // namespace FeskCore::MD5
