#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "FeskCore/MD5.h"

namespace FeskCore {

// A slice whose file could not be opened or positioned: the file is gone, its volume went away,
// or it may not be read. Another try would find the same.
class ArquivoIlegivel : public std::filesystem::filesystem_error {
public:
    using std::filesystem::filesystem_error::filesystem_error;
};

// A readable stream over a slice of a local file that computes the slice's MD5 as the bytes go
// by, so an upload can be checked against the storage's ETag without a second pass and without
// holding the slice in memory. Read by one reader at a time; only `pronto` is shared.
class TrechoDeArquivo {
public:
    enum class Estado { naoAberto = 0, aberto = 2, noFim = 5, fechado = 6, erro = 7 };

    static constexpr std::int64_t maiorLeitura = 1024 * 1024;

    TrechoDeArquivo(std::filesystem::path url, std::int64_t inicio, std::int64_t tamanho);
    ~TrechoDeArquivo();
    TrechoDeArquivo(const TrechoDeArquivo&) = delete;
    TrechoDeArquivo& operator=(const TrechoDeArquivo&) = delete;

    // Opens the file at the slice's start; a failure leaves the stream in the error state, with an
    // ArquivoIlegivel as its error.
    void abrir();

    // Copies up to `maximo` bytes (never more than 1 MiB): the count, 0 at the end, -1 on error.
    std::int64_t ler(std::uint8_t* destino, std::int64_t maximo);

    void fechar();

    bool temBytes() const;
    Estado estado() const { return estado_; }
    std::exception_ptr erro() const { return erro_; }

    // The slice's MD5 (lower-case hex) once its last byte was delivered.
    std::optional<std::string> pronto() const;

private:
    void falhar(std::exception_ptr erro);

    const std::filesystem::path url_;
    const std::int64_t inicio_;
    const std::int64_t tamanho_;
    std::int64_t lido_ = 0;
    int arquivo_ = -1;
    Estado estado_ = Estado::naoAberto;
    std::exception_ptr erro_;
    MD5::Contexto md5_;

    mutable std::mutex trava_;
    std::optional<std::string> pronto_;
};

}  // namespace FeskCore
