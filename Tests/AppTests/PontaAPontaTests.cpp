// One user's way through the built application, every part a process of its own: an X server, a
// session bus with a file manager, a system bus with logind and NetworkManager, the local service,
// another application's window to drag from and a folder view to drop on. A folder dragged onto
// the notch goes up to the service; the global shortcut, Down and Return bring it back into
// Downloads and the file manager is asked to show it; the backup's row dragged out of the search
// onto the folder view is restored into a new folder there. And an application killed in the
// middle of an upload, started again, whose item the user cancels with deletion.
#include <X11/keysym.h>
#include <signal.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QUrl>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BarramentoPrivado.h"
#include "BytesAleatorios.h"
#include "CasaTemporaria.h"
#include "EntradaXTest.h"
#include "EsperarAte.h"
#include "FeskCore/BuscaLocal.h"
#include "FeskCore/DriveAPI.h"
#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Servicos/Ajustes.h"
#include "FeskNotch/Servicos/Disco.h"
#include "FeskNotch/Servicos/Registro.h"
#include "JanelasDoX.h"
#include "PainelDoTeste.h"
#include "PastaTemporaria.h"
#include "ProcessoDeFundo.h"
#include "SimulacaoDBus.h"
#include "TelaVirtual.h"

namespace fs = std::filesystem;
using namespace FeskNotch;
using FeskTestes::ate;

namespace {

constexpr const char* chave = "fsk_ponta-a-ponta";
constexpr const char* nomeDaPasta = "Viagem à serra";
// Parts of 64 KiB for every file above 128 KiB: the large file goes up in five parts.
constexpr std::int64_t parte = 64 * 1024;
constexpr std::int64_t limiteUnico = 128 * 1024;

const QString gerenciador = QStringLiteral("org.freedesktop.FileManager1");

// Every regular file under `raiz` by its "/"-separated relative path, with its bytes. A restore
// may be writing there: its temporary files come and go while the folder is read.
std::map<std::string, std::string> arquivosEm(const fs::path& raiz) {
    std::map<std::string, std::string> arquivos;
    std::error_code erro;
    for (fs::recursive_directory_iterator i(raiz, erro), fim; !erro && i != fim; i.increment(erro))
        if (i->is_regular_file(erro))
            arquivos[i->path().lexically_relative(raiz).generic_string()] =
                FeskTestes::lerArquivo(i->path());
    return arquivos;
}

std::string md5(std::string_view bytes) {
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), bytes.size()),
                                    QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

// The checksum the service keeps of a file sent in parts: the MD5 of the parts' digests one after
// the other, "-" and the number of parts.
std::string md5DasPartes(std::string_view bytes, std::int64_t tamanho) {
    QCryptographicHash digests(QCryptographicHash::Md5);
    std::int64_t partes = 0;
    for (std::size_t inicio = 0; inicio < bytes.size(); inicio += tamanho, ++partes) {
        const auto pedaco = bytes.substr(inicio, tamanho);
        digests.addData(QCryptographicHash::hash(QByteArrayView(pedaco.data(), pedaco.size()),
                                                 QCryptographicHash::Md5));
    }
    return digests.result().toHex().toStdString() + "-" + std::to_string(partes);
}

// Where the panel of a running application shows the control named `nome`, in its window's
// coordinates: the same views, built here over a model showing one queue row named `item`
// (asking what to do with what went up when `perguntando`), in a window of the same size.
std::optional<QPoint> ondeMostra(const QSize& janela, const std::string& item, bool perguntando,
                                 const QString& nome) {
    FeskTestes::PainelDoTeste painel;
    auto& modelo = painel.modelo;
    ItemFila linha;
    linha.nome = item;
    linha.estado = ItemFila::Estado::pausado;
    modelo.itens({linha});
    modelo.tela(Tela::fila);
    if (perguntando) modelo.cancelando(linha.id);
    const auto hospedeiro = painel.vistas(janela);
    hospedeiro->show();
    for (QWidget* controle : hospedeiro->findChildren<QWidget*>()) {
        if (controle->accessibleName() == nome && controle->isVisibleTo(hospedeiro.get())) {
            return controle->mapTo(hospedeiro.get(), controle->rect().center());
        }
    }
    return std::nullopt;
}

bool mesmaCaixa(const xcb_rectangle_t& a, const xcb_rectangle_t& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

class PontaAPonta : public testing::Test {
protected:
    PontaAPonta() {
        sistema.simular("logind", QStringLiteral("org.freedesktop.login1"));
        sistema.simular("networkmanager", QStringLiteral("org.freedesktop.NetworkManager"));
        sessao.simular(FESK_GERENCIADOR_DE_ARQUIVOS_SIMULADO, gerenciador);
        conexao = xcb_connect(tela.display().c_str(), nullptr);
        raiz = xcb_setup_roots_iterator(xcb_get_setup(conexao)).data->root;
    }
    ~PontaAPonta() override { xcb_disconnect(conexao); }

    std::map<std::string, std::string> ambienteGrafico() const {
        return {{"DISPLAY", tela.display()},
                {"QT_QPA_PLATFORM", "xcb"},
                {"DBUS_SESSION_BUS_ADDRESS", sessao.endereco()},
                {"DBUS_SYSTEM_BUS_ADDRESS", sistema.endereco()}};
    }

    xcb_rectangle_t geometria(xcb_window_t janela) {
        return FeskTestes::geometria(conexao, janela);
    }
    bool aberto() { return geometria(painel).width > 400; }

    // Waits up to 20 s for the application's panel window to show; whether it did.
    bool acharPainel() {
        return ate(
            [&] {
                const auto soltas = FeskTestes::janelasSoltas(conexao, raiz);
                if (!soltas.empty()) painel = soltas.back();
                return !soltas.empty();
            },
            20000);
    }

    // The selected row's "Restaurar" button on the screen, when the panel shows it: a capsule of
    // one light grey, the only large light fill of the search screen (texts are white or dim, rows
    // dark). The box of the pixels of that grey.
    std::optional<xcb_rectangle_t> botaoRestaurar() {
        const auto g = geometria(painel);
        auto* imagem = xcb_get_image_reply(
            conexao,
            xcb_get_image(conexao, XCB_IMAGE_FORMAT_Z_PIXMAP, painel, 0, 0, g.width, g.height, ~0u),
            nullptr);
        if (!imagem) return std::nullopt;
        const std::uint8_t* p = xcb_get_image_data(imagem);
        const int bytes = xcb_get_image_data_length(imagem);
        // Four bytes a pixel, blue first; the fourth is alpha on a 32-bit window, else padding.
        const bool comAlfa = imagem->depth == 32;
        const auto cinza = [&](int i) {
            return p[i] == p[i + 1] && p[i] == p[i + 2] && (!comAlfa || p[i + 3] == 255);
        };
        std::array<int, 256> cinzas{};
        for (int i = 0; i + 3 < bytes; i += 4)
            if (cinza(i)) ++cinzas[p[i]];
        const auto maisVisto = std::max_element(cinzas.begin() + 150, cinzas.begin() + 251);
        std::optional<xcb_rectangle_t> caixa;
        if (*maisVisto > 1000) {
            const auto nivel = static_cast<std::uint8_t>(maisVisto - cinzas.begin());
            // The capsule's lines are long runs of that grey; a text's edges never are.
            int esquerda = g.width, topo = g.height, direita = -1, baixo = -1;
            for (int y = 0; y < g.height; ++y) {
                int inicio = 0;
                for (int x = 0; x <= g.width; ++x) {
                    const int i = (y * g.width + x) * 4;
                    if (x < g.width && i + 3 < bytes && cinza(i) && p[i] == nivel) continue;
                    if (x - inicio >= 40) {
                        esquerda = std::min(esquerda, inicio);
                        direita = std::max(direita, x - 1);
                        topo = std::min(topo, y);
                        baixo = std::max(baixo, y);
                    }
                    inicio = x + 1;
                }
            }
            if (direita >= 0)
                caixa = xcb_rectangle_t{static_cast<std::int16_t>(g.x + esquerda),
                                        static_cast<std::int16_t>(g.y + topo),
                                        static_cast<std::uint16_t>(direita - esquerda + 1),
                                        static_cast<std::uint16_t>(baixo - topo + 1)};
        }
        std::free(imagem);
        return caixa;
    }

    // Waits up to `ms` for the selected row's button to stay in one place for 300 ms, past any
    // motion of the panel; where it stayed.
    std::optional<xcb_rectangle_t> botaoParado(int ms) {
        std::optional<xcb_rectangle_t> visto;
        auto desde = std::chrono::steady_clock::now();
        const bool parou = ate(
            [&] {
                const auto agora = botaoRestaurar();
                const auto quando = std::chrono::steady_clock::now();
                if (!agora || !visto || !mesmaCaixa(*agora, *visto)) {
                    visto = agora;
                    desde = quando;
                    return false;
                }
                return quando - desde >= std::chrono::milliseconds(300);
            },
            ms);
        return parou ? visto : std::nullopt;
    }

    // Presses the keys in order and lets them go in the reverse order.
    void teclas(const std::vector<xcb_keysym_t>& simbolos) {
        for (const auto s : simbolos)
            entrada.tecla(s, true);
        for (auto s = simbolos.rbegin(); s != simbolos.rend(); ++s)
            entrada.tecla(*s, false);
    }

    // Moves the pointer from where it is to (x, y) in `passos` steps.
    void deslizar(int& x, int& y, int paraX, int paraY, int passos = 12) {
        const int deX = x, deY = y;
        for (int i = 1; i <= passos; ++i) {
            x = deX + (paraX - deX) * i / passos;
            y = deY + (paraY - deY) * i / passos;
            entrada.mover(x, y);
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
    }

    FeskTestes::CasaTemporaria casa;
    FeskTestes::TelaVirtual tela{"1280x800x24"};
    FeskTestes::BarramentoPrivado sessao;
    FeskTestes::BarramentoPrivado sistema;
    FeskTestes::EntradaXTest entrada{tela.display()};
    xcb_connection_t* conexao;
    xcb_window_t raiz;
    xcb_window_t painel = XCB_WINDOW_NONE;
};

TEST_F(PontaAPonta, AFolderDraggedOntoTheNotchGoesUpAndComesBackByTheShortcut) {
    // The folder: small files, one in a sub-folder, and one large file that goes up in parts.
    FeskTestes::PastaTemporaria local;
    const fs::path origem = local / nomeDaPasta;
    const std::map<std::string, std::string> conteudo = {
        {"leia-me.txt", "Fotos e notas da viagem.\n"},
        {"roteiro.bin", FeskTestes::bytesAleatorios(3000, 1)},
        {"notas/dia 1.txt", FeskTestes::bytesAleatorios(900, 2)},
        {"video.bin", FeskTestes::bytesAleatorios(300 * 1024, 3)},
    };
    for (const auto& [caminho, bytes] : conteudo)
        local.escrever(fs::path(nomeDaPasta) / caminho, bytes);

    // The service on loopback.
    const FeskTestes::PastaTemporaria dadosDoServico;
    FeskTestes::ProcessoDeFundo servico(
        {FESK_DRIVE_LOCAL, "--pasta", dadosDoServico.caminho().string(), "--chave", chave,
         "--parte", std::to_string(parte), "--limite-unico", std::to_string(limiteUnico)});
    const std::string base = servico.linha(20);
    ASSERT_FALSE(base.empty()) << "step 0: the local service did not start";
    const FeskCore::DriveAPI api(*FeskCore::Url::ler(base), chave,
                                 std::make_shared<FeskCore::Sessao>());

    // Step 1: the application, its server on the command line, its key on the standard input.
    // The server is stored beforehand too, so nothing the application does before it reads its
    // arguments can reach the built-in address.
    Ajustes::padrao().definirTexto("servidor", base);
    // A here-document rather than a pipe: the shell becomes the application, which then ends
    // with the test's process object.
    FeskTestes::ProcessoDeFundo app(
        {"sh", "-c", "exec \"$0\" --servidor \"$2\" --chave - <<FIM\n$1\nFIM\n", FESK_APP, chave,
         base},
        ambienteGrafico());
    ASSERT_TRUE(acharPainel()) << "step 1: no panel showed";
    ASSERT_TRUE(ate([&] { return geometria(painel).width < 400; }, 10000))
        << "step 1: the panel did not show collapsed with a key";
    const auto recolhido = geometria(painel);

    // Step 2: another application's window holding the folder.
    FeskTestes::ProcessoDeFundo fonte({FESK_FONTE_DE_ARRASTO, "120", "520", origem.string()},
                                      ambienteGrafico());
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(fonte.linha(20).c_str(), "pronta %d %d", &x, &y), 2)
        << "step 2: the drag source did not show";

    // Step 3: press on it and drag towards the notch; the drag opens the drop screen, and the
    // folder is dropped on it.
    entrada.mover(x, y);
    entrada.botao(1, true);
    deslizar(x, y, 640, 400);
    // The drag is seen on the next motion after its source took the drag selection.
    int vaivem = 0;
    ASSERT_TRUE(ate(
        [&] {
            entrada.mover(x, y + ++vaivem % 2);
            return aberto();
        },
        10000))
        << "step 3: the desktop drag did not open the drop screen";
    const auto soltar = geometria(painel);
    deslizar(x, y, soltar.x + soltar.width / 2, soltar.y + recolhido.height + 40);
    for (int i = 0; i < 5; ++i) {
        entrada.mover(x + i % 2, y);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    entrada.botao(1, false);
    ASSERT_EQ(fonte.linha(10), "copiado") << "step 3: the panel did not take the drop as a copy";
    // Away from the notch, as a user would leave it: the panel collapses by itself later.
    deslizar(x, y, 100, 760);

    // Step 4: every file on the service, complete, with its checksum; the large one in parts.
    std::optional<FeskCore::DriveAPI::Backup> backup;
    std::map<std::string, FeskCore::DriveAPI::Guardado> guardados;
    ASSERT_TRUE(ate(
        [&] {
            try {
                for (const auto& linha : api.backups("", true))
                    if (linha.name == nomeDaPasta) backup = linha;
                if (!backup) return false;
                guardados.clear();
                for (const auto& g : api.inventario(backup->id, ""))
                    if (g.status == "ready") guardados[g.path] = g;
            } catch (const std::exception&) {
                return false;
            }
            return guardados.size() == conteudo.size();
        },
        30000))
        << "step 4: the folder did not reach the service; " << guardados.size() << " of "
        << conteudo.size() << " files";
    for (const auto& [caminho, bytes] : conteudo) {
        SCOPED_TRACE("step 4: " + caminho);
        const auto& guardado = guardados.at(caminho);
        EXPECT_EQ(guardado.size, static_cast<std::int64_t>(bytes.size()));
        const auto esperado = static_cast<std::int64_t>(bytes.size()) > limiteUnico
                                  ? md5DasPartes(bytes, parte)
                                  : md5(bytes);
        EXPECT_EQ(guardado.checksum, esperado);
    }
    EXPECT_TRUE(ate([] { return Ajustes::padrao().dados("fila") == "[]"; }, 10000))
        << "step 4: the saved queue did not end empty: "
        << Ajustes::padrao().dados("fila").value_or("(none)");

    // Step 5: left alone, the panel collapses; the global shortcut opens the search with the
    // keyboard on it, and the list comes with the new backup selected.
    ASSERT_TRUE(ate([&] { return !aberto(); }, 10000)) << "step 5: the panel did not collapse";
    teclas({XK_Super_L, XK_Shift_L, XK_space});
    ASSERT_TRUE(ate([&] { return aberto() && FeskTestes::temFoco(conexao, painel); }, 10000))
        << "step 5: Super+Shift+Space did not open the search with the keyboard on it";
    const auto abertaEm = std::chrono::steady_clock::now();
    ASSERT_TRUE(ate([&] { return botaoRestaurar().has_value(); }, 10000))
        << "step 5: the search list showed no selected backup";
    // The panel's height with no restore listed: a restore adds a line above the rows.
    ASSERT_TRUE(botaoParado(10000)) << "step 5: the selected row did not hold still";
    const auto alturaDaBusca = geometria(painel).height;
    // The search field takes the keyboard a moment after the screen shows; a user does not type
    // sooner either.
    std::this_thread::sleep_until(abertaEm + std::chrono::milliseconds(500));

    // Step 6: Down keeps the selection on the only backup, Return restores it into Downloads and
    // the file manager is asked to show the new folder.
    teclas({XK_Down});
    teclas({XK_Return});
    const fs::path restaurada = casa.casa() / "Downloads" / nomeDaPasta;
    EXPECT_TRUE(ate([&] { return arquivosEm(restaurada) == conteudo; }, 20000))
        << "step 6: the restore did not bring back every file byte for byte into " << restaurada;
    const auto mostrados = [&] {
        return FeskTestes::chamadasRecebidas(sessao.conexao(), gerenciador,
                                             QStringLiteral("/org/freedesktop/FileManager1"),
                                             QStringLiteral("ShowItems"));
    };
    ASSERT_TRUE(ate([&] { return !mostrados().empty(); }, 10000))
        << "step 6: the file manager was not asked to show the restored folder";
    const auto chamadas = mostrados();
    ASSERT_EQ(chamadas.size(), 1u) << "step 6: one restore, one folder shown";
    EXPECT_EQ(chamadas[0][0].toStringList(),
              QStringList{QString::fromLatin1(
                  QUrl::fromLocalFile(QString::fromStdString(restaurada.string())).toEncoded())});

    // Step 7: the backup's row dragged out of the search onto another application's folder view
    // is restored into a new folder made there, and the panel collapses; a second drag onto the
    // same place makes a second folder beside the first.
    const FeskTestes::PastaTemporaria pastaDoAlvo;
    const fs::path pastas[] = {pastaDoAlvo / nomeDaPasta,
                               pastaDoAlvo / (std::string(nomeDaPasta) + " 2")};
    for (const auto& pasta : pastas) {
        SCOPED_TRACE("step 7: " + pasta.filename().string());
        // The search shows after Return, and shows again by the shortcut once the drag has
        // collapsed the panel. The pointer comes onto the panel, as a user's does on the way to
        // the row: the automatic collapse armed when it left the notch during the last drag
        // does not close the panel then.
        if (!aberto()) teclas({XK_Super_L, XK_Shift_L, XK_space});
        ASSERT_TRUE(ate([&] { return aberto(); }, 10000)) << "the search did not show";
        const auto aberta = geometria(painel);
        deslizar(x, y, aberta.x + aberta.width / 2, aberta.y + 100);
        // A finished restore keeps its line above the rows for a while; the row is pressed once
        // that line is gone and the panel is back to its height of step 5.
        ASSERT_TRUE(ate([&] { return geometria(painel).height == alturaDaBusca; }, 20000))
            << "a finished restore stayed listed";
        const auto botao = botaoParado(10000);
        ASSERT_TRUE(botao) << "the search did not show the backup's row";

        // Under the panel, a folder view that speaks the direct-save protocol.
        const auto p = geometria(painel);
        FeskTestes::ProcessoDeFundo alvo(
            {FESK_ALVO_XDS, "file://" + pastaDoAlvo.caminho().string() + "/{nome}",
             std::to_string(p.x + p.width / 2), std::to_string(p.y + p.height + 20)},
            ambienteGrafico());
        int alvoX = 0, alvoY = 0;
        ASSERT_EQ(std::sscanf(alvo.linha(20).c_str(), "pronto %d %d", &alvoX, &alvoY), 2)
            << "the drop target did not show";

        // Pressed on the row, left of its button; moved past 4 points in small steps, then across.
        deslizar(x, y, botao->x - 150, botao->y + botao->height / 2, 4);
        entrada.botao(1, true);
        deslizar(x, y, x + 3, y + 3, 3);
        deslizar(x, y, alvoX, alvoY);
        std::string visto;
        vaivem = 0;
        ASSERT_TRUE(ate(
            [&] {
                entrada.mover(x, y + ++vaivem % 2);
                visto = alvo.linha(0.05);
                return !visto.empty();
            },
            10000))
            << "no drag reached the drop target";
        EXPECT_EQ(visto, "aceito");
        entrada.botao(1, false);
        EXPECT_EQ(alvo.linha(10), std::string("nome ") + nomeDaPasta);
        EXPECT_EQ(alvo.linha(10), "resposta S");

        EXPECT_TRUE(ate([&] { return arquivosEm(pasta) == conteudo; }, 20000))
            << "the restore did not bring back every file byte for byte into " << pasta;
        EXPECT_TRUE(ate([&] { return !aberto(); }, 10000)) << "the panel did not collapse";
    }
}

// The application killed in the middle of an upload and started again on the same store and the
// same service, then its item cancelled with deletion by the user's two presses.
class AposUmaQueda : public PontaAPonta {
protected:
    AposUmaQueda()
        : servico({FESK_DRIVE_LOCAL, "--pasta", dadosDoServico.caminho().string(), "--chave", chave,
                   "--controle"}),
          base(servico.linha(20)) {
        if (base.empty()) throw std::runtime_error("the local service did not start");
        api.emplace(*FeskCore::Url::ler(base), chave, std::make_shared<FeskCore::Sessao>());
        Ajustes::padrao().definirTexto("servidor", base);
        Ajustes::chave(chave);
    }
    ~AposUmaQueda() override { controlar("POST", "soltar"); }

    // A call of the service's control routes (its fault script); whether it answered 200.
    bool controlar(const std::string& metodo, const std::string& rota,
                   const std::string& corpo = {}) {
        FeskCore::Sessao sessao;
        try {
            return sessao
                       .enviar({.url = *FeskCore::Url::ler(base + "_controle/" + rota),
                                .metodo = metodo,
                                .corpo = corpo})
                       .status == 200;
        } catch (const std::exception&) {
            return false;
        }
    }

    // The complete files of the backup of that name; none when there is no such backup.
    std::optional<std::set<std::string>> noServico(const std::string& nome) {
        try {
            for (const auto& linha : api->backups("", true)) {
                if (linha.name != nome) continue;
                std::set<std::string> prontos;
                for (const auto& guardado : api->inventario(linha.id, ""))
                    if (guardado.status == "ready") prontos.insert(guardado.path);
                return prontos;
            }
        } catch (const std::exception&) {
        }
        return std::nullopt;
    }

    // Every path the journal of what the items sent holds.
    static std::set<std::string> noDiario() {
        std::set<std::string> caminhos;
        std::istringstream linhas(FeskNotch::Disco::ler(Modelo::arquivoDoDiario()).value_or(""));
        for (std::string linha; std::getline(linhas, linha);) {
            const auto json = nlohmann::json::parse(linha, nullptr, false);
            if (!json.is_object()) continue;
            for (const auto& caminho : json.value("enviados", nlohmann::json::array()))
                caminhos.insert(caminho.get<std::string>());
        }
        return caminhos;
    }

    static std::string registro() {
        FeskNotch::Registro::esperar();
        return FeskNotch::Disco::ler(FeskNotch::Registro::arquivo()).value_or("");
    }

    // The panel's pixels in a 32 × 32 square around a point of its window; empty when they
    // cannot be read.
    std::string pedaco(int x, int y) {
        auto* imagem =
            xcb_get_image_reply(conexao,
                                xcb_get_image(conexao, XCB_IMAGE_FORMAT_Z_PIXMAP, painel,
                                              static_cast<std::int16_t>(x - 16),
                                              static_cast<std::int16_t>(y - 16), 32, 32, ~0u),
                                nullptr);
        if (!imagem) return {};
        std::string pixels(reinterpret_cast<const char*>(xcb_get_image_data(imagem)),
                           static_cast<std::size_t>(xcb_get_image_data_length(imagem)));
        std::free(imagem);
        return pixels;
    }

    // Presses the control named `controle` of the one queue row `nome` where the same views put
    // it, once the panel is open and the spring has stopped there, until `feito` holds; a press
    // that did nothing (the panel closed meanwhile) is tried again.
    bool pressionar(const std::string& nome, bool perguntando, const QString& controle,
                    const std::function<bool()>& feito) {
        return ate(
            [&] {
                if (!aberto()) {
                    entrada.mover(640, 2);
                    if (!ate([&] { return aberto(); }, 5000)) return false;
                }
                const auto g = geometria(painel);
                const auto ponto =
                    ondeMostra(QSize(g.width, g.height), nome, perguntando, controle);
                if (!ponto) return false;
                std::string antes;
                const bool parado = ate(
                    [&] {
                        std::this_thread::sleep_for(std::chrono::milliseconds(250));
                        const std::string agora = pedaco(ponto->x(), ponto->y());
                        const bool igual = !agora.empty() && agora == antes;
                        antes = agora;
                        return igual && FeskTestes::naForma(conexao, painel, XCB_SHAPE_SK_BOUNDING,
                                                            ponto->x(), ponto->y());
                    },
                    5000);
                if (!parado) return false;
                entrada.mover(g.x + ponto->x(), g.y + ponto->y());
                entrada.botao(1, true);
                entrada.botao(1, false);
                return ate(feito, 2000);
            },
            30000);
    }

    // With the folder `nome` under way in `app`: once the service holds `novos` of its files
    // complete beside those of `antes`, and the journal has those, the application is killed.
    void matarDepoisDe(FeskTestes::ProcessoDeFundo& app, const std::string& nome,
                       const std::set<std::string>& antes, std::size_t novos) {
        std::set<std::string> enviados;
        ASSERT_TRUE(ate(
            [&] {
                const auto prontos = noServico(nome);
                if (!prontos) return false;
                enviados.clear();
                std::set_difference(prontos->begin(), prontos->end(), antes.begin(), antes.end(),
                                    std::inserter(enviados, enviados.end()));
                return enviados.size() == novos;
            },
            30000))
            << "the service did not take the files it lets through";
        EXPECT_TRUE(ate(
            [&] {
                const auto anotados = noDiario();
                return std::includes(anotados.begin(), anotados.end(), enviados.begin(),
                                     enviados.end());
            },
            10000))
            << "the journal did not take the files the service confirmed";
        app.sinalizar(SIGKILL);
        EXPECT_EQ(app.esperarFim(10), -1) << "killed, not ended";
    }

    // Starts the application again with every upload held, so that the item is still under way,
    // and cancels the row `nome` with deletion; whether the log says the service deleted.
    void cancelarComExclusao(const std::string& nome) {
        ASSERT_TRUE(controlar("DELETE", "falhas"));
        ASSERT_TRUE(controlar("POST", "soltar"));
        ASSERT_TRUE(controlar("POST", "falhas", R"({"rota":"put","vezes":0,"segurar":true})"));
        app = std::make_unique<FeskTestes::ProcessoDeFundo>(std::vector<std::string>{FESK_APP},
                                                            ambienteGrafico());
        ASSERT_TRUE(acharPainel()) << "started again, no panel showed";
        ASSERT_TRUE(pressionar(nome, false, "Cancelar", [] {
            return Ajustes::padrao().dados("fila").value_or("").find(R"("pausado":true)") !=
                   std::string::npos;
        })) << "the row's cancel did not ask";
        const std::string excluido = "] cancelado e excluído do fesk.drive: " + nome + " (";
        ASSERT_TRUE(pressionar(nome, true, "Excluir do fesk.drive",
                               [&] { return registro().find(excluido) != std::string::npos; }))
            << "nothing was deleted; the log: " << registro();
    }

    const FeskTestes::PastaTemporaria dadosDoServico;
    FeskTestes::ProcessoDeFundo servico;
    const std::string base;
    std::optional<FeskCore::DriveAPI> api;
    FeskTestes::PastaTemporaria local;
    std::unique_ptr<FeskTestes::ProcessoDeFundo> app;
};

TEST_F(AposUmaQueda, ANewFolderGoesWholeWithTheFilesSentBeforeTheCrash) {
    // Twelve files; the service takes four uploads and holds every later one.
    for (int i = 1; i <= 12; ++i) {
        local.escrever(fs::path("Viagem") / ("foto" + std::to_string(i) + ".jpg"),
                       FeskTestes::bytesAleatorios(3000, i));
    }
    ASSERT_TRUE(
        controlar("POST", "falhas", R"({"rota":"put","aPartirDe":5,"vezes":0,"segurar":true})"));
    {
        FeskTestes::ProcessoDeFundo primeiro({FESK_APP, (local / "Viagem").string()},
                                             ambienteGrafico());
        ASSERT_NO_FATAL_FAILURE(matarDepoisDe(primeiro, "Viagem", {}, 4));
    }
    EXPECT_NE(Ajustes::padrao().dados("fila").value_or("").find(R"("backupNovo":true)"),
              std::string::npos)
        << "the saved queue does not say the folder was made for the item";

    ASSERT_NO_FATAL_FAILURE(cancelarComExclusao("Viagem"));
    EXPECT_EQ(noServico("Viagem"), std::nullopt) << "the folder is gone";
    // The complete files it held, not every record the service deleted; and no claim of anything
    // left.
    EXPECT_NE(registro().find("] cancelado e excluído do fesk.drive: Viagem (4 arquivos)\n"),
              std::string::npos)
        << registro();
    EXPECT_EQ(registro().find("pode ter ficado"), std::string::npos) << registro();
}

TEST_F(AposUmaQueda, InAnEarlierBackupWhatTheItemAddedGoesAndTheEarlierFilesStay) {
    // An earlier backup of the folder, complete.
    local.escrever("Fotos/antiga1.jpg", FeskTestes::bytesAleatorios(3000, 1));
    local.escrever("Fotos/antiga2.jpg", FeskTestes::bytesAleatorios(3000, 2));
    const std::set<std::string> antigas{"antiga1.jpg", "antiga2.jpg"};
    FeskTestes::ProcessoDeFundo primeiro({FESK_APP, (local / "Fotos").string()}, ambienteGrafico());
    ASSERT_TRUE(ate(
        [&] { return noServico("Fotos") == antigas && Ajustes::padrao().dados("fila") == "[]"; },
        30000))
        << "the earlier backup did not finish";

    // Ten new files in it, handed again to the running application; the service takes four.
    for (int i = 1; i <= 10; ++i) {
        local.escrever(fs::path("Fotos") / ("nova" + std::to_string(i) + ".jpg"),
                       FeskTestes::bytesAleatorios(3000, 10 + i));
    }
    ASSERT_TRUE(controlar("DELETE", "falhas"));
    ASSERT_TRUE(
        controlar("POST", "falhas", R"({"rota":"put","aPartirDe":5,"vezes":0,"segurar":true})"));
    FeskTestes::ProcessoDeFundo segundo({FESK_APP, (local / "Fotos").string()}, ambienteGrafico());
    EXPECT_EQ(segundo.esperarFim(20), 0) << "handed to the running one";
    ASSERT_NO_FATAL_FAILURE(matarDepoisDe(primeiro, "Fotos", antigas, 4));

    ASSERT_NO_FATAL_FAILURE(cancelarComExclusao("Fotos"));
    // What the journal holds of this item goes; the earlier backup stays.
    EXPECT_EQ(noServico("Fotos"), antigas);
    EXPECT_NE(registro().find("] cancelado e excluído do fesk.drive: Fotos (4 arquivos)\n"),
              std::string::npos)
        << registro();
    // The service holds nothing of the item's list that the journal lacks: nothing is said to
    // have stayed.
    EXPECT_EQ(registro().find("] cancelar Fotos: "), std::string::npos) << registro();
    // No upload of the item stays under way on the service: the search offers the backup again.
    const auto indice = api->indice(std::nullopt);
    ASSERT_TRUE(indice);
    const auto linha = std::find_if(indice->backups.begin(), indice->backups.end(),
                                    [](const auto& pasta) { return pasta.name == "Fotos"; });
    ASSERT_NE(linha, indice->backups.end());
    EXPECT_FALSE(linha->uploading);
    EXPECT_EQ(FeskCore::BuscaLocal::resultados(*indice, "Fotos", false).size(), 1u);
}

// A process as /proc shows it: its name and its start, which tell it apart from a later process
// given the same id.
struct Processo {
    std::string nome;
    std::string inicio;
    bool operator==(const Processo&) const = default;
};

// The process `id` now; none once it has ended (a zombie has ended). Its parent's id in `pai`.
std::optional<Processo> processo(pid_t id, pid_t* pai = nullptr) {
    std::ifstream arquivo("/proc/" + std::to_string(id) + "/stat");
    std::string linha;
    if (!std::getline(arquivo, linha)) return std::nullopt;
    // The name stands in parentheses and may hold spaces; the fields after it do not.
    const auto abre = linha.find('('), fecha = linha.rfind(')');
    if (abre == std::string::npos || fecha == std::string::npos) return std::nullopt;
    std::istringstream campos(linha.substr(fecha + 2));
    std::vector<std::string> valores{std::istream_iterator<std::string>(campos), {}};
    // From the state on: the start is the 22nd field of the line, the 20th after the name.
    if (valores.size() < 20 || valores[0] == "Z") return std::nullopt;
    if (pai) *pai = static_cast<pid_t>(std::stol(valores[1]));
    return Processo{linha.substr(abre + 1, fecha - abre - 1), valores[19]};
}

// Every process below `raiz`, by id.
std::map<pid_t, Processo> descendentes(pid_t raiz) {
    std::map<pid_t, std::vector<pid_t>> filhos;
    std::map<pid_t, Processo> todos;
    for (const auto& entrada : fs::directory_iterator("/proc")) {
        const std::string nome = entrada.path().filename();
        if (nome.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto id = static_cast<pid_t>(std::stol(nome));
        pid_t pai = 0;
        if (const auto visto = processo(id, &pai)) {
            todos.emplace(id, *visto);
            filhos[pai].push_back(id);
        }
    }
    std::map<pid_t, Processo> abaixo;
    for (std::vector<pid_t> fila{raiz}; !fila.empty();) {
        const pid_t id = fila.back();
        fila.pop_back();
        for (const pid_t filho : filhos[id]) {
            abaixo.emplace(filho, todos.at(filho));
            fila.push_back(filho);
        }
    }
    return abaixo;
}

// What a test starts ends with it also when it is killed and runs no destructor (a time limit,
// an interrupted run): the end-to-end test, killed once its X server, buses, mock services,
// local service and application all run, leaves none of them running.
TEST(TesteInterrompido, LeavesNoneOfTheProgramsItStartedRunning) {
    // What the killed test leaves on the disk goes with this one.
    const FeskTestes::PastaTemporaria temporarios;
    FeskTestes::ProcessoDeFundo teste(
        {fs::read_symlink("/proc/self/exe").string(),
         "--gtest_filter=PontaAPonta.AFolderDraggedOntoTheNotchGoesUpAndComesBackByTheShortcut"},
        {{"TMPDIR", temporarios.caminho().string()}});
    // Names as /proc gives them, cut at 15 bytes.
    const std::multiset<std::string> esperados = {
        "Xvfb",    "dbus-daemon", "dbus-daemon",     "python3",
        "python3", "python3",     "fesk-drive-loca", "fesk.notch"};
    std::map<pid_t, Processo> iniciados;
    std::multiset<std::string> nomes;
    const bool todos = ate(
        [&] {
            iniciados = descendentes(::getpid());
            nomes.clear();
            for (const auto& [id, iniciado] : iniciados)
                nomes.insert(iniciado.nome);
            return std::includes(nomes.begin(), nomes.end(), esperados.begin(), esperados.end());
        },
        120000);
    std::string lista;
    for (const auto& nome : nomes)
        lista += " " + nome;
    ASSERT_TRUE(todos) << "the end-to-end test never ran all its programs at once; seen:" << lista;

    teste.sinalizar(SIGKILL);
    EXPECT_EQ(teste.esperarFim(10), -1) << "killed, not ended";
    std::string vivos;
    EXPECT_TRUE(ate(
        [&] {
            vivos.clear();
            for (const auto& [id, iniciado] : iniciados) {
                if (processo(id) == iniciado)
                    vivos += " " + iniciado.nome + " (" + std::to_string(id) + ")";
            }
            return vivos.empty();
        },
        10000))
        << "still running after the test was killed:" << vivos;
}

}  // namespace
