#include "FeskCore/Miniatura.h"

#include "FeskCore/Base/Sessao.h"
#include "FeskCore/Base/Url.h"
#include "FeskCore/DriveAPI.h"

#include <libffmpegthumbnailer/videothumbnailerc.h>
#include <vips/vips.h>

extern "C" {
#include <libavutil/log.h>
}

#include <cstddef>
#include <memory>
#include <system_error>

namespace FeskCore {
namespace Miniatura {
namespace {

constexpr int ladoMaximo = 320;
// JPEG quality 0.78, 0.6 and 0.45, tried in this order until the image fits.
constexpr int qualidades[] = {78, 60, 45};

const std::set<std::string>& videos() {
    static const std::set<std::string> tabela{"MP4", "MOV", "M4V", "MXF", "AVI", "MTS"};
    return tabela;
}

std::string extensaoMaiuscula(const std::filesystem::path& url) {
    std::string extensao = url.extension().string();
    if (extensao.size() <= 1) return {};
    extensao.erase(0, 1);
    for (char& c : extensao) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return extensao;
}

void descartarMensagem(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// A bad file is an expected outcome here, so neither library may print about it.
bool bibliotecasProntas() {
    static const bool prontas = [] {
        av_log_set_level(AV_LOG_QUIET);
        g_log_set_handler("VIPS",
                          static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE |
                                                      G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG),
                          descartarMensagem, nullptr);
        if (vips_init("fesk.notch") != 0) return false;
        // Files change between uploads; a cached decode of an earlier version must never be used.
        vips_cache_set_max(0);
        return true;
    }();
    return prontas;
}

struct SoltarObjeto {
    void operator()(void* objeto) const { g_object_unref(objeto); }
};
using Imagem = std::unique_ptr<VipsImage, SoltarObjeto>;

Imagem reduzir(VipsImage* imagem) {
    VipsImage* saida = nullptr;
    if (vips_thumbnail_image(imagem, &saida, ladoMaximo, "height", ladoMaximo, "size",
                             VIPS_SIZE_DOWN, nullptr) != 0) {
        return {};
    }
    return Imagem(saida);
}

Imagem foto(const std::filesystem::path& url) {
    // Opened as a plain file: a name ending in "[...]" is never read as loader options.
    std::unique_ptr<VipsSource, SoltarObjeto> fonte(vips_source_new_from_file(url.c_str()));
    if (!fonte) return {};
    VipsImage* saida = nullptr;
    // Converted to sRGB: the saved JPEG carries no colour profile.
    if (vips_thumbnail_source(fonte.get(), &saida, ladoMaximo, "height", ladoMaximo, "size",
                              VIPS_SIZE_DOWN, "export_profile", "srgb", nullptr) != 0) {
        return {};
    }
    return Imagem(saida);
}

struct SoltarGerador {
    void operator()(video_thumbnailer* gerador) const { video_thumbnailer_destroy(gerador); }
};
struct SoltarQuadro {
    void operator()(image_data* quadro) const { video_thumbnailer_destroy_image_data(quadro); }
};

Imagem video(const std::filesystem::path& url) {
    std::error_code erro;
    // Absolute, so that no part of the name can be taken for a protocol of the video library.
    const std::filesystem::path caminho = std::filesystem::absolute(url, erro);
    if (erro) return {};
    std::unique_ptr<video_thumbnailer, SoltarGerador> gerador(video_thumbnailer_create());
    std::unique_ptr<image_data, SoltarQuadro> quadro(video_thumbnailer_create_image_data());
    if (!gerador || !quadro) return {};
    video_thumbnailer_set_size(gerador.get(), ladoMaximo, ladoMaximo);
    gerador->thumbnail_image_type = Rgb;
    if (video_thumbnailer_generate_thumbnail_to_buffer(gerador.get(), caminho.c_str(),
                                                       quadro.get()) != 0) {
        return {};
    }
    const int largura = quadro->image_data_width;
    const int altura = quadro->image_data_height;
    if (largura <= 0 || altura <= 0 || quadro->image_data_size != largura * altura * 3) return {};
    Imagem rgb(vips_image_new_from_memory_copy(quadro->image_data_ptr,
                                               static_cast<std::size_t>(quadro->image_data_size),
                                               largura, altura, 3, VIPS_FORMAT_UCHAR));
    if (!rgb) return {};
    return reduzir(rgb.get());
}

std::optional<std::string> comprimir(VipsImage* imagem, std::size_t limite) {
    // Rendered once, so each quality encodes the same pixels instead of decoding the file again.
    Imagem pixels(vips_image_copy_memory(imagem));
    if (!pixels) return std::nullopt;
    for (const int qualidade : qualidades) {
        void* buffer = nullptr;
        std::size_t tamanho = 0;
        if (vips_jpegsave_buffer(pixels.get(), &buffer, &tamanho, "Q", qualidade, "strip", TRUE,
                                 nullptr) != 0) {
            return std::nullopt;
        }
        const std::unique_ptr<void, decltype(&g_free)> dono(buffer, g_free);
        if (tamanho <= limite) return std::string(static_cast<const char*>(buffer), tamanho);
    }
    return std::nullopt;
}

}  // namespace

const std::set<std::string>& extensoes() {
    static const std::set<std::string> tabela = [] {
        std::set<std::string> todas{// camera raw
                                    "CR2", "CR3", "NEF", "NRW", "ARW", "SR2", "RAF", "DNG", "ORF",
                                    "RW2", "PEF", "SRW", "3FR", "IIQ", "ERF", "MOS", "RWL",
                                    // images
                                    "JPG", "JPEG", "PNG", "WEBP", "HEIC", "HEIF", "AVIF", "GIF",
                                    "TIF", "TIFF"};
        todas.insert(videos().begin(), videos().end());
        return todas;
    }();
    return tabela;
}

bool cabe(const std::filesystem::path& url) {
    return extensoes().contains(extensaoMaiuscula(url));
}

std::optional<std::string> jpeg(const std::filesystem::path& url, std::size_t limite) {
    if (!bibliotecasProntas()) return std::nullopt;
    const Imagem imagem = videos().contains(extensaoMaiuscula(url)) ? video(url) : foto(url);
    std::optional<std::string> dados = imagem ? comprimir(imagem.get(), limite) : std::nullopt;
    // Failures leave their text in the library's shared error buffer; nobody reads it.
    vips_error_clear();
    return dados;
}

}  // namespace Miniatura

void enviarMiniatura(const DriveAPI& api, Sessao& sessao, const std::string& arquivo,
                     const std::filesystem::path& url) noexcept {
    try {
        if (!Miniatura::cabe(url)) return;
        std::optional<std::string> dados = Miniatura::jpeg(url);
        if (!dados) return;
        const DriveAPI::Destino destino =
            api.destinoDaMiniatura(arquivo, static_cast<std::int64_t>(dados->size()));
        const std::optional<Url> endereco = api.servidor().resolvendo(destino.url);
        if (!endereco) return;
        Sessao::Pedido pedido{.url = *endereco,
                              .metodo = "PUT",
                              .cabecalhos = {},
                              .corpo = std::move(*dados),
                              .tempoLimite = 60};
        for (const auto& [nome, valor] :
             destino.headers.value_or(std::map<std::string, std::string>{}))
            pedido.cabecalhos.emplace_back(nome, valor);
        const Sessao::Resposta resposta = sessao.enviar(pedido);
        if (resposta.status < 200 || resposta.status > 299) return;
        api.miniaturaFeita(arquivo);
    } catch (...) {
        // A thumbnail is a courtesy: none of its failures may reach the upload.
    }
}

}  // namespace FeskCore
