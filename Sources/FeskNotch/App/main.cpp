// The application's entry: an accessory on X11 (no taskbar entry, no menu bar), one per
// settings store.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QPointer>
#include <cstdio>
#include <iostream>
#include <vector>

#include "FeskNotch/App/Adaptadores.h"
#include "FeskNotch/App/Argumentos.h"
#include "FeskNotch/App/Controlador.h"
#include "FeskNotch/App/InstanciaUnica.h"
#include "FeskNotch/App/SinaisDeSaida.h"
#include "FeskNotch/Plataforma/Linux/AreaDeTrabalhoX.h"
#include "FeskNotch/Plataforma/Linux/Atalho.h"
#include "FeskNotch/Plataforma/Linux/EntradasDoX11.h"
#include "FeskNotch/Plataforma/Linux/FormaDeEntradaX.h"
#include "FeskNotch/Servicos/Ajustes.h"

using namespace FeskNotch;

namespace {

bool noX11() {
    return QGuiApplication::platformName() == QStringLiteral("xcb");
}

// The panels' input regions, applied through the X shape extension (a mask would clip drawing
// as well).
void aplicarEntradaNoX(QWidget& janela, const QRegion& regiao) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return;
    const double escala = janela.devicePixelRatioF();
    std::vector<QRect> retangulos;
    for (const QRect& r : regiao) {
        retangulos.emplace_back(
            QRectF(r.x() * escala, r.y() * escala, r.width() * escala, r.height() * escala)
                .toAlignedRect());
    }
    FormaDeEntradaX::definir(x11->connection(), static_cast<std::uint32_t>(janela.winId()),
                             retangulos, !FormaDeEntradaX::haCompositor(x11->connection(), 0));
}

// A later launch on the same store: stores its server and key, hands its files to the owner.
int entregarAoDono(const Argumentos& argumentos, const QString& nome) {
    if (argumentos.servidor) Controlador::guardarServidor(*argumentos.servidor, std::cerr);
    if (argumentos.chave) Ajustes::chave(*argumentos.chave);
    QStringList lista;
    for (const QUrl& url : argumentos.urls())
        lista << url.toString(QUrl::FullyEncoded);
    if (argumentos.atualizarAgora) lista << InstanciaUnica::atualizarAgora;
    if (InstanciaUnica::pedirAoDono(QDBusConnection::sessionBus(), nome, lista)) return 0;
    std::cerr << "fesk.notch: a instância aberta não respondeu\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // X11 only: the panel watches the pointer over other windows. Tests may run offscreen.
    if (!qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QStringLiteral("offscreen"))) {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            std::fputs(
                "fesk.notch: nenhuma tela X (DISPLAY vazio); o fesk.notch precisa de uma "
                "sessão X11 ou XWayland\n",
                stderr);
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("fesk.notch"));
    app.setQuitOnLastWindowClosed(false);
    const Argumentos argumentos = Argumentos::ler(argc, argv, std::cin);

    // The screenshot mode never takes the name: it runs beside a running application.
    std::unique_ptr<InstanciaUnica> instancia;
    if (!argumentos.retratosPresente && QDBusConnection::sessionBus().isConnected()) {
        const QString nome = InstanciaUnica::nome(Ajustes::padrao().arquivo());
        instancia = std::make_unique<InstanciaUnica>(QDBusConnection::sessionBus(), nome);
        if (!instancia->possuir()) return entregarAoDono(argumentos, nome);
    }

    const SinaisDeSaida sinais;
    Adaptadores adaptadores;
    Controlador controlador(
        adaptadores.ambiente(), argumentos,
        noX11() ? NotchPainel::AplicarEntrada(aplicarEntradaNoX) : NotchPainel::AplicarEntrada());
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &controlador, &Controlador::terminar);
    if (instancia) {
        QObject::connect(instancia.get(), &InstanciaUnica::abrir, &controlador,
                         [&controlador](const QStringList& lista) {
                             QList<QUrl> urls;
                             for (const QString& texto : lista) {
                                 if (texto != InstanciaUnica::atualizarAgora) urls << QUrl(texto);
                             }
                             controlador.abrirDeOutraInstancia(
                                 urls, lista.contains(InstanciaUnica::atualizarAgora));
                         });
    }
    std::unique_ptr<AreaDeTrabalhoX> area;
    std::unique_ptr<EntradasDoX11> entradas;
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        entradas = std::make_unique<EntradasDoX11>();
        controlador.vigiarEntradas(*entradas);
        const xcb_screen_t* tela = xcb_setup_roots_iterator(xcb_get_setup(x11->connection())).data;
        area = std::make_unique<AreaDeTrabalhoX>(x11->connection(), tela->root);
        QObject::connect(area.get(), &AreaDeTrabalhoX::mudou, &controlador,
                         &Controlador::areaDeTrabalhoMudou);
    }
    if (const auto saida = controlador.iniciar()) return *saida;
    if (entradas) {
        Atalho::registrar([alvo = QPointer<Controlador>(&controlador)] {
            if (alvo) alvo->abrirBusca();
        });
    }
    return app.exec();
}
