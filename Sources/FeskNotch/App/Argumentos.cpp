#include "FeskNotch/App/Argumentos.h"

#include <QString>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <system_error>

#include "FeskNotch/Modelo/CaminhoLocal.h"

namespace FeskNotch {

namespace {

constexpr std::array<std::string_view, 3> comValor = {"--servidor", "--chave", "--retratos"};

bool tomaValor(std::string_view texto) {
    return std::find(comValor.begin(), comValor.end(), texto) != comValor.end();
}

// The position of the first argument equal to `opcao`, the program's own included.
std::optional<int> primeira(int argc, char** argv, std::string_view opcao) {
    for (int i = 0; i < argc; ++i) {
        if (argv[i] == opcao) return i;
    }
    return std::nullopt;
}

std::optional<std::string> valor(int argc, char** argv, std::string_view opcao) {
    const auto i = primeira(argc, argv, opcao);
    if (!i || *i + 1 >= argc) return std::nullopt;
    return argv[*i + 1];
}

bool soBrancos(std::string_view texto) {
    return std::all_of(texto.begin(), texto.end(),
                       [](unsigned char c) { return std::isspace(c) != 0; });
}

std::optional<std::string> chaveDaEntrada(std::istream& entrada) {
    for (std::string linha; std::getline(entrada, linha);) {
        if (!soBrancos(linha)) return linha;
    }
    std::cerr << "fesk.notch: nenhuma chave lida da entrada padrão; a chave guardada continua\n";
    return std::nullopt;
}

}  // namespace

Argumentos Argumentos::ler(int argc, char** argv, std::istream& entrada) {
    Argumentos lidos;
    lidos.servidor = valor(argc, argv, "--servidor");
    lidos.chave = valor(argc, argv, "--chave");
    lidos.retratos = valor(argc, argv, "--retratos");
    lidos.retratosPresente = primeira(argc, argv, "--retratos").has_value();
    lidos.limpos = primeira(argc, argv, "--limpos").has_value();
    lidos.atualizarAgora = primeira(argc, argv, "--atualizar-agora").has_value();
    if (lidos.chave == "-") lidos.chave = chaveDaEntrada(entrada);

    for (int i = 1; i < argc; ++i) {
        const std::string_view texto = argv[i];
        if (!texto.starts_with("--") && !tomaValor(argv[i - 1])) lidos.arquivos.emplace_back(texto);
    }
    // Every key typed on the command line, the ignored later ones too; found before any is
    // wiped, as a key may itself read "--chave".
    std::vector<char*> chaves;
    for (int i = 0; i + 1 < argc; ++i) {
        if (argv[i] == std::string_view("--chave") && argv[i + 1] != std::string_view("-"))
            chaves.push_back(argv[i + 1]);
    }
    for (char* chave : chaves)
        std::memset(chave, 'x', std::strlen(chave));
    return lidos;
}

QList<QUrl> Argumentos::urls() const {
    QList<QUrl> lista;
    for (const auto& arquivo : arquivos) {
        const QUrl url(QString::fromStdString(arquivo));
        if (url.isLocalFile()) {
            lista.push_back(url);
            continue;
        }
        // A path stays bytes on its way to a URL: a name that is not UTF-8 would not survive
        // a QString.
        std::error_code erro;
        const auto absoluto = std::filesystem::absolute(arquivo, erro);
        lista.push_back(CaminhoLocal::paraUrl(erro ? std::filesystem::path(arquivo) : absoluto));
    }
    return lista;
}

}  // namespace FeskNotch
