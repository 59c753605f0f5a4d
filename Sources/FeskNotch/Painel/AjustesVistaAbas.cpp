// The settings tabs for sending, memory cards and general options, with launch at login and the
// reset of every option.
#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "FeskNotch/Painel/AjustesVista.h"
#include "FeskNotch/Painel/Animacao.h"
#include "FeskNotch/Painel/Botao.h"
#include "FeskNotch/Painel/BotaoIcone.h"
#include "FeskNotch/Painel/Cores.h"
#include "FeskNotch/Painel/Fontes.h"
#include "FeskNotch/Painel/Grupo.h"
#include "FeskNotch/Painel/Rotulo.h"
#include "FeskNotch/Painel/Simbolos.h"
#include "FeskNotch/Servicos/InicioAutomatico.h"

namespace FeskNotch {

namespace {

QString q(std::string_view texto) {
    return QString::fromUtf8(texto.data(), static_cast<qsizetype>(texto.size()));
}

// One accent colour to pick: a disc, rings around it when it is the chosen one.
class Amostra : public QAbstractButton {
public:
    static constexpr double disco = 16;

    Amostra(CorDestaque cor, bool escolhida) : cor_(cor), escolhida_(escolhida) {
        const QString nome = q(cor.nome());
        setToolTip(nome);
        setAccessibleName("Cor " + nome);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(static_cast<int>(disco + 6), static_cast<int>(disco + 6));
    }

protected:
    bool hitButton(const QPoint& pos) const override {
        const QPointF d = QPointF(pos) - QRectF(rect()).center();
        return std::hypot(d.x(), d.y()) <= disco / 2 + 3;
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF centro = QRectF(rect()).center();
        const auto circulo = [&](double raio) {
            return QRectF(centro, centro).adjusted(-raio, -raio, raio, raio);
        };
        p.setPen(Qt::NoPen);
        p.setBrush(cor_.cor());
        p.drawEllipse(circulo(disco / 2));
        if (!escolhida_) return;
        p.setBrush(Qt::NoBrush);
        // Each ring lies inside its circle: the pen's middle half its width in from the edge.
        p.setPen(QPen(Color::branco(0.9), 2));
        p.drawEllipse(circulo(disco / 2 - 1 - 1));
        p.setPen(QPen(cor_.cor(), 1.5));
        p.drawEllipse(circulo(disco / 2 + 2.5 - 0.75));
    }

private:
    CorDestaque cor_;
    bool escolhida_;
};

// The small turning arc shown while a version is being looked for.
class Girando : public QWidget {
public:
    Girando() {
        setFixedSize(22, 22);
        setAccessibleName("Procurando versão nova");
        if (!Animacao::ligadas()) return;
        volta_.setStartValue(0.0);
        volta_.setEndValue(360.0);
        volta_.setDuration(900);
        volta_.setLoopCount(-1);
        connect(&volta_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        volta_.start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(QRectF(rect()).center());
        p.rotate(volta_.currentValue().toDouble());
        p.setPen(QPen(Color::apagado, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(-5.5, -5.5, 11, 11), 0, 270 * 16);
    }

private:
    QVariantAnimation volta_;
};

// The plain symbol button that looks for a new version: the whole 22-pt square takes clicks.
class BotaoProcurar : public QAbstractButton {
public:
    BotaoProcurar() {
        setFixedSize(22, 22);
        setToolTip("Procurar versão nova");
        setAccessibleName("Procurar versão nova");
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Simbolos::desenhar(p, "arrow.clockwise", Simbolos::caixa(QRectF(rect()).center(), 11),
                           Fontes::seminegrito, Color::apagado);
    }
};

// The last non-empty component of a folder path; "/" for the root.
QString ultimoComponente(const std::string& caminho) {
    const auto fim = caminho.find_last_not_of('/');
    if (fim == std::string::npos) return caminho.empty() ? QString() : QString("/");
    const auto inicio = caminho.rfind('/', fim);
    return q(
        std::string_view(caminho).substr(inicio == std::string::npos ? 0 : inicio + 1,
                                         fim - (inicio == std::string::npos ? 0 : inicio + 1) + 1));
}

QVBoxLayout* pilhaDaAba(QWidget* aba) {
    auto* pilha = new QVBoxLayout(aba);
    pilha->setContentsMargins(0, 0, 0, 0);
    pilha->setSpacing(8);
    return pilha;
}

}  // namespace

QWidget* AjustesVista::envio() {
    auto* pasta = new QHBoxLayout;
    pasta->setSpacing(10);
    const auto& padrao = m_.pastaPadrao();
    pasta->addWidget(new Rotulo(padrao ? q(padrao->nome) : QString("Nenhuma"), Fontes::sistema(12),
                                padrao ? QColor(Qt::white) : Color::apagado),
                     1);
    if (padrao) {
        auto* tirar = new BotaoIcone("xmark", "Tirar a pasta (vai como backup novo)");
        connect(tirar, &BotaoIcone::clicked, &m_, [&m = m_] {
            m.definirPadrao(std::nullopt);
            m.tela(Tela::ajustes);
        });
        pasta->addWidget(tirar);
    }
    auto* escolher = new BotaoIcone("folder", "Escolher a pasta");
    connect(escolher, &BotaoIcone::clicked, &m_, [&m = m_] {
        m.voltarDoPadrao(Tela::ajustes);
        m.escolhendoPadrao(true);
        m.busca("");
        m.tela(Tela::busca);
    });
    pasta->addWidget(escolher);

    const auto& o = m_.opcoes();
    auto* aba = new QWidget;
    auto* pilha = pilhaDaAba(aba);
    pilha->addWidget(new Grupo({linha("Salvar dentro de", pasta)}));
    pilha->addWidget(new Grupo({
        chaveDeOpcao("Manter o computador acordado enquanto envia", o.manterAcordado,
                     [](Ajustes::Opcoes& n) { n.manterAcordado = !n.manterAcordado; }),
        chaveDeOpcao("Pausar quando o computador usar a internet do celular", o.pausarEmRedeCara,
                     [](Ajustes::Opcoes& n) { n.pausarEmRedeCara = !n.pausarEmRedeCara; }),
        chaveDeOpcao("No fim, ler tudo de novo do disco e comparar (mais lento)",
                     o.releitura.value_or(false),
                     [](Ajustes::Opcoes& n) { n.releitura = !n.releitura.value_or(false); }),
    }));
    return aba;
}

QWidget* AjustesVista::cartao() {
    const auto& o = m_.opcoes();
    auto* aba = new QWidget;
    auto* pilha = pilhaDaAba(aba);
    auto* explicacao = new Rotulo("Quando você conecta um cartão de memória:", Fontes::sistema(12),
                                  Color::apagado);
    explicacao->setContentsMargins(4, 0, 0, 0);
    auto* recuo = new QHBoxLayout;
    recuo->setContentsMargins(4, 0, 0, 0);
    recuo->addWidget(explicacao);
    pilha->addLayout(recuo);
    pilha->addWidget(new Grupo({
        chaveDeOpcao("Abrir o notch e perguntar se faz o backup", o.perguntarCartao,
                     [](Ajustes::Opcoes& n) { n.perguntarCartao = !n.perguntarCartao; }),
        chaveDeOpcao("Sugerir a data das fotos como nome da pasta", o.nomeComData,
                     [](Ajustes::Opcoes& n) { n.nomeComData = !n.nomeComData; }),
        chaveDeOpcao("Ejetar o cartão quando o backup for conferido", o.ejetarAoTerminar,
                     [](Ajustes::Opcoes& n) { n.ejetarAoTerminar = !n.ejetarAoTerminar; }),
    }));
    return aba;
}

QWidget* AjustesVista::geral() {
    const auto& o = m_.opcoes();
    auto* cores = new QHBoxLayout;
    cores->setSpacing(9);
    const std::string escolhida = o.cor.value_or("azul");
    for (const auto caso : CorDestaque::todas) {
        const CorDestaque cor(caso);
        auto* amostra = new Amostra(cor, escolhida == cor.valor());
        connect(amostra, &Amostra::clicked, &m_, [&m = m_, valor = std::string(cor.valor())] {
            auto opcoes = m.opcoes();
            opcoes.cor = valor;
            m.opcoes(std::move(opcoes));
        });
        cores->addWidget(amostra);
    }
    cores->addStretch(1);

    auto* restauro = new QHBoxLayout;
    restauro->setSpacing(10);
    restauro->addWidget(
        new Rotulo(o.pastaRestauro ? ultimoComponente(*o.pastaRestauro) : QString("Downloads"),
                   Fontes::sistema(12), Qt::white),
        1);
    auto* escolher = new BotaoIcone("folder", "Escolher a pasta");
    connect(escolher, &BotaoIcone::clicked, &m_, [&m = m_] { m.escolherPastaRestauro(); });
    restauro->addWidget(escolher);

    auto* aba = new QWidget;
    auto* pilha = pilhaDaAba(aba);
    pilha->addWidget(
        new Grupo({linha("Cor das barras", cores), linha("Restaurar para", restauro)}));
    pilha->addWidget(new Grupo({
        chaveDeOpcao("Notificação com som ao terminar o envio", o.avisarAoTerminar,
                     [](Ajustes::Opcoes& n) { n.avisarAoTerminar = !n.avisarAoTerminar; }),
        chave("Abrir o fesk.notch ao ligar o computador", abrirAoIniciar_.v(),
              [this] { abrirAoIniciar_.v(!abrirAoIniciar_.v()); }),
        chaveDeOpcao("Mostrar o fesk.notch em todas as telas", o.todasAsTelas.value_or(false),
                     [](Ajustes::Opcoes& n) { n.todasAsTelas = !n.todasAsTelas.value_or(false); }),
        chaveDeOpcao(
            "Nas telas sem notch, fundir com a barra de menus", o.fundirNaBarra.value_or(false),
            [](Ajustes::Opcoes& n) { n.fundirNaBarra = !n.fundirNaBarra.value_or(false); }),
        chaveDeOpcao(
            "Instalar atualizações sozinho", o.atualizarSozinho.value_or(true),
            [](Ajustes::Opcoes& n) { n.atualizarSozinho = !n.atualizarSozinho.value_or(true); }),
    }));
    pilha->addWidget(new Grupo({linhaDaVersao()}));
    return aba;
}

QWidget* AjustesVista::linhaDaVersao() {
    auto* linha = new QWidget;
    linha->setFixedHeight(30);
    auto* fila = new QHBoxLayout(linha);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(10);
    fila->addWidget(new Rotulo("Versão", Fontes::sistema(12), Color::apagado));
    fila->addWidget(new Rotulo(q(Atualizador::atual()), Fontes::sistema(12), Qt::white));
    fila->addWidget(controleDaVersao());
    fila->addWidget(new Rotulo(estadoDaVersao(), Fontes::sistema(12), Color::apagado), 1);
    const bool armado = confirmarPadroes_.v();
    auto* padroes = new Botao(armado ? "Confirmar" : "Restaurar padrões", armado, false);
    connect(padroes, &Botao::clicked, this, &AjustesVista::restaurarPadroes);
    fila->addWidget(padroes);
    return linha;
}

QWidget* AjustesVista::controleDaVersao() {
    if (m_.versaoPronta() || m_.atualizacao()) {
        auto* botao = new Botao(m_.atualizando() ? "Atualizando…" : "Atualizar", true, false);
        connect(botao, &Botao::clicked, &m_, [&m = m_] { m.atualizar(); });
        return botao;
    }
    if (m_.procurandoAtualizacao()) return new Girando;
    auto* procurar = new BotaoProcurar;
    connect(procurar, &BotaoProcurar::clicked, &m_, [&m = m_] { m.procurarAtualizacao(true); });
    return procurar;
}

QString AjustesVista::estadoDaVersao() const {
    if (m_.erroAtualizacao()) return q(*m_.erroAtualizacao());
    if (m_.versaoPronta()) return "a " + q(*m_.versaoPronta()) + " entra na próxima abertura";
    if (m_.semAtualizacao()) return "é a mais nova";
    if (m_.atualizacao() && m_.opcoes().atualizarSozinho == false)
        return "a " + q(m_.atualizacao()->versao) + " está disponível";
    return {};
}

void AjustesVista::abrirAoIniciarMudou() {
    const bool pedido = abrirAoIniciar_.v();
    Ajustes::abrirAoIniciar(pedido);
    // No approval step on this desktop: the entry is there or not. A state the system did not
    // take snaps back, which runs this once more with the real state.
    const bool real = InicioAutomatico::ativo();
    if (real != pedido) abrirAoIniciar_.v(real);
}

void AjustesVista::restaurarPadroes() {
    if (!confirmarPadroes_.v()) {
        confirmarPadroes_.v(true);
        desarmes_.push_back(
            m_.ambiente().agenda.depois(3.0, [vista = QPointer<AjustesVista>(this)] {
                if (vista) vista->confirmarPadroes_.v(false);
            }));
        return;
    }
    confirmarPadroes_.v(false);
    m_.opcoes(Ajustes::Opcoes{});
    Ajustes::abrirAoIniciar(true);
    abrirAoIniciar_.v(true);
}

}  // namespace FeskNotch
