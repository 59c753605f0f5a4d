#pragma once

#include <QList>
#include <QObject>
#include <QSize>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "FeskNotch/App/Argumentos.h"
#include "FeskNotch/Modelo/Ambiente.h"
#include "FeskNotch/Modelo/Geometria.h"
#include "FeskNotch/Modelo/Tela.h"
#include "FeskNotch/Painel/NotchPainel.h"
#include "FeskNotch/Plataforma/Entradas.h"
#include "FeskNotch/Plataforma/Teclado.h"

namespace FeskNotch {

class Modelo;
class Monitores;

// The application's delegate: owns the main panel and its geometry, creates the one model, runs
// the start-up, keeps the panels placed (the main one and a mirror on every other screen when
// the options ask for it) and answers files opened with the application, reopening and quitting.
// Lives on the main thread for the whole process.
class Controlador : public QObject {
    Q_OBJECT

public:
    // A mirror panel on another screen, with the geometry of that screen.
    struct Espelho {
        std::unique_ptr<Geometria> geometria;
        std::unique_ptr<NotchPainel> painel;
    };

    // `forma` gives each panel's shapes to the window system (none in tests that do not need
    // it).
    Controlador(Ambiente ambiente, Argumentos argumentos, NotchPainel::AplicarForma forma = {},
                QObject* parent = nullptr);
    ~Controlador() override;

    // The desktop's input the start-up watches (pointer, drags, clicks elsewhere); none leaves
    // the panel to its own windows' events. Set before `iniciar`.
    void vigiarEntradas(Entradas& entradas) { entradas_ = &entradas; }
    // The desktop's keyboard focus, which the panels take and give back themselves; without it
    // the toolkit activates the main panel. Set before `iniciar`.
    void usarTeclado(Teclado& teclado) { teclado_ = &teclado; }

    // The start-up sequence. An exit status when the process must end at once (an update swap
    // was started).
    std::optional<int> iniciar();

    // "--servidor", at the first launch and at a later one that hands over to it: stores the
    // address when the account would accept it, otherwise writes one refusal line to `erros`.
    static void guardarServidor(const std::string& texto, std::ostream& erros);

    // Files opened with the application.
    void abrir(const QList<QUrl>& urls);
    // The application is opened again while it runs: acts as a click on the collapsed panel.
    void reabrir();
    // Another launch on the same settings store handed its files (and "--atualizar-agora") over.
    void abrirDeOutraInstancia(const QList<QUrl>& urls, bool atualizarAgora);
    // The global shortcut's action: toggles the search screen.
    void abrirBusca();
    // The process is ending: the keyboard goes back if a panel holds it, and a staged update is
    // handed to the swap, without reopening.
    void terminar();

    Modelo& modelo();
    Geometria& geometria() { return geometria_; }
    NotchPainel& painel() { return painel_; }
    const std::vector<Espelho>& espelhos() const { return espelhos_; }
    bool espelhosLigados() const { return espelhosLigados_; }

    // ---- placement ----
    // Places every panel on a later turn of the event loop; `animado`: a panel that must shrink
    // keeps its larger size for 0.5 s first.
    void posicionar(bool animado);
    // Grows the panels at once for a screen or peek state about to be shown; never shrinks.
    void crescerAntes(std::optional<Tela> tela, std::optional<bool> espiando);
    // Throws the mirror panels away and builds them again from the options.
    void atualizarEspelhos();
    // Another application's window may have come above the panels, which bypass the window
    // manager that keeps its windows in order: `trazer` puts each shown panel back above them.
    void trazerPaineisAcima(const std::function<void(WId)>& trazer);
    // The screens changed (added, removed, resized).
    void telasMudaram();
    // The desktop (workspace) shown changed.
    void areaDeTrabalhoMudou();
    // A compositing manager came, went or took over from another: every panel gets a new window,
    // shaped for the new state, as a manager that starts may never draw the windows mapped before
    // it (they would stay on top, invisible, taking presses). The keyboard follows the panel
    // that held it.
    void compositorMudou();

private:
    struct Par {
        NotchPainel& painel;
        Geometria& geometria;
    };
    // The main pair, then the mirrors; pairs whose geometry has no screen are left out.
    std::vector<Par> paineis();
    // The window size of a pair for the model's state now.
    QSize tamanhoDaJanela(const Geometria& g);
    // The frame of a window of `tamanho` hung centred from the top of the pair's screen.
    static QRect colocado(QSize tamanho, const Geometria& g);
    void colocar(bool animado);
    // The main panel takes the keyboard as a screen with a text field shows (once the user has
    // done something in a panel the pointer opened in passing) and gives it back as the last one
    // goes, whatever closed it.
    void seguirTeclado();
    void encolherAgora();
    std::unique_ptr<NotchPainel> novoPainel(Geometria& g);
    void lerArgumentos();
    void ligarAssinaturas();
    void ligarVolumes();
    void ligarTelas();
    void procurarAtualizacaoNoInicio();
    void instalarMonitores();

    Ambiente ambiente_;
    Argumentos argumentos_;
    NotchPainel::AplicarForma forma_;
    Geometria geometria_;
    std::unique_ptr<Modelo> modelo_;
    NotchPainel painel_;
    std::unique_ptr<Agenda::Marca> encolher_;
    // The window sizes the pending shrink is for, one a panel.
    std::optional<std::vector<QSize>> alvosDoEncolher_;
    std::vector<Espelho> espelhos_;
    bool espelhosLigados_ = false;
    std::unique_ptr<Agenda::Marca> verificacaoPeriodica_;
    Entradas* entradas_ = nullptr;
    Teclado* teclado_ = nullptr;
    // Whether the last placement was for a screen with a text field: the keyboard is taken as
    // one shows and given back as it goes.
    bool comCampo_ = false;
    std::unique_ptr<Monitores> monitores_;
};

}  // namespace FeskNotch
