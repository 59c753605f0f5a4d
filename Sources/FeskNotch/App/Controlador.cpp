// The start-up sequence and the application's other entry calls.
#include "FeskNotch/App/Controlador.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <iostream>

#include "FeskCore/Base/Unicode.h"
#include "FeskCore/Varredura.h"
#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Painel/Hospedeiro.h"
#include "FeskNotch/Painel/Monitores.h"
#include "FeskNotch/Painel/Retratos.h"
#include "FeskNotch/Servicos/Ajustes.h"
#include "FeskNotch/Servicos/Atualizador.h"

namespace FeskNotch {

namespace {

// Six hours between update checks.
constexpr double intervaloDeAtualizacao = 21600;

}  // namespace

Controlador::Controlador(Ambiente ambiente, Argumentos argumentos, NotchPainel::AplicarForma forma,
                         QObject* parent)
    : QObject(parent),
      ambiente_(std::move(ambiente)),
      argumentos_(std::move(argumentos)),
      forma_(std::move(forma)) {
    painel_.aplicarForma(forma_);
}

Controlador::~Controlador() = default;

Modelo& Controlador::modelo() {
    if (!modelo_) modelo_ = std::make_unique<Modelo>(geometria_, ambiente_);
    return *modelo_;
}

std::optional<int> Controlador::iniciar() {
    // No response cache exists in the process: every request goes through curl without one.
    Atualizador::limparCacheAntigo();
    if (Atualizador::versaoPronta() && !argumentos_.retratosPresente &&
        Atualizador::trocarDepoisDeFechar(true))
        return 0;
    lerArgumentos();
    geometria_.medir();
    if (argumentos_.retratos)
        return Retratos::gerar(*argumentos_.retratos, geometria_, ambiente_, argumentos_.limpos)
                   ? 0
                   : 1;

    Modelo& m = modelo();
    m.temChave(Ajustes::chave().has_value());
    m.aplicarOpcoes(std::nullopt);
    m.retomarFilaGuardada();
    if (m.temChave()) m.agendarBusca(true);
    Ajustes::registrarAoIniciarNaPrimeiraVez();
    procurarAtualizacaoNoInicio();
    verificacaoPeriodica_ = ambiente_.agenda.repetir(
        intervaloDeAtualizacao, [this] { modelo().procurarAtualizacao(false); });
    ligarVolumes();

    painel_.hospedar(new Hospedeiro(m, geometria_));
    colocar(false);
    painel_.show();

    ligarAssinaturas();
    ligarTelas();
    atualizarEspelhos();
    instalarMonitores();
    if (!m.temChave()) m.tela(Tela::ajustes);
    // Files named on the command line: after the saved queue, with the key known.
    if (const auto urls = argumentos_.urls(); !urls.isEmpty()) m.receber(urls);
    return std::nullopt;
}

void Controlador::instalarMonitores() {
    if (!entradas_) return;
    monitores_ = std::make_unique<Monitores>(
        modelo(), *entradas_,
        [this] {
            std::vector<Monitores::Painel> lista{{&geometria_, &painel_}};
            for (const Espelho& espelho : espelhos_)
                lista.push_back({espelho.geometria.get(), espelho.painel.get()});
            return lista;
        },
        teclado_);
    monitores_->vigiarMouse();
    monitores_->monitorar();
}

void Controlador::abrirBusca() {
    if (monitores_) monitores_->abrirBusca();
}

namespace {

// The typed address with the password of its user information, if any, masked: the refusal line
// can end up in the session's log.
std::string semSenha(std::string texto) {
    const auto esquema = texto.find("://");
    const std::size_t inicio = esquema == std::string::npos ? 0 : esquema + 3;
    const std::size_t fim = std::min(texto.find_first_of("/?#", inicio), texto.size());
    const std::size_t arroba = texto.rfind('@', fim);
    if (arroba == std::string::npos || arroba < inicio || arroba >= fim) return texto;
    const std::size_t doisPontos = texto.find(':', inicio);
    if (doisPontos < arroba) texto.replace(doisPontos + 1, arroba - doisPontos - 1, "***");
    return texto;
}

}  // namespace

void Controlador::guardarServidor(const std::string& texto, std::ostream& erros) {
    if (const auto endereco = Modelo::enderecoDoServidor(texto)) {
        Ajustes::padrao().definirTexto("servidor", *endereco);
        return;
    }
    // Repeated for the user to see what was refused; escape codes in it must not reach the
    // terminal as such, nor a password the log.
    erros << "fesk.notch: endereço do servidor recusado (use https, ou http só nesta máquina, sem "
             "usuário e senha): "
          << FeskCore::Unicode::paraOTerminal(semSenha(texto)) << '\n';
}

void Controlador::lerArgumentos() {
    if (argumentos_.servidor) guardarServidor(*argumentos_.servidor, std::cerr);
    if (argumentos_.chave) Ajustes::chave(*argumentos_.chave);
}

void Controlador::procurarAtualizacaoNoInicio() {
    Modelo& m = modelo();
    if (argumentos_.atualizarAgora) {
        // The install waits for the end of the check that finds the version; queued, as the
        // check clears its busy flag before it stores what it found.
        auto ligacao = std::make_shared<QMetaObject::Connection>();
        *ligacao = connect(
            &m, &Modelo::alterouProcurandoAtualizacao, this,
            [this, ligacao] {
                if (modelo().procurandoAtualizacao()) return;
                disconnect(*ligacao);
                modelo().atualizar();
            },
            Qt::QueuedConnection);
    }
    m.procurarAtualizacao(false);
}

void Controlador::ligarVolumes() {
    connect(&ambiente_.volumes, &Volumes::montou, this,
            [this](const std::filesystem::path& volume) {
                if (FeskCore::Varredura::eDiretorio(volume / "DCIM")) {
                    modelo().cartaoEntrou(volume);
                } else {
                    modelo().discoVoltou(volume);
                }
            });
    connect(&ambiente_.volumes, &Volumes::desmontou, this,
            [this](const std::filesystem::path& volume) { modelo().discoSaiu(volume); });
}

void Controlador::ligarAssinaturas() {
    Modelo& m = modelo();
    connect(&m, &Modelo::telaVaiMudar, this,
            [this](Tela nova) { crescerAntes(nova, std::nullopt); });
    connect(&m, &Modelo::espiandoVaiMudar, this,
            [this](bool novo) { crescerAntes(std::nullopt, novo); });
    // Queued: the panels follow the state once the change is complete.
    connect(
        &m, &Modelo::mudou, this,
        [this] {
            if (modelo().opcoes().todasAsTelas.value_or(false) != espelhosLigados_)
                atualizarEspelhos();
            posicionar(true);
        },
        Qt::QueuedConnection);
}

void Controlador::ligarTelas() {
    const auto vigiar = [this](QScreen* tela) {
        connect(tela, &QScreen::geometryChanged, this, &Controlador::telasMudaram);
    };
    for (QScreen* tela : QGuiApplication::screens())
        vigiar(tela);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, vigiar](QScreen* tela) {
        vigiar(tela);
        telasMudaram();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &Controlador::telasMudaram);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &Controlador::telasMudaram);
}

void Controlador::telasMudaram() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            geometria_.medir();
            atualizarEspelhos();
            posicionar(false);
        },
        Qt::QueuedConnection);
}

void Controlador::areaDeTrabalhoMudou() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            geometria_.medir();
            atualizarEspelhos();
        },
        Qt::QueuedConnection);
}

void Controlador::abrir(const QList<QUrl>& urls) {
    modelo().receber(urls);
}

void Controlador::reabrir() {
    modelo().clicarRecolhido();
}

void Controlador::abrirDeOutraInstancia(const QList<QUrl>& urls, bool atualizarAgora) {
    Modelo& m = modelo();
    const bool tinha = m.temChave();
    m.temChave(Ajustes::chave().has_value());
    m.servidorTexto(Ajustes::servidor());
    if (!tinha && m.temChave()) {
        m.agendarBusca(true);
        m.proximo();
    }
    if (urls.isEmpty()) {
        reabrir();
    } else {
        abrir(urls);
    }
    if (atualizarAgora) {
        argumentos_.atualizarAgora = true;
        procurarAtualizacaoNoInicio();
    }
}

void Controlador::terminar() {
    if (teclado_) teclado_->devolver();
    if (!Atualizador::trocaAgendada()) Atualizador::trocarDepoisDeFechar(false);
}

}  // namespace FeskNotch
