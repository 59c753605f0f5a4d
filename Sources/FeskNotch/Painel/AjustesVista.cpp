// The settings screen's frame: header, update notice, tab bar, the account tab and the rows the
// other tabs are built from.
#include "FeskNotch/Painel/AjustesVista.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

#include "FeskNotch/Painel/Assinatura.h"
#include "FeskNotch/Painel/Botao.h"
#include "FeskNotch/Painel/Caixa.h"
#include "FeskNotch/Painel/Campo.h"
#include "FeskNotch/Painel/Cores.h"
#include "FeskNotch/Painel/Fontes.h"
#include "FeskNotch/Painel/Interruptor.h"
#include "FeskNotch/Painel/Rotulo.h"
#include "FeskNotch/Painel/TextoQuebrado.h"
#include "FeskNotch/Servicos/InicioAutomatico.h"

namespace FeskNotch {

namespace {

QString q(const std::string& texto) {
    return QString::fromStdString(texto);
}

// One tab of the bar: the title over a lighter rounded box when selected.
class BotaoDeAba : public QAbstractButton {
public:
    BotaoDeAba(const QString& titulo, bool selecionada) : selecionada_(selecionada) {
        setText(titulo);
        setAccessibleName(titulo);
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(28);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (selecionada_) {
            p.setPen(Qt::NoPen);
            p.setBrush(Color::branco(0.16));
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        p.setFont(Fontes::sistema(13, Fontes::seminegrito));
        p.setPen(selecionada_ ? QColor(Qt::white) : Color::apagado);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }

private:
    bool selecionada_;
};

// The dot of the update notice, in the accent.
class Ponto : public QWidget {
public:
    Ponto() { setFixedSize(7, 7); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Color::destaque());
        p.drawEllipse(QRectF(rect()));
    }
};

// The server as shown: the host of the text read as an address, else the whole text.
QString servidorMostrado(const std::string& texto) {
    const QUrl url(q(texto));
    const QString host = url.isValid() ? url.host() : QString();
    return host.isEmpty() ? q(texto) : host;
}

}  // namespace

AjustesVista::AjustesVista(Modelo& m, QWidget* parent)
    : QWidget(parent),
      m_(m),
      abrirAoIniciar_(InicioAutomatico::ativo()),
      campoDaChave_(new Campo("Chave", true,
                              [&m](const QString& texto) { m.chaveTexto(texto.toStdString()); })) {
    campoDaChave_->setParent(this);
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    for (const auto sinal :
         {&Modelo::alterouTemChave, &Modelo::alterouEmail, &Modelo::alterouAtualizacao,
          &Modelo::alterouAtualizando, &Modelo::alterouErroAtualizacao, &Modelo::alterouAbaAjustes,
          &Modelo::alterouServidorTexto, &Modelo::alterouErroAjustes, &Modelo::alterouTestando,
          &Modelo::alterouOpcoes, &Modelo::alterouPastaPadrao, &Modelo::alterouVersaoPronta,
          &Modelo::alterouProcurandoAtualizacao, &Modelo::alterouSemAtualizacao})
        connect(&m_, sinal, this, &AjustesVista::refazer);
    connect(&m_, &Modelo::alterouChaveTexto, this,
            [this] { campoDaChave_->mostrar(q(m_.chaveTexto())); });
    connect(&abrirAoIniciar_, &Chave::alterouV, this, &AjustesVista::abrirAoIniciarMudou);
    connect(&abrirAoIniciar_, &Chave::alterouV, this, &AjustesVista::refazer);
    connect(&confirmarPadroes_, &Chave::alterouV, this, &AjustesVista::refazer);
    campoDaChave_->mostrar(q(m_.chaveTexto()));
    refazer();
}

void AjustesVista::refazer() {
    const bool comFoco = campoDaChave_->campo().hasFocus();
    campoDaChave_->hide();
    campoDaChave_->setParent(this);
    if (corpo_) {
        // Later: the click that asked for this may still be running inside the old rows.
        corpo_->hide();
        corpo_->deleteLater();
    }
    corpo_ = new QWidget;
    auto* pilha = new QVBoxLayout(corpo_);
    pilha->setContentsMargins(0, 0, 0, 0);
    pilha->setSpacing(10);
    pilha->addWidget(cabecalho());
    if (m_.atualizacao() && m_.mostrarAvisoDeVersao()) pilha->addWidget(avisoDeVersao());
    const auto a = m_.temChave() ? m_.abaAjustes() : Modelo::AbaAjustes::conta;
    if (m_.temChave()) pilha->addWidget(barraDeAbas());
    switch (a) {
        case Modelo::AbaAjustes::envio:
            pilha->addWidget(envio());
            break;
        case Modelo::AbaAjustes::cartao:
            pilha->addWidget(cartao());
            break;
        case Modelo::AbaAjustes::geral:
            pilha->addWidget(geral());
            break;
        case Modelo::AbaAjustes::conta:
            conta(*pilha);
            break;
    }
    pilha->addStretch(1);
    layout()->addWidget(corpo_);
    corpo_->show();
    if (comFoco && campoDaChave_->isVisible()) campoDaChave_->campo().setFocus();
}

QWidget* AjustesVista::cabecalho() {
    auto* cabecalho = new QWidget;
    auto* linha = new QHBoxLayout(cabecalho);
    linha->setContentsMargins(0, 6, 0, 0);
    linha->addWidget(new Assinatura);
    linha->addStretch(1);
    if (m_.email() && m_.temChave())
        linha->addWidget(new Rotulo(q(*m_.email()), Fontes::sistema(12), Color::apagado));
    return cabecalho;
}

QWidget* AjustesVista::avisoDeVersao() {
    const auto& versao = *m_.atualizacao();
    auto* aviso = new Caixa(12, Color::branco(0.08));
    auto* linha = new QHBoxLayout(aviso);
    linha->setContentsMargins(12, 8, 12, 8);
    linha->setSpacing(10);
    linha->addWidget(new Ponto);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(1);
    textos->addWidget(new Rotulo("Versão " + q(versao.versao) + " disponível",
                                 Fontes::sistema(13, Fontes::seminegrito), Qt::white));
    const std::string detalhe =
        m_.erroAtualizacao()
            ? *m_.erroAtualizacao()
            : versao.novidades.value_or("Você usa a versão " + Atualizador::atual() + ".");
    textos->addWidget(new TextoQuebrado(q(detalhe), Fontes::sistema(12), Color::apagado, 2));
    linha->addLayout(textos, 1);
    auto* botao = new Botao(m_.atualizando() ? "Atualizando…" : "Atualizar", true, false);
    connect(botao, &Botao::clicked, &m_, [&m = m_] { m.atualizar(); });
    linha->addWidget(botao);
    return aviso;
}

QWidget* AjustesVista::barraDeAbas() {
    auto* barra = new Caixa(10, Color::fraco);
    auto* linha = new QHBoxLayout(barra);
    linha->setContentsMargins(3, 3, 3, 3);
    linha->setSpacing(4);
    linha->addWidget(aba("Envio", Modelo::AbaAjustes::envio), 1);
    linha->addWidget(aba("Cartão", Modelo::AbaAjustes::cartao), 1);
    linha->addWidget(aba("Geral", Modelo::AbaAjustes::geral), 1);
    linha->addWidget(aba("Conta", Modelo::AbaAjustes::conta), 1);
    return barra;
}

QWidget* AjustesVista::aba(const QString& titulo, Modelo::AbaAjustes a) {
    auto* botao = new BotaoDeAba(titulo, m_.abaAjustes() == a);
    connect(botao, &QAbstractButton::clicked, &m_, [&m = m_, a] { m.abaAjustes(a); });
    return botao;
}

void AjustesVista::conta(QBoxLayout& pilha) {
    pilha.addWidget(new TextoQuebrado(
        m_.temChave() ? "Conectado ao fesk.drive. Para usar outra conta, desconecte e cole a "
                        "chave nova."
                      : "Para enviar ao fesk.drive, gere uma chave no painel (Configurações, "
                        "Integrações, fesk.drive) e cole aqui.",
        Fontes::sistema(12), Color::apagado));

    auto* servidor = new QWidget;
    servidor->setFixedHeight(28);
    auto* linhaDoServidor = new QHBoxLayout(servidor);
    linhaDoServidor->setContentsMargins(12, 0, 12, 0);
    linhaDoServidor->setSpacing(10);
    auto* rotulo = new Rotulo("Servidor", Fontes::sistema(12), Color::apagado);
    rotulo->setFixedWidth(60);
    linhaDoServidor->addWidget(rotulo);
    linhaDoServidor->addWidget(
        new Rotulo(servidorMostrado(m_.servidorTexto()), Fontes::sistema(13), Qt::white), 1);
    pilha.addWidget(servidor);

    campoDaChave_->dica(m_.temChave() ? QString("Guardada neste computador")
                                      : Modelo::prefixoDaChave + QString("…"));
    pilha.addWidget(campoDaChave_);
    campoDaChave_->show();

    if (m_.erroAjustes())
        pilha.addWidget(new TextoQuebrado(q(*m_.erroAjustes()), Fontes::sistema(12),
                                          QColor::fromRgbF(1.0f, 0.45f, 0.42f)));

    auto* botoes = new QHBoxLayout;
    botoes->setSpacing(8);
    if (!m_.temChave()) {
        auto* salvar = new Botao(m_.testando() ? "Conferindo…" : "Salvar", true, false);
        connect(salvar, &Botao::clicked, &m_, [&m = m_] { m.salvarAjustes(); });
        botoes->addWidget(salvar);
        if (const auto pagina = Ajustes::painel("/configuracoes/integracoes")) {
            auto* gerar = new Botao("Gerar chave", false, false);
            connect(gerar, &Botao::clicked, gerar,
                    [url = QUrl(q(*pagina))] { QDesktopServices::openUrl(url); });
            botoes->addWidget(gerar);
        }
    }
    botoes->addStretch(1);
    if (m_.temChave()) {
        auto* desconectar = new Botao("Desconectar", false, false);
        connect(desconectar, &Botao::clicked, &m_, [&m = m_] { m.sairDaConta(); });
        botoes->addWidget(desconectar);
    }
    pilha.addLayout(botoes);
}

QWidget* AjustesVista::linha(const QString& titulo, QHBoxLayout* conteudo) {
    auto* linha = new QWidget;
    linha->setFixedHeight(30);
    auto* fila = new QHBoxLayout(linha);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(10);
    auto* rotulo = new Rotulo(titulo, Fontes::sistema(12), Color::apagado);
    rotulo->setFixedWidth(118);
    fila->addWidget(rotulo);
    fila->addLayout(conteudo, 1);
    return linha;
}

QWidget* AjustesVista::chave(const QString& titulo, bool ligado, std::function<void()> aoClicar) {
    auto* linha = new QWidget;
    linha->setFixedHeight(28);
    auto* fila = new QHBoxLayout(linha);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->addWidget(new Rotulo(titulo, Fontes::sistema(12), Qt::white), 1);
    auto* interruptor = new Interruptor(ligado, titulo);
    connect(interruptor, &Interruptor::clicked, interruptor, std::move(aoClicar));
    fila->addWidget(interruptor);
    return linha;
}

QWidget* AjustesVista::chaveDeOpcao(const QString& titulo, bool ligado,
                                    std::function<void(Ajustes::Opcoes&)> mudar) {
    return chave(titulo, ligado, [&m = m_, mudar = std::move(mudar)] {
        auto opcoes = m.opcoes();
        mudar(opcoes);
        m.opcoes(std::move(opcoes));
    });
}

}  // namespace FeskNotch
