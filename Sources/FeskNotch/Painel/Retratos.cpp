#include "FeskNotch/Painel/Retratos.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "FeskNotch/Modelo/CorDestaque.h"
#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Painel/Animacao.h"
#include "FeskNotch/Painel/Cores.h"
#include "FeskNotch/Painel/Fontes.h"
#include "FeskNotch/Painel/FormaDoNotch.h"
#include "FeskNotch/Painel/Raiz.h"

namespace FeskNotch::Retratos {

namespace {

using Configurar = std::function<void(Modelo&)>;

constexpr double margemLateral = 80;
constexpr double margemDeBaixo = 60;
constexpr double escala = 2;

void escreverErro(const std::string& linha) {
    std::fputs((linha + "\n").c_str(), stderr);
    std::fflush(stderr);
}

// Points the XDG places at one empty temporary folder for its lifetime, so the screenshot models
// read none of the user's settings, key or index and write nowhere the user keeps anything.
class LugaresVazios {
public:
    LugaresVazios() {
        for (const char* nome : nomes) {
            anteriores_.emplace_back(nome, qEnvironmentVariableIsSet(nome)
                                               ? std::optional(qgetenv(nome))
                                               : std::nullopt);
            qputenv(nome, pasta_.path().toLocal8Bit());
        }
    }
    ~LugaresVazios() {
        for (const auto& [nome, valor] : anteriores_) {
            if (valor) {
                qputenv(nome, *valor);
            } else {
                qunsetenv(nome);
            }
        }
    }
    LugaresVazios(const LugaresVazios&) = delete;
    LugaresVazios& operator=(const LugaresVazios&) = delete;

private:
    static constexpr const char* nomes[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                                            "XDG_CACHE_HOME"};
    QTemporaryDir pasta_;
    std::vector<std::pair<const char*, std::optional<QByteArray>>> anteriores_;
};

// Switches the views' animations off for its lifetime.
class SemAnimacoes {
public:
    SemAnimacoes() : antes_(Animacao::ligadas()) { Animacao::ligadas(false); }
    ~SemAnimacoes() { Animacao::ligadas(antes_); }
    SemAnimacoes(const SemAnimacoes&) = delete;
    SemAnimacoes& operator=(const SemAnimacoes&) = delete;

private:
    bool antes_;
};

constexpr std::int64_t gib = 1024LL * 1024 * 1024;

ItemFila item(std::string nome, ItemFila::Estado estado, std::int64_t total, std::int64_t feito) {
    ItemFila i;
    i.nome = std::move(nome);
    i.estado = estado;
    i.total = total;
    i.feito = feito;
    return i;
}

void fila(Modelo& m) {
    ItemFila casamento =
        item("Casamento na Praia", ItemFila::Estado::enviando, 32 * gib, 13'314'398'617);
    casamento.arquivosProntos = 1203;
    casamento.arquivosTotal = 3102;
    casamento.arquivos = {{"1", "IMG_1204.CR3", 54'525'952, 20'971'520, false},
                          {"2", "IMG_1205.CR3", 53'477'376, 8'388'608, false},
                          {"3", "IMG_1203.CR3", 52'428'800, 52'428'800, true}};
    m.itens({item("Formatura Direito 2026", ItemFila::Estado::concluido, 104 * gib, 104 * gib),
             std::move(casamento), item("Ensaio 15 anos", ItemFila::Estado::esperando, 32 * gib, 0),
             item("Batizado na Capela", ItemFila::Estado::pausado, 21 * gib, 6 * gib)});
    m.guardarFilaSeMudou();
    m.velocidade(117'440'512);
    m.faltam(260);
}

void busca(Modelo& m) {
    m.resultados({{"a", "Casamento na Praia", 32 * gib, 3102, 1'795'536'000'000.0, {}, {}, {}},
                  {"b", "Ensaio 15 anos", 32 * gib, 540, 1'794'536'000'000.0, {}, {}, {}},
                  {"c", "Batizado na Capela", 21 * gib, 390, 1'793'536'000'000.0, {}, {}, {}}});
    m.selecionado("a");
    Restauracao restauro;
    restauro.nome = "Ensaio de família no parque";
    restauro.destino = "/tmp";
    restauro.total = 41 * gib;
    restauro.feito = 17 * gib;
    m.restauros({restauro});
}

const Ajustes::PastaPadrao trabalhos{"a", "Trabalhos 2026"};

// The picture of the model's current screen: the black outline with the screen's content over
// it, at the panel's size, inside the margin on the grey backdrop (none with `limpos`).
QImage desenhar(Modelo& m, Geometria& g, bool limpos) {
    const QSizeF s = m.tamanho(g);
    const double largura = s.width() + 2 * Raiz::aba;
    const double margem = limpos ? 0 : margemLateral;
    const QSizeF total(largura + margem, s.height() + (limpos ? 0 : margemDeBaixo));
    QImage imagem((total * escala).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (imagem.isNull()) return imagem;
    imagem.setDevicePixelRatio(escala);
    imagem.fill(limpos ? QColor(Qt::transparent) : QColor::fromRgbF(0.82f, 0.82f, 0.82f));

    std::unique_ptr<QWidget> conteudo(Raiz::conteudo(m, g, nullptr));
    conteudo->setPalette(Color::paletaEscura());
    conteudo->setFont(Fontes::sistema(13));
    conteudo->setGeometry(QRectF(0, 0, s.width(), s.height()).toAlignedRect());

    QPainter p(&imagem);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(margem / 2, 0);
    p.fillPath(FormaDoNotch{m.raio(g), Raiz::aba}.path(QRectF(0, 0, largura, s.height())),
               Qt::black);
    p.end();
    conteudo->render(&imagem, QPointF(margem / 2 + Raiz::aba, 0).toPoint(), QRegion(),
                     QWidget::DrawChildren);
    return imagem;
}

// Writes the PNG beside its final name and renames it over that name, so a link planted there is
// replaced rather than written through. The reason on failure.
std::optional<std::string> gravar(const QImage& imagem, const std::filesystem::path& arquivo) {
    const QString modelo =
        QString::fromStdString((arquivo.parent_path() / ".retrato-XXXXXX").string());
    QTemporaryFile temporario(modelo);
    if (!temporario.open()) return temporario.errorString().toStdString();
    if (!imagem.save(&temporario, "PNG") || !temporario.flush()) {
        return "could not encode or write the PNG";
    }
    temporario.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                              QFile::ReadOther);
    std::error_code erro;
    std::filesystem::rename(temporario.fileName().toStdString(), arquivo, erro);
    if (erro) return erro.message();
    temporario.setAutoRemove(false);
    return std::nullopt;
}

}  // namespace

bool gerar(const std::filesystem::path& pasta, Geometria& geometria, const Ambiente& ambiente,
           bool limpos) {
    const LugaresVazios lugares;
    const SemAnimacoes semAnimacoes;
    bool tudoGravado = true;

    std::error_code erro;
    std::filesystem::create_directories(pasta, erro);
    if (erro) {
        escreverErro("retratos: could not make " + pasta.string() + ": " + erro.message());
        tudoGravado = false;
    }

    const auto foto = [&](const std::string& nome, const Configurar& configurar) {
        escreverErro("retrato " + nome);
        Modelo m(geometria, ambiente);
        m.retrato(true);
        m.temChave(true);
        configurar(m);
        escreverErro("render");
        const QImage imagem = desenhar(m, geometria, limpos);
        if (imagem.isNull()) {
            std::fputs(("sem imagem: " + nome + "\n").c_str(), stdout);
            std::fflush(stdout);
            tudoGravado = false;
            return;
        }
        const auto arquivo = pasta / (nome + ".png");
        if (const auto falha = gravar(imagem, arquivo)) {
            escreverErro("retratos: could not write " + arquivo.string() + ": " + *falha);
            tudoGravado = false;
        }
    };

    foto("1-recolhido-enviando", [](Modelo& m) {
        fila(m);
        m.tela(Tela::recolhido);
    });
    foto("2-espiando", [](Modelo& m) {
        fila(m);
        m.espiando(true);
        m.tela(Tela::recolhido);
    });
    foto("3-soltar", [](Modelo& m) {
        m.arrastando(3);
        m.tela(Tela::soltar);
    });
    foto("4-nome", [](Modelo& m) { m.tela(Tela::nome); });
    foto("5-fila", [](Modelo& m) {
        fila(m);
        m.tela(Tela::fila);
    });
    foto("6-feito", [](Modelo& m) {
        m.feitoTitulo("Casamento na Praia salvo e conferido");
        m.feitoTexto(
            "Os 3.102 arquivos batem com o código e já podem ser restaurados. Levou 4 min.");
        m.feitoBackup("Casamento na Praia");
        m.tela(Tela::feito);
    });
    foto("7-busca", [](Modelo& m) {
        m.tela(Tela::busca);
        busca(m);
    });
    foto("8-enviado", [](Modelo& m) {
        m.aviso("Enviado");
        m.tela(Tela::recolhido);
    });
    foto("16-salvar", [](Modelo& m) { m.tela(Tela::salvar); });
    foto("9-ajustes", [](Modelo& m) {
        m.temChave(false);
        m.tela(Tela::ajustes);
    });
    foto("10-onde-salvar", [](Modelo& m) {
        m.pastaPadrao(trabalhos);
        m.destinoTexto("Ensaio no estúdio");
        m.destinoDentro(true);
        m.tela(Tela::destino);
    });
    foto("11-ajustes-envio", [](Modelo& m) {
        m.temChave(true);
        m.pastaPadrao(trabalhos);
        m.abaAjustes(Modelo::AbaAjustes::envio);
        m.tela(Tela::ajustes);
    });
    for (const auto& [nome, aba] : {std::pair{"12-ajustes-conta", Modelo::AbaAjustes::conta},
                                    std::pair{"14-ajustes-cartao", Modelo::AbaAjustes::cartao},
                                    std::pair{"15-ajustes-geral", Modelo::AbaAjustes::geral}}) {
        foto(nome, [aba](Modelo& m) {
            m.abaAjustes(aba);
            m.tela(Tela::ajustes);
        });
    }
    foto("13-fila-azul", [](Modelo& m) {
        CorDestaque::atual = CorDestaque::azul;
        fila(m);
        m.tela(Tela::fila);
    });
    return tudoGravado;
}

}  // namespace FeskNotch::Retratos
