#include "FeskNotch/Modelo/Geometria.h"

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QUrl>
#include <algorithm>

namespace FeskNotch {

namespace {

constexpr double larguraDoNotch = 180;
constexpr double alturaMinima = 22;
// gsettings answers in milliseconds; a desktop that does not answer in this time has no picture.
constexpr int esperaDoGsettings = 3000;

// One key of GNOME's settings in GVariant text form ('text'); empty when it cannot be read.
QString gsettings(const QString& esquema, const QString& chave) {
    QProcess processo;
    processo.start(QStringLiteral("gsettings"), {QStringLiteral("get"), esquema, chave});
    if (!processo.waitForFinished(esperaDoGsettings) ||
        processo.exitStatus() != QProcess::NormalExit || processo.exitCode() != 0) {
        processo.kill();
        processo.waitForFinished(esperaDoGsettings);
        return {};
    }
    return QString::fromUtf8(processo.readAllStandardOutput()).trimmed();
}

// The text inside a GVariant string literal: 'abc' or "abc", with backslash escapes.
QString semAspas(const QString& literal) {
    if (literal.size() < 2 || literal.front() != literal.back() ||
        (literal.front() != u'\'' && literal.front() != u'"')) {
        return {};
    }
    QString texto;
    for (qsizetype i = 1; i + 1 < literal.size(); ++i) {
        if (literal[i] == u'\\' && i + 2 < literal.size()) ++i;
        texto += literal[i];
    }
    return texto;
}

}  // namespace

Geometria::Geometria(QScreen* fixa, QObject* parent)
    : QObject(parent), fixa_(fixa), temFixa_(fixa != nullptr) {}

void Geometria::medir() {
    QScreen* tela = nullptr;
    if (temFixa_) {
        tela = fixa_;
    } else if (const auto telas = QGuiApplication::screens(); !telas.isEmpty()) {
        tela = telas.front();
    }
    tela_ = tela;
    if (!tela) return;

    // The desktop bar's reserved top is what the work area leaves out above.
    const double reservado = tela->availableGeometry().top() - tela->geometry().top();
    const QSizeF notch(larguraDoNotch, std::max(reservado, alturaMinima));
    const bool textoEscuro = altoClaro(imagemDeFundo());
    notchMedido(notch, false);
    if (textoEscuroNaBarra_ != textoEscuro) {
        textoEscuroNaBarra_ = textoEscuro;
        emit alterouTextoEscuroNaBarra();
    }
}

bool Geometria::altoClaro(const QString& imagem) {
    if (imagem.isEmpty()) return false;
    QImageReader leitor(imagem);
    const QSize original = leitor.size();
    if (original.isValid() && std::max(original.width(), original.height()) > 200) {
        leitor.setScaledSize(original.scaled(200, 200, Qt::KeepAspectRatio));
    }
    const QImage miniatura = leitor.read();
    if (miniatura.isNull()) return false;

    const int alto = std::max(static_cast<int>(miniatura.height() * 0.04), 1);
    const QImage faixa = miniatura.copy(0, 0, miniatura.width(), alto);
    if (faixa.isNull()) return false;
    // Drawn over zeroed pixels, so transparency counts as black, as the alpha is premultiplied.
    QImage amostra(50, 4, QImage::Format_RGBA8888_Premultiplied);
    amostra.fill(Qt::transparent);
    {
        QPainter pintor(&amostra);
        pintor.setRenderHint(QPainter::SmoothPixmapTransform);
        pintor.drawImage(QRect(0, 0, 50, 4), faixa);
    }
    double soma = 0;
    for (int y = 0; y < amostra.height(); ++y) {
        const uchar* pixel = amostra.constScanLine(y);
        for (int x = 0; x < amostra.width(); ++x, pixel += 4)
            soma += 0.2126 * pixel[0] + 0.7152 * pixel[1] + 0.0722 * pixel[2];
    }
    return soma / 200 / 255 > 0.6;
}

QString Geometria::imagemDeFundo() const {
    const QString esquema = QStringLiteral("org.gnome.desktop.background");
    const bool escuro =
        semAspas(gsettings(QStringLiteral("org.gnome.desktop.interface"),
                           QStringLiteral("color-scheme"))) == QStringLiteral("prefer-dark");
    const QString uri = semAspas(gsettings(
        esquema, escuro ? QStringLiteral("picture-uri-dark") : QStringLiteral("picture-uri")));
    const QUrl url(uri);
    if (!url.isLocalFile()) return {};
    return url.toLocalFile();
}

}  // namespace FeskNotch
