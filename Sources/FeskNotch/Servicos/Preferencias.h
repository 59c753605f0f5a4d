#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace FeskNotch {

// A small typed key-value store kept in one JSON file. Every call reads the file afresh, so a
// value written by one caller is seen by the next; every write replaces the file atomically.
// A value of another type than the one asked for reads as absent; a file that is not a store
// reads as empty and stays on disk until the next write replaces it. Write failures are
// swallowed: these values are housekeeping and a full or read-only disk must not stop the app;
// only the writer of data is told, for the saved queue.
class Preferencias {
public:
    using Dicionario = std::map<std::string, std::string>;

    // `arquivo` is asked for the file's place at every call.
    explicit Preferencias(std::function<std::filesystem::path()> arquivo);

    // The store's file now.
    std::filesystem::path arquivo() const { return arquivo_(); }

    std::optional<std::string> texto(const std::string& chave) const;
    std::optional<bool> booleano(const std::string& chave) const;
    // Raw bytes.
    std::optional<std::string> dados(const std::string& chave) const;
    // Absent also when any of its values is not text.
    std::optional<Dicionario> dicionario(const std::string& chave) const;

    void definirTexto(const std::string& chave, const std::string& valor);
    void definirBooleano(const std::string& chave, bool valor);
    // False when the disk refused the write.
    bool definirDados(const std::string& chave, const std::string& bytes);
    void definirDicionario(const std::string& chave, const Dicionario& valor);
    void remover(const std::string& chave);

private:
    // The member of type `tipo` under `chave`; null when there is none.
    nlohmann::json lerValor(const std::string& chave, const char* tipo) const;
    // Stores `entrada` under `chave`; a null `entrada` removes the key. False when the disk
    // refused the write.
    bool gravarValor(const std::string& chave, nlohmann::json entrada);

    std::function<std::filesystem::path()> arquivo_;
    mutable std::mutex trava_;
};

}  // namespace FeskNotch
