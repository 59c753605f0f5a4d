#pragma once

#include <QList>
#include <QUrl>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace FeskNotch {

// The command line: "--servidor S", "--chave K" ("-": read from the standard input), "--retratos
// P", "--limpos", "--atualizar-agora", and files to back up (paths or file URIs). An option is an
// argument equal to its text; each counts at its first occurrence, looked up on its own, and its
// value is the argument right after it, whatever that is (another option's text too). An option
// missing its value and any other text beginning with "--" are ignored.
struct Argumentos {
    std::optional<std::string> servidor;
    std::optional<std::string> chave;
    // The folder of a screenshot run.
    std::optional<std::string> retratos;
    // "--retratos" appears anywhere, with a value or not.
    bool retratosPresente = false;
    bool limpos = false;
    bool atualizarAgora = false;
    // Arguments that are neither an option nor the argument after one that takes a value.
    std::vector<std::string> arquivos;

    // Reads `argv` (index 0 is the program). A key given on the command line is overwritten in
    // `argv` once read, so the process list no longer shows it; "--chave -" reads the first line
    // of `entrada` that holds more than blanks, and with none leaves the key unset and says so on
    // the standard error.
    static Argumentos ler(int argc, char** argv, std::istream& entrada);

    // The files as absolute file URLs, relative paths taken from the current folder.
    QList<QUrl> urls() const;
};

}  // namespace FeskNotch
