#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "PastaTemporaria.h"
#include "Servidor.h"

namespace DriveLocalTestes {

struct Resposta {
    int status{0};  // 0: no HTTP answer (the connection failed or was cut)
    std::string corpo;
    std::map<std::string, std::string> cabecalhos;  // names lower-cased
    nlohmann::json json() const { return nlohmann::json::parse(corpo); }
};

// A plain HTTP client on the server's loopback port. Addresses may be absolute or paths.
class Cliente {
public:
    Cliente(std::string base, std::string chave);

    Resposta passo(const nlohmann::json& corpo, const std::string& prefixo = "") const;
    Resposta postar(const std::string& caminho, const std::string& corpo,
                    std::optional<std::string> chave) const;
    Resposta obter(const std::string& endereco, std::optional<std::string> chave = {}) const;
    Resposta enviar(const std::string& endereco, const std::string& corpo) const;

private:
    std::string caminhoDe(const std::string& endereco) const;
    std::string base_;
    std::string chave_;
    int porta_;
};

// A server on a fresh data folder, and a client with its key.
class ComServidor : public ::testing::Test {
protected:
    explicit ComServidor(DriveLocal::Configuracao configuracao = {.tamanhoDaParte = 1024});

    // One step that must succeed; its answer.
    nlohmann::json ok(const nlohmann::json& corpo) const;
    // Registers files and returns the answer's "files".
    nlohmann::json registrar(const std::string& folderId, const nlohmann::json& files,
                             std::int64_t singleMax = 134217728) const;
    std::string novaPasta(const std::string& nome = "Fotos") const;
    // Registers a file, sends it in one request and has it verified; returns its id.
    std::string enviarInteiro(const std::string& folderId, const std::string& path,
                              const std::string& conteudo) const;
    // Registers a file above singleMax, sends every part and has it verified; returns its id.
    std::string enviarEmPartes(const std::string& folderId, const std::string& path,
                               const std::string& conteudo) const;

    FeskTestes::PastaTemporaria pasta;
    DriveLocal::Configuracao configuracao;
    std::unique_ptr<DriveLocal::Servidor> servidor;
    std::unique_ptr<Cliente> cliente;
};

std::string md5(const std::string& dados);
// The multi-part form: MD5 of the parts' binary digests, "-", the part count.
std::string md5EmPartes(const std::string& dados, std::size_t tamanhoDaParte);
// Bytes that differ at every position, so a shifted or swapped piece shows.
std::string bytesDeTeste(std::size_t tamanho);

}  // namespace DriveLocalTestes
