#include "FeskCore/Varredura.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/coll.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/ustring.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <numeric>
#include <set>
#include <utility>

#include "FeskCore/Base/TabelaDePosicoes.h"
#include "FeskCore/Base/Unicode.h"
#include "FeskCore/NomeDeArquivo.h"

namespace FeskCore::Varredura {

namespace fs = std::filesystem;

const std::unordered_set<std::string>& lixoFixo() {
    static const std::unordered_set<std::string> nomes{
        ".DS_Store",        ".Spotlight-V100",
        ".Trashes",         ".fseventsd",
        ".TemporaryItems",  ".DocumentRevisions-V100",
        ".VolumeIcon.icns", ".apdisk",
        ".localized",       ".com.apple.timemachine.donotpresent",
        "Thumbs.db",        "desktop.ini",
        "$RECYCLE.BIN",     "System Volume Information",
    };
    return nomes;
}

namespace {

// The last component of a path the way a user names it: "/a/b/" is "b".
std::string ultimoComponente(const fs::path& url) {
    std::string texto = url.string();
    while (texto.size() > 1 && texto.back() == '/')
        texto.pop_back();
    const auto barra = texto.rfind('/');
    if (barra == std::string::npos || texto.size() == 1) return texto;
    return texto.substr(barra + 1);
}

bool eLixo(std::string_view nome) {
    return nome.starts_with("._") || lixoFixo().contains(std::string(nome));
}

double segundos(const timespec& instante) {
    return static_cast<double>(instante.tv_sec) + static_cast<double>(instante.tv_nsec) / 1e9;
}

enum class Passo { seguir, entrar, parar };

// Depth-first walk, items in directory order, each folder entered right after it is met.
// Folders are opened relative to their parent and never through a link, so the walk cannot
// leave the starting folder. `aoItem(fd, prefixo, nome)` sees every entry but "." and "..":
// `fd` is the open folder holding it, `prefixo` its relative path with a trailing "/" (empty at
// the top). `aoFalhar(relativo)` hears of folders that cannot be opened or read to the end (the
// starting folder is named by its last component). Returns false when the starting folder
// itself cannot be opened.
template <class AoItem, class AoFalhar>
bool caminhar(const fs::path& pasta, AoItem&& aoItem, AoFalhar&& aoFalhar) {
    struct Nivel {
        std::unique_ptr<DIR, int (*)(DIR*)> pasta;
        std::string relativo;
        std::string prefixo;
    };
    const auto abrir = [](int fd) -> std::unique_ptr<DIR, int (*)(DIR*)> {
        DIR* pasta = fd < 0 ? nullptr : fdopendir(fd);
        if (!pasta && fd >= 0) close(fd);
        return {pasta, closedir};
    };

    std::vector<Nivel> pilha;
    auto raiz = abrir(open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!raiz) return false;
    pilha.push_back({std::move(raiz), ultimoComponente(pasta), {}});
    while (!pilha.empty()) {
        errno = 0;
        const dirent* entrada = readdir(pilha.back().pasta.get());
        if (!entrada) {
            if (errno != 0) aoFalhar(std::move(pilha.back().relativo));
            pilha.pop_back();
            continue;
        }
        const char* nome = entrada->d_name;
        if (std::strcmp(nome, ".") == 0 || std::strcmp(nome, "..") == 0) continue;
        const int fd = dirfd(pilha.back().pasta.get());
        const std::string& prefixo = pilha.back().prefixo;
        const Passo passo = aoItem(fd, prefixo, nome);
        if (passo == Passo::parar) return true;
        if (passo != Passo::entrar) continue;
        std::string relativo = prefixo + nome;
        auto filha = abrir(openat(fd, nome, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!filha) {
            aoFalhar(std::move(relativo));
            continue;
        }
        std::string prefixoDaFilha = relativo + "/";
        pilha.push_back({std::move(filha), std::move(relativo), std::move(prefixoDaFilha)});
    }
    return true;
}

// Whether the current user may read the item, as access(2) answers. The owner's read bit
// alone decides for the owner, so the common case needs no further system call.
bool legivel(int fd, const char* nome, const struct stat& atributos, uid_t usuario) {
    if (atributos.st_uid == usuario && (atributos.st_mode & S_IRUSR)) return true;
    return faccessat(fd, nome, R_OK, 0) == 0;
}

struct Info {
    std::int64_t tamanho;
    std::optional<double> modificado;
};

// Size and modification time of a regular file; nothing for anything else.
std::optional<Info> info(const fs::path& url) {
    struct stat atributos;
    if (lstat(url.c_str(), &atributos) != 0 || !S_ISREG(atributos.st_mode)) return std::nullopt;
    return Info{atributos.st_size, segundos(atributos.st_mtim)};
}

// Builds the file browser's collation once; callers clone it, as a shared one is not theirs
// to use from several threads.
const icu::Collator* colacaoDoNavegador() {
    static const std::unique_ptr<icu::Collator> colacao = [] {
        icu::Locale local = icu::Locale::getDefault();
        // The C and POSIX locales arrive as en_US_POSIX, whose collation is plain code-point
        // order (upper case first); nobody chose that, so use the root collation.
        if (local.isBogus() || std::strcmp(local.getName(), "en_US_POSIX") == 0)
            local = icu::Locale::getRoot();
        UErrorCode erro = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> resultado(icu::Collator::createInstance(local, erro));
        if (U_FAILURE(erro)) {
            erro = U_ZERO_ERROR;
            resultado.reset(icu::Collator::createInstance(icu::Locale::getRoot(), erro));
        }
        if (U_FAILURE(erro) || !resultado) return std::unique_ptr<icu::Collator>();
        resultado->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, erro);
        resultado->setStrength(icu::Collator::SECONDARY);
        return resultado;
    }();
    return colacao.get();
}

// Collation keys of every path, end to end in one buffer: comparing two keys byte by byte
// gives the collation's order at the cost of building each key once.
class ChavesDeOrdem {
public:
    explicit ChavesDeOrdem(std::size_t quantas) {
        limites_.reserve(quantas);
        bytes_.reserve(quantas * 48);
    }

    void juntar(icu::Collator* colacao, const std::string& caminho) {
        const std::size_t inicio = bytes_.size();
        if (!colacao) {
            bytes_ += caminho;
        } else {
            utf16(caminho);
            auto tamanho = chave(*colacao);
            if (tamanho > chave_.size()) {
                chave_.resize(tamanho);
                tamanho = chave(*colacao);
            }
            bytes_.append(reinterpret_cast<const char*>(chave_.data()), tamanho);
        }
        limites_.emplace_back(inicio, bytes_.size() - inicio);
    }

    std::string_view operator[](std::size_t indice) const {
        return {bytes_.data() + limites_[indice].first, limites_[indice].second};
    }

private:
    // Not-UTF-8 bytes become U+FFFD, like anywhere else a name is shown.
    void utf16(const std::string& caminho) {
        if (texto_.size() < caminho.size()) texto_.resize(caminho.size());
        UErrorCode erro = U_ZERO_ERROR;
        int32_t tamanho = 0;
        u_strFromUTF8WithSub(texto_.data(), static_cast<int32_t>(texto_.size()), &tamanho,
                             caminho.data(), static_cast<int32_t>(caminho.size()), 0xFFFD, nullptr,
                             &erro);
        tamanhoDoTexto_ = U_SUCCESS(erro) ? tamanho : 0;
    }

    // The key's full length, written only when it fits in chave_.
    std::size_t chave(icu::Collator& colacao) {
        return static_cast<std::size_t>(
            std::max(colacao.getSortKey(texto_.data(), tamanhoDoTexto_, chave_.data(),
                                        static_cast<int32_t>(chave_.size())),
                     0));
    }

    std::string bytes_;
    std::vector<std::pair<std::size_t, std::size_t>> limites_;
    std::u16string texto_;
    int32_t tamanhoDoTexto_ = 0;
    std::vector<uint8_t> chave_ = std::vector<uint8_t>(256);
};

// Local midnight of the day holding `segundos` (the first moment of the day when midnight is
// skipped by a clock change).
class InicioDoDia {
public:
    InicioDoDia() : calendario_(icu::TimeZone::createDefault(), erro_) {
        calendario_.setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    }

    std::optional<double> de(double segundos) {
        if (U_FAILURE(erro_)) return std::nullopt;
        UErrorCode erro = U_ZERO_ERROR;
        calendario_.setTime(segundos * 1000.0, erro);
        calendario_.set(UCAL_HOUR_OF_DAY, 0);
        calendario_.set(UCAL_MINUTE, 0);
        calendario_.set(UCAL_SECOND, 0);
        calendario_.set(UCAL_MILLISECOND, 0);
        const UDate meiaNoite = calendario_.getTime(erro);
        if (U_FAILURE(erro)) return std::nullopt;
        return meiaNoite / 1000.0;
    }

private:
    UErrorCode erro_ = U_ZERO_ERROR;
    icu::GregorianCalendar calendario_;
};

}  // namespace

Exame examinar(const fs::path& pasta, const Filtro& filtro) {
    Exame exame;
    ListaDeArquivos arquivos = ListaDeArquivos::sob(pasta);
    int atalhos = 0;
    int naoArquivos = 0;
    const uid_t usuario = getuid();
    const auto ilegivel = [&exame](std::string relativo) {
        exame.ilegiveis.push_back(std::move(relativo));
    };
    // The records by path: two names that differ only in their Unicode form would go up under
    // one path, the second replacing the first.
    TabelaDePosicoes caminhos;

    const bool aberta = caminhar(
        pasta,
        [&](int fd, const std::string& prefixo, const char* nome) {
            if (eLixo(nome)) return Passo::seguir;
            struct stat atributos;
            if (fstatat(fd, nome, &atributos, AT_SYMLINK_NOFOLLOW) != 0) {
                ilegivel(prefixo + nome);
                return Passo::seguir;
            }
            if (S_ISLNK(atributos.st_mode)) {
                ++atalhos;
            } else if (S_ISDIR(atributos.st_mode)) {
                if (legivel(fd, nome, atributos, usuario)) return Passo::entrar;
                ilegivel(prefixo + nome);
            } else if (S_ISREG(atributos.st_mode)) {
                std::string relativo = prefixo + nome;
                if (!legivel(fd, nome, atributos, usuario)) {
                    ilegivel(std::move(relativo));
                    return Passo::seguir;
                }
                // The walk never passes through a link, so every file it meets lies inside
                // the dropped folder and its relative path is the one built on the way down.
                const std::string caminho = Unicode::nfc(relativo);
                const std::size_t hash = std::hash<std::string_view>{}(caminho);
                const auto igual = [&](std::size_t i) {
                    return arquivos.caminhoSemPrefixo(i) == caminho;
                };
                if (caminhos.procurar(hash, igual)) {
                    ilegivel(std::move(relativo));
                    return Passo::seguir;
                }
                caminhos.guardar(hash, arquivos.size(), igual);
                arquivos.juntarSob(relativo, caminho, atributos.st_size,
                                   segundos(atributos.st_mtim));
            } else {
                ++naoArquivos;
            }
            return Passo::seguir;
        },
        ilegivel);
    if (!aberta) return Exame{{}, {ultimoComponente(pasta)}, {}};

    if (atalhos > 0) exame.pulados[std::string(motivoAtalhos)] = atalhos;
    if (naoArquivos > 0) exame.pulados[std::string(motivoNaoArquivos)] = naoArquivos;
    auto [mantidos, contagens] = filtro.aplicarContando(std::move(arquivos));
    for (const auto& [motivo, quantos] : contagens)
        exame.pulados[motivo] += quantos;
    exame.arquivos = ordenar(std::move(mantidos));
    return exame;
}

ListaDeArquivos pasta(const fs::path& pasta, const Filtro& filtro) {
    return examinar(pasta, filtro).arquivos;
}

ListaDeArquivos soltos(const std::vector<fs::path>& urls, const Filtro& filtro) {
    // Names given, in form C: two spellings of one name would go up under one path, the second
    // replacing the first.
    std::set<std::string> nomesDados;
    ListaDeArquivos arquivos;
    for (const auto& url : urls) {
        const std::string proprio = ultimoComponente(url);
        if (eLixo(proprio)) continue;
        const auto atributos = info(url);
        if (!atributos) continue;
        std::string caminho = Unicode::nfc(proprio);
        if (nomesDados.contains(caminho)) {
            const std::string base(NomeDeArquivo::semExtensao(proprio));
            const std::string sufixo = proprio.substr(base.size());
            for (int n = 2; nomesDados.contains(caminho); ++n)
                caminho = Unicode::nfc(base + " " + std::to_string(n) + sufixo);
        }
        nomesDados.insert(caminho);
        arquivos.juntar(
            ArquivoLocal{url, std::move(caminho), atributos->tamanho, atributos->modificado});
    }
    return ordenar(filtro.aplicarContando(std::move(arquivos)).first);
}

bool eDiretorio(const fs::path& url) {
    struct stat atributos;
    return lstat(url.c_str(), &atributos) == 0 && S_ISDIR(atributos.st_mode);
}

std::optional<std::chrono::system_clock::time_point> diaMaisComum(const fs::path& pasta, int ate) {
    InicioDoDia inicioDoDia;
    std::map<double, int> porDia;
    int contados = 0;
    const bool aberta = caminhar(
        pasta,
        [&](int fd, const std::string&, const char* nome) {
            if (nome[0] == '.') return Passo::seguir;
            struct stat atributos;
            if (fstatat(fd, nome, &atributos, AT_SYMLINK_NOFOLLOW) != 0) return Passo::seguir;
            if (S_ISDIR(atributos.st_mode)) return Passo::entrar;
            if (!S_ISREG(atributos.st_mode)) return Passo::seguir;
            const auto dia = inicioDoDia.de(segundos(atributos.st_mtim));
            if (!dia) return Passo::seguir;
            ++porDia[*dia];
            return ++contados >= ate ? Passo::parar : Passo::seguir;
        },
        [](const std::string&) {});
    if (!aberta || porDia.empty()) return std::nullopt;

    const auto maisComum =
        std::max_element(porDia.begin(), porDia.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    const auto segundosDoDia = std::chrono::duration<double>(maisComum->first);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(segundosDoDia));
}

ListaDeArquivos ordenar(ListaDeArquivos arquivos) {
    const icu::Collator* modelo = colacaoDoNavegador();
    std::unique_ptr<icu::Collator> colacao(modelo ? modelo->clone() : nullptr);
    std::vector<int> grupos;
    grupos.reserve(arquivos.size());
    ChavesDeOrdem chaves(arquivos.size());
    for (std::size_t i = 0; i < arquivos.size(); ++i) {
        const std::string caminho = arquivos.caminho(i);
        grupos.push_back(NomeDeArquivo::grupo(caminho));
        chaves.juntar(colacao.get(), caminho);
    }

    std::vector<std::size_t> ordem(arquivos.size());
    std::iota(ordem.begin(), ordem.end(), 0);
    std::stable_sort(ordem.begin(), ordem.end(), [&](std::size_t a, std::size_t b) {
        if (grupos[a] != grupos[b]) return grupos[a] < grupos[b];
        return chaves[a] < chaves[b];
    });
    arquivos.reordenar(std::move(ordem));
    return arquivos;
}

}  // namespace FeskCore::Varredura
