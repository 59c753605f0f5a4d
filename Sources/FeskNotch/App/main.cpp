// The application's entry: an accessory on X11 (no taskbar entry, no menu bar), one per
// settings store.
#include <malloc.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QPointer>
#include <cstdio>
#include <iostream>

#include "FeskNotch/App/Adaptadores.h"
#include "FeskNotch/App/Argumentos.h"
#include "FeskNotch/App/Controlador.h"
#include "FeskNotch/App/InstanciaUnica.h"
#include "FeskNotch/App/SinaisDeSaida.h"
#include "FeskNotch/Plataforma/Linux/AreaDeTrabalhoX.h"
#include "FeskNotch/Plataforma/Linux/Atalho.h"
#include "FeskNotch/Plataforma/Linux/EmpilhamentoX.h"
#include "FeskNotch/Plataforma/Linux/EntradasDoX11.h"
#include "FeskNotch/Plataforma/Linux/FormasDasJanelasX.h"
#include "FeskNotch/Plataforma/Linux/TecladoDoX11.h"
#include "FeskNotch/Servicos/Ajustes.h"

using namespace FeskNotch;

namespace {

// The toolkit's X connection; none on another platform (the offscreen one may answer for X11
// with no connection at all).
xcb_connection_t* conexaoX() {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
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
    // Each large buffer (a large folder's lists, an answer that grows with the user's data) gets
    // pages of its own, given back whole when it is freed. Left to itself the allocator raises
    // this threshold as such buffers are freed, and later ones stay resident in its heap.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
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

    // A screenshot run never takes the name: it runs beside a running application. A
    // "--retratos" with nothing after it is a normal start and stays one per store.
    std::unique_ptr<InstanciaUnica> instancia;
    if (!argumentos.retratos && QDBusConnection::sessionBus().isConnected()) {
        const QString nome = InstanciaUnica::nome(Ajustes::padrao().arquivo());
        instancia = std::make_unique<InstanciaUnica>(QDBusConnection::sessionBus(), nome);
        if (!instancia->possuir()) return entregarAoDono(argumentos, nome);
    }

    const SinaisDeSaida sinais;
    Adaptadores adaptadores;
    xcb_connection_t* x = conexaoX();
    std::unique_ptr<FormasDasJanelasX> formas;
    NotchPainel::AplicarForma aplicarForma;
    if (x) {
        formas = std::make_unique<FormasDasJanelasX>(x);
        aplicarForma = [f = formas.get()](QWindow& janela, const QRegion& entrada,
                                          const QRegion& desenho) {
            return f->aplicar(janela, entrada, desenho);
        };
    }
    Controlador controlador(adaptadores.ambiente(), argumentos, aplicarForma);
    if (formas) {
        QObject::connect(formas.get(), &FormasDasJanelasX::compositorMudou, &controlador,
                         &Controlador::compositorMudou, Qt::QueuedConnection);
    }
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
    std::unique_ptr<EmpilhamentoX> pilha;
    std::unique_ptr<TecladoDoX11> teclado;
    if (x) {
        entradas = std::make_unique<EntradasDoX11>();
        controlador.vigiarEntradas(*entradas);
        teclado = std::make_unique<TecladoDoX11>();
        controlador.usarTeclado(*teclado);
        const xcb_screen_t* tela = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
        area = std::make_unique<AreaDeTrabalhoX>(x, tela->root);
        QObject::connect(area.get(), &AreaDeTrabalhoX::mudou, &controlador,
                         &Controlador::areaDeTrabalhoMudou);
        pilha = std::make_unique<EmpilhamentoX>();
        QObject::connect(
            pilha.get(), &EmpilhamentoX::mudou, &controlador, [&controlador, p = pilha.get()] {
                controlador.trazerPaineisAcima(
                    [p](WId janela) { p->trazerAcima(static_cast<xcb_window_t>(janela)); });
            });
    }
    if (const auto saida = controlador.iniciar()) return *saida;
    if (!x) {
        std::cerr << "fesk.notch: plataforma " << QGuiApplication::platformName().toStdString()
                  << ": sem a vigia do ponteiro e das arrastadas, sem o atalho global e sem a "
                     "forma da janela no X\n";
    }
    if (entradas) {
        Atalho::registrar([alvo = QPointer<Controlador>(&controlador)] {
            if (alvo) alvo->abrirBusca();
        });
    }
    return app.exec();
}
