#include "FeskNotch/Servicos/InicioAutomatico.h"

#include <sstream>
#include <system_error>

#include "FeskNotch/Servicos/Disco.h"
#include "FeskNotch/Servicos/Lugares.h"

namespace FeskNotch::InicioAutomatico {
namespace {

// The argument as one quoted word of an Exec key: inside double quotes a backslash must
// precede '"', '`', '$' and '\', and a literal '%' is written "%%" so it is no field code.
std::string argumentoDeExec(const std::string& argumento) {
    std::string saida = "\"";
    for (const char c : argumento) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') saida += '\\';
        if (c == '%') saida += '%';
        saida += c;
    }
    saida += '"';
    return saida;
}

// A value of type string in a desktop entry: backslash, line ends and tabs are escaped.
std::string valorDeTexto(const std::string& valor) {
    std::string saida;
    for (const char c : valor) {
        switch (c) {
            case '\\':
                saida += "\\\\";
                break;
            case '\n':
                saida += "\\n";
                break;
            case '\r':
                saida += "\\r";
                break;
            case '\t':
                saida += "\\t";
                break;
            default:
                saida += c;
        }
    }
    return saida;
}

std::string semBrancos(const std::string& texto) {
    const auto inicio = texto.find_first_not_of(" \t");
    if (inicio == std::string::npos) return {};
    return texto.substr(inicio, texto.find_last_not_of(" \t") - inicio + 1);
}

}  // namespace

std::filesystem::path entrada() {
    return Lugares::configuracao() / "autostart" / "fesk.notch.desktop";
}

std::string conteudo(const std::filesystem::path& executavel) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=fesk.notch\n"
           "Exec=" +
           valorDeTexto(argumentoDeExec(executavel.string())) +
           "\n"
           "Terminal=false\n";
}

bool registrar(const std::filesystem::path& executavel) {
    const auto destino = entrada();
    std::error_code erro;
    std::filesystem::create_directories(destino.parent_path(), erro);
    return Disco::gravarAtomicamente(destino, conteudo(executavel));
}

bool desregistrar() {
    std::error_code erro;
    std::filesystem::remove(entrada(), erro);
    return !erro;
}

bool ativo() {
    const auto texto = Disco::ler(entrada());
    if (!texto) return false;
    std::istringstream linhas(*texto);
    std::string linha;
    bool noGrupoPrincipal = false;
    while (std::getline(linhas, linha)) {
        if (linha.starts_with('[')) {
            noGrupoPrincipal = linha == "[Desktop Entry]";
            continue;
        }
        const auto igual = linha.find('=');
        if (!noGrupoPrincipal || igual == std::string::npos) continue;
        // Blanks around '=' do not count.
        if (semBrancos(linha.substr(0, igual)) == "Hidden" &&
            semBrancos(linha.substr(igual + 1)) == "true")
            return false;
    }
    return true;
}

}  // namespace FeskNotch::InicioAutomatico
