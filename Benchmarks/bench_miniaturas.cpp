// The end of an item whose photos keep the thumbnails busy: a folder of a few hundred large JPEG
// photos dropped on the application model, with fesk-drive-local in another process. Measures
// the time from the item's last confirmed file to the item's end, which waits for the
// thumbnails at most 20 s; the rest are made afterwards in the background.
// FESK_MINIATURAS sets the number of photos (300 by default).
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

#include "AmbienteFalso.h"
#include "CasaTemporaria.h"
#include "FeskNotch/Modelo/CaminhoLocal.h"
#include "FeskNotch/Modelo/Modelo.h"
#include "PastaDeMedicao.h"
#include "ServicoEmProcesso.h"

namespace {

namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

constexpr const char* chave = "fsk_chave-de-teste";

// The model with the running upload's progress in reach.
class ModeloMedido : public FeskNotch::Modelo {
public:
    using Modelo::andamentoAtual;
    using Modelo::Modelo;
};

// A photo of 24 megapixels as a camera takes it: smooth light and a little grain, about 10 MB.
void escreverFoto(const fs::path& caminho) {
    QImage imagem(6000, 4000, QImage::Format_RGB32);
    std::minstd_rand grao(7);
    for (int y = 0; y < imagem.height(); ++y) {
        auto* linha = reinterpret_cast<QRgb*>(imagem.scanLine(y));
        for (int x = 0; x < imagem.width(); ++x) {
            const int ruido = static_cast<int>(grao() % 24);
            linha[x] = qRgb((x / 24 + ruido) % 256, (y / 16 + ruido) % 256, (x + y) / 40 % 256);
        }
    }
    if (!imagem.save(QString::fromStdString(caminho.string()), "JPG", 92))
        throw std::runtime_error("não foi possível escrever " + caminho.string());
}

int fotos() {
    const char* texto = std::getenv("FESK_MINIATURAS");
    return texto ? std::stoi(texto) : 300;
}

double segundosEntre(Relogio::time_point inicio, Relogio::time_point fim) {
    return std::chrono::duration<double>(fim - inicio).count();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication aplicativo(argc, argv);
        const PastaDeMedicao rascunho("miniaturas");
        const fs::path pasta = rascunho.caminho() / "Fotos";
        fs::create_directories(pasta);
        // One photo's bytes under every name: each is read, sent and made a thumbnail of alone.
        const fs::path original = rascunho.caminho() / "original.jpg";
        escreverFoto(original);
        const int n = fotos();
        for (int i = 0; i < n; ++i) {
            char nome[32];
            std::snprintf(nome, sizeof nome, "IMG_%04d.JPG", i);
            fs::create_hard_link(original, pasta / nome);
        }

        ServicoEmProcesso servico(rascunho.caminho() / "servico", {"--sumidouro"});
        FeskTestes::CasaTemporaria casa;
        FeskNotch::Ajustes::padrao().definirTexto("servidor", servico.base());
        FeskNotch::Ajustes::chave(std::string(chave));
        // The fake schedule: nothing measured here waits on it.
        FeskTestes::AmbienteFalso falso;
        FeskNotch::Geometria geometria;
        ModeloMedido modelo(geometria, falso.ambiente());
        modelo.temChave(true);

        // The item's state as each change of the queue shows it: an ended item leaves the queue
        // once the queue is done.
        std::optional<FeskNotch::ItemFila> item;
        QObject::connect(&modelo, &FeskNotch::Modelo::alterouItens, [&] {
            for (const auto& visto : modelo.itens()) {
                if (!item || visto.id == item->id) item = visto;
            }
        });
        const auto inicio = Relogio::now();
        modelo.receber({FeskNotch::CaminhoLocal::paraUrl(pasta)});
        std::optional<Relogio::time_point> ultimoConferido;
        while (!item || item->estado.ativo()) {
            if (Relogio::now() - inicio > std::chrono::hours(1))
                throw std::runtime_error("o envio não terminou a tempo");
            const auto& andamento = modelo.andamentoAtual();
            if (!ultimoConferido && andamento && andamento->foto().arquivosProntos == n)
                ultimoConferido = Relogio::now();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        const auto fim = Relogio::now();
        if (item->estado.caso() != FeskNotch::ItemFila::Estado::concluido || !ultimoConferido)
            throw std::runtime_error("o envio não conferiu as fotos");
        std::printf("fotos-%d-envio-segundos: %.1f\n", n, segundosEntre(inicio, fim));
        std::printf("fotos-%d-do-ultimo-conferido-ao-fim-segundos: %.1f\n", n,
                    segundosEntre(*ultimoConferido, fim));
        return 0;
    } catch (const std::exception& erro) {
        std::fprintf(stderr, "bench_miniaturas: %s\n", erro.what());
        return 1;
    }
}
