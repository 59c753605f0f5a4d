#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "Md5.h"

namespace DriveLocal {

// One stored body: its object id (empty in sink mode, where no bytes are kept), size and MD5.
struct Objeto {
    std::string id;
    std::int64_t size{0};
    std::string md5;
};

// The object files of the data folder. Objects are named by generated ids, never by anything a
// client sent, so no request can reach a path outside the folder.
class Objetos {
public:
    // A body being received: written through a large buffer and hashed as it arrives. An
    // unfinished one leaves nothing behind.
    class Gravacao {
    public:
        ~Gravacao();
        Gravacao(const Gravacao&) = delete;
        Gravacao& operator=(const Gravacao&) = delete;

        // False when the disk refused the bytes.
        bool escrever(const char* dados, std::size_t tamanho);
        // Throws std::runtime_error when the object cannot be completed.
        Objeto terminar();

    private:
        friend class Objetos;
        Gravacao(const Objetos& objetos, bool guardar);
        bool esvaziar();

        const Objetos& objetos_;
        std::string id_;
        int descritor_{-1};
        std::string buffer_;
        Md5 md5_;
        std::int64_t recebidos_{0};
        bool falhou_{false};
    };

    Objetos(std::filesystem::path pasta, bool sumidouro);

    std::unique_ptr<Gravacao> novo() const;
    Objeto gravar(std::string_view conteudo) const;
    std::filesystem::path caminho(const std::string& id) const { return pasta_ / id; }
    std::string ler(const std::string& id) const;
    void apagar(const std::string& id) const;
    // Removes object files that no metadata refers to (left by an interrupted run).
    void limparOrfaos(const std::set<std::string>& usados) const;
    bool sumidouro() const { return sumidouro_; }

private:
    std::filesystem::path pasta_;
    bool sumidouro_;
};

}  // namespace DriveLocal
