#include "FeskNotch/Painel/Sombra.h"

#include <QCache>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <vector>

namespace FeskNotch::Sombra {

namespace {

// Masks are drawn at twice the size of a point, the panel's usual scale.
constexpr double escala = 2;
// The bytes of masks kept: a few of the whole panel's. Each frame of a resize blurs a new shape,
// and a cache counted in masks held that many of the panel's largest at rest.
constexpr qsizetype bytesGuardados = 4 * 1024 * 1024;

// One box blur pass of the alpha bytes along rows (passo 1) or columns (passo = largura).
void caixaDeDesfoque(std::vector<float>& a, int largura, int altura, int raio, bool linhas) {
    const int n = linhas ? largura : altura;
    const int m = linhas ? altura : largura;
    std::vector<float> linha(static_cast<std::size_t>(n));
    for (int j = 0; j < m; ++j) {
        auto at = [&](int i) -> float& {
            return linhas ? a[static_cast<std::size_t>(j * largura + i)]
                          : a[static_cast<std::size_t>(i * largura + j)];
        };
        double soma = 0;
        for (int i = -raio; i <= raio; ++i)
            soma += (i >= 0 && i < n) ? at(i) : 0;
        for (int i = 0; i < n; ++i) {
            linha[static_cast<std::size_t>(i)] = static_cast<float>(soma / (2 * raio + 1));
            const int sai = i - raio;
            const int entra = i + raio + 1;
            if (sai >= 0) soma -= at(sai);
            if (entra < n) soma += at(entra);
        }
        for (int i = 0; i < n; ++i)
            at(i) = linha[static_cast<std::size_t>(i)];
    }
}

// The blurred mask, alpha only, with its top left corner in points relative to the shape's box.
struct Mascara {
    QImage imagem;
    QPointF origem;
};

Mascara desfocar(const QPainterPath& forma, double raio) {
    const double sigma = raio / 2;
    const double margem = std::ceil(3 * sigma) + 1;
    const QRectF caixa = forma.boundingRect().adjusted(-margem, -margem, margem, margem);
    const int largura = std::max(1, static_cast<int>(std::ceil(caixa.width() * escala)));
    const int altura = std::max(1, static_cast<int>(std::ceil(caixa.height() * escala)));
    QImage mascara(largura, altura, QImage::Format_Alpha8);
    mascara.fill(0);
    {
        QPainter p(&mascara);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(escala, escala);
        p.translate(-caixa.topLeft());
        p.fillPath(forma, Qt::white);
    }
    std::vector<float> alfa(static_cast<std::size_t>(largura * altura));
    for (int y = 0; y < altura; ++y) {
        const uchar* linha = mascara.constScanLine(y);
        for (int x = 0; x < largura; ++x)
            alfa[static_cast<std::size_t>(y * largura + x)] = linha[x];
    }
    // Three box passes each way approximate a Gaussian of this sigma.
    const int r = std::max(0, static_cast<int>(std::lround(
                                  (std::sqrt(4 * sigma * escala * sigma * escala + 1) - 1) / 2)));
    if (r > 0) {
        for (int i = 0; i < 3; ++i) {
            caixaDeDesfoque(alfa, largura, altura, r, true);
            caixaDeDesfoque(alfa, largura, altura, r, false);
        }
    }
    for (int y = 0; y < altura; ++y) {
        uchar* linha = mascara.scanLine(y);
        for (int x = 0; x < largura; ++x) {
            linha[x] = static_cast<uchar>(std::clamp(
                static_cast<int>(std::lround(alfa[static_cast<std::size_t>(y * largura + x)])), 0,
                255));
        }
    }
    return {mascara, caixa.topLeft()};
}

QString chaveDe(const QPainterPath& forma, double raio) {
    QString chave = QString::number(raio, 'f', 2);
    for (int i = 0; i < forma.elementCount(); ++i) {
        const auto e = forma.elementAt(i);
        chave += QStringLiteral("|%1,%2,%3").arg(e.type).arg(e.x, 0, 'f', 2).arg(e.y, 0, 'f', 2);
    }
    return chave;
}

}  // namespace

void desenhar(QPainter& p, const QPainterPath& forma, const QColor& cor, double raio,
              QPointF deslocamento) {
    if (cor.alpha() == 0 || forma.isEmpty()) return;
    static QCache<QString, Mascara> cache(bytesGuardados);
    const QString chave = chaveDe(forma, raio);
    const Mascara* guardada = cache.object(chave);
    const Mascara mascara = guardada ? *guardada : desfocar(forma, raio);
    // One larger than the whole cache is not kept.
    if (!guardada) cache.insert(chave, new Mascara(mascara), mascara.imagem.sizeInBytes());
    // The colour, with the mask's alpha.
    QImage tingida(mascara.imagem.size(), QImage::Format_ARGB32_Premultiplied);
    tingida.fill(cor);
    {
        QPainter t(&tingida);
        t.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        t.drawImage(0, 0, mascara.imagem);
    }
    tingida.setDevicePixelRatio(escala);
    p.drawImage(mascara.origem + deslocamento, tingida);
}

}  // namespace FeskNotch::Sombra
