// Builds a small tree from the input (names of any bytes, nested folders, files, hard links,
// links pointing anywhere, pipes, junk names), scans it and checks what the scan promises: every
// record lies under the scanned folder, once, with its relative path in form C and its size;
// links and pipes are counted, junk leaves no trace, the filters only drop what they name, the
// order is stable; a name whose form C another file took is listed unreadable; loose files keep one
// record each under a path of its own; the path helpers agree with each other.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "FeskCore/Base/Unicode.h"
#include "FeskCore/NomeDeArquivo.h"
#include "FeskCore/Varredura.h"
#include "PastaTemporaria.h"

namespace {

using namespace FeskCore;
namespace fs = std::filesystem;

void exigir(bool condicao) {
    if (!condicao) std::abort();
}

bool eLixo(const std::string& nome) {
    return nome.starts_with("._") || Varredura::lixoFixo().contains(nome);
}

// The extension helpers must describe one and the same split of the text.
void conferirNome(const std::string& caminho) {
    const std::string extensao = NomeDeArquivo::extensao(caminho);
    const std::string_view sem = NomeDeArquivo::semExtensao(caminho);
    exigir(std::string_view(caminho).starts_with(sem));
    if (extensao.empty()) {
        exigir(sem.size() == caminho.size() || sem.size() + 1 == caminho.size());
    } else {
        exigir(caminho[sem.size()] == '.');
        exigir(Unicode::minusculas(caminho.substr(sem.size() + 1)) == extensao);
    }
    const int grupo = NomeDeArquivo::grupo(caminho);
    exigir(grupo >= 0 && grupo <= 2);
    const std::string formaC = Unicode::nfc(caminho);
    exigir(Unicode::nfc(formaC) == formaC);
}

struct Arvore {
    struct Arquivo {
        std::int64_t tamanho;
        bool escondido;  // some component starts with "."
        bool noLixo;     // some component is a junk name
    };
    std::map<std::string, Arquivo> arquivos;  // by relative path
    std::vector<fs::path> itens;              // everything made, for the loose-file scan
    int atalhos = 0;
    int naoArquivos = 0;
};

// A component from the input: any bytes but "/" and NUL, never "." or "..".
std::string nome(FuzzedDataProvider& entrada) {
    std::string texto = entrada.ConsumeRandomLengthString(24);
    std::erase_if(texto, [](char c) { return c == '/' || c == '\0'; });
    if (texto.empty() || texto == "." || texto == "..") texto = "n";
    return texto;
}

Arvore construir(FuzzedDataProvider& entrada, const fs::path& raiz) {
    Arvore arvore;
    struct Nivel {
        fs::path pasta;
        std::string prefixo;
        bool escondido;
        bool noLixo;
    };
    std::vector<Nivel> pilha{{raiz, "", false, false}};
    std::vector<std::string> feitos;
    std::error_code erro;
    for (int passos = 0; passos < 48 && entrada.remaining_bytes() > 0; ++passos) {
        const int tipo = entrada.ConsumeIntegralInRange(0, 6);
        if (tipo == 1) {
            if (pilha.size() > 1) pilha.pop_back();
            continue;
        }
        std::string proprio = nome(entrada);
        if (tipo == 6) {
            const auto& lixo = Varredura::lixoFixo();
            auto escolhido = lixo.begin();
            std::advance(escolhido, entrada.ConsumeIntegralInRange<std::size_t>(0, lixo.size()));
            proprio = escolhido == lixo.end() ? "._" + proprio : *escolhido;
        }
        const Nivel& aqui = pilha.back();
        const fs::path item = aqui.pasta / proprio;
        const std::string relativo = aqui.prefixo + proprio;
        const bool escondido = aqui.escondido || proprio.starts_with('.');
        const bool noLixo = aqui.noLixo || eLixo(proprio);
        conferirNome(relativo);
        if (tipo == 0 || (tipo == 6 && entrada.ConsumeBool())) {
            if (!fs::create_directory(item, erro) || erro) continue;
            arvore.itens.push_back(item);
            if (pilha.size() < 6) pilha.push_back({item, relativo + "/", escondido, noLixo});
        } else if (tipo == 2 || tipo == 6) {
            const auto tamanho = entrada.ConsumeIntegralInRange<std::int64_t>(0, 64);
            if (fs::exists(fs::symlink_status(item))) continue;
            std::ofstream(item, std::ios::binary) << std::string(tamanho, 'x');
            if (!fs::is_regular_file(fs::symlink_status(item))) continue;
            arvore.itens.push_back(item);
            arvore.arquivos[relativo] = {tamanho, escondido, noLixo};
            feitos.push_back(relativo);
        } else if (tipo == 3) {
            std::string alvo = entrada.ConsumeRandomLengthString(32);
            std::erase(alvo, '\0');
            if (alvo.empty()) alvo = "..";
            if (symlink(alvo.c_str(), item.c_str()) != 0) continue;
            arvore.itens.push_back(item);
            if (!noLixo) ++arvore.atalhos;
        } else if (tipo == 4) {
            if (mkfifo(item.c_str(), 0644) != 0) continue;
            arvore.itens.push_back(item);
            if (!noLixo) ++arvore.naoArquivos;
        } else if (tipo == 5 && !feitos.empty()) {
            const auto& origem =
                feitos[entrada.ConsumeIntegralInRange<std::size_t>(0, feitos.size() - 1)];
            if (link((raiz / origem).c_str(), item.c_str()) != 0) continue;
            arvore.itens.push_back(item);
            arvore.arquivos[relativo] = {arvore.arquivos[origem].tamanho, escondido, noLixo};
        }
    }
    return arvore;
}

int contagem(const Varredura::Exame& exame, std::string_view motivo) {
    const auto achado = exame.pulados.find(std::string(motivo));
    if (achado == exame.pulados.end()) return 0;
    exigir(achado->second >= 1);
    return achado->second;
}

void conferirOrdem(const ListaDeArquivos& arquivos) {
    for (std::size_t i = 1; i < arquivos.size(); ++i)
        exigir(NomeDeArquivo::grupo(arquivos[i - 1].caminho) <=
               NomeDeArquivo::grupo(arquivos[i].caminho));
    exigir(Varredura::ordenar(arquivos) == arquivos);
}

void conferirExame(const Arvore& arvore, const fs::path& raiz, const fs::path& dada,
                   const Filtro& filtro) {
    const Varredura::Exame exame = Varredura::examinar(dada, filtro);
    // Everything made is readable: only a name whose form C another file already took is
    // listed as unreadable, since both would go up under one path.
    std::map<std::string, int> porFormaC;
    for (const auto& [relativo, feito] : arvore.arquivos)
        if (!feito.noLixo) ++porFormaC[Unicode::nfc(relativo)];
    std::set<std::string> gemeos;
    for (const auto& relativo : exame.ilegiveis) {
        const auto feito = arvore.arquivos.find(relativo);
        exigir(feito != arvore.arquivos.end() && !feito->second.noLixo);
        exigir(porFormaC[Unicode::nfc(relativo)] >= 2);
        exigir(gemeos.insert(relativo).second);
    }
    exigir(contagem(exame, Varredura::motivoAtalhos) == arvore.atalhos);
    exigir(contagem(exame, Varredura::motivoNaoArquivos) == arvore.naoArquivos);

    const std::string inicio = raiz.native() + "/";
    std::set<std::string> vistos;
    for (const auto& arquivo : exame.arquivos) {
        const std::string& url = arquivo.url.native();
        exigir(url.starts_with(inicio));
        const std::string relativo = url.substr(inicio.size());
        exigir(vistos.insert(relativo).second && !gemeos.contains(relativo));
        const auto feito = arvore.arquivos.find(relativo);
        exigir(feito != arvore.arquivos.end() && !feito->second.noLixo);
        exigir(arquivo.caminho == Unicode::nfc(relativo));
        exigir(arquivo.tamanho == feito->second.tamanho);
        exigir(arquivo.modificado.has_value());
        const std::string extensao = NomeDeArquivo::extensao(arquivo.caminho);
        if (filtro.auxiliares) exigir(extensao != "lrv" && extensao != "thm");
    }
    std::size_t esperados = 0;
    for (const auto& [relativo, feito] : arvore.arquivos)
        esperados += feito.noLixo ? 0 : 1;
    const int filtrados =
        contagem(exame, Filtro::motivoPrevias) + contagem(exame, Filtro::motivoJpgComRaw);
    exigir(exame.arquivos.size() + static_cast<std::size_t>(filtrados) + gemeos.size() ==
           esperados);
    if (!filtro.auxiliares) exigir(contagem(exame, Filtro::motivoPrevias) == 0);
    if (!filtro.jpgComRaw) exigir(contagem(exame, Filtro::motivoJpgComRaw) == 0);
    conferirOrdem(exame.arquivos);
}

// Loose files: one record per regular file whose own name is no junk, each under a path no other
// record has, also when two names differ only in their normalisation.
void conferirSoltos(const Arvore& arvore) {
    const ListaDeArquivos soltos = Varredura::soltos(arvore.itens, Filtro{});
    std::size_t esperados = 0;
    for (const auto& item : arvore.itens) {
        const std::string proprio = item.filename().native();
        if (!eLixo(proprio) && fs::is_regular_file(fs::symlink_status(item))) ++esperados;
    }
    exigir(soltos.size() == esperados);
    std::set<std::string> caminhos;
    for (const auto& arquivo : soltos) {
        exigir(fs::is_regular_file(fs::symlink_status(arquivo.url)));
        exigir(arquivo.caminho.find('/') == std::string::npos);
        exigir(caminhos.insert(arquivo.caminho).second);
    }
    conferirOrdem(soltos);
}

// The most common day exists exactly when a regular file lies outside hidden items.
void conferirDia(const Arvore& arvore, const fs::path& raiz, int ate) {
    bool algumVisivel = false;
    for (const auto& [relativo, feito] : arvore.arquivos)
        algumVisivel = algumVisivel || !feito.escondido;
    exigir(Varredura::diaMaisComum(raiz, ate).has_value() == algumVisivel);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    static const FeskTestes::PastaTemporaria base;
    const fs::path raiz = base / "varrida";
    fs::remove_all(raiz);
    fs::create_directory(raiz);

    FuzzedDataProvider entrada(dados, tamanho);
    const Filtro filtro{entrada.ConsumeBool(), entrada.ConsumeBool()};
    const bool barraNoFim = entrada.ConsumeBool();
    const int ate = entrada.ConsumeIntegralInRange(-1, 4);
    const Arvore arvore = construir(entrada, raiz);

    conferirExame(arvore, raiz, barraNoFim ? raiz / "" : raiz, filtro);
    conferirSoltos(arvore);
    conferirDia(arvore, raiz, ate);
    fs::remove_all(raiz);
    return 0;
}
