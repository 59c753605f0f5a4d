/*
 * Checks three comparisons: which local files the service still lacks, which files no longer match
 * their stored checksum when read again, and which files changed between two scans. The first and
 * last take made-up records and need no file on disk. The re-read works on real files in a
 * temporary folder and, where timing matters, on named pipes, so a read stays open until the test
 * writes to it. Those tests run the re-read on a second thread, wait until the expected reads are
 * held, let them through or cancel, and look at the result after joining.
 */
#include "FeskCore/Conferencia.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Caminhos.h"
#include "EsperarAte.h"
#include "FeskCore/Base/Tarefa.h"
#include "FeskCore/MD5.h"
#include "PastaTemporaria.h"

using namespace FeskCore;
using FeskTestes::caminhos;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;

namespace {

// The same visible name in two Unicode forms, one with a single accented character and one with a
// plain letter and a combining mark. The bytes differ, so a plain string comparison tells them
// apart.
const std::string composto = "caf\xc3\xa9.txt";
const std::string decomposto = "cafe\xcc\x81.txt";

std::string md5(std::string_view texto) {
    return MD5::hex({reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()});
}

DriveAPI::Guardado guardado(std::string path, std::int64_t size, std::string status,
                            std::optional<std::string> checksum,
                            std::optional<std::int64_t> partSize = {}) {
    return {.path = std::move(path),
            .size = size,
            .status = std::move(status),
            .checksum = std::move(checksum),
            .partSize = partSize};
}

class Conferencia_ : public ::testing::Test {
protected:
    ArquivoLocal escrever(const std::string& caminho, const std::string& conteudo) {
        return {.url = local.escrever(caminho, conteudo),
                .caminho = caminho,
                .tamanho = static_cast<std::int64_t>(conteudo.size())};
    }

    FeskTestes::PastaTemporaria local;
};

// Named pipes standing in for files: a read of one blocks until the test lets it through, so the
// test sees which reads are in flight and decides the order in which they end.
class Canos {
public:
    Canos(const std::filesystem::path& pasta, int quantos) {
        for (int i = 0; i < quantos; ++i) {
            caminhos_.push_back(pasta / ("cano" + std::to_string(i)));
            if (::mkfifo(caminhos_.back().c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
        }
        abertos_.assign(caminhos_.size(), -1);
        // A reader that leaves early makes writes fail with EPIPE instead of ending the process.
        std::signal(SIGPIPE, SIG_IGN);
    }
    // Closing an end still held gives its blocked reader the end of the file; the negative marks
    // have nothing to close.
    ~Canos() {
        for (int descritor : abertos_)
            if (descritor >= 0) ::close(descritor);
    }

    const std::filesystem::path& operator[](std::size_t i) const { return caminhos_[i]; }

    // Opens the writing end of every pipe a reader is waiting on; those stay held until soltar.
    // Returns the indices held now, ascending.
    std::vector<std::size_t> emLeitura() {
        std::vector<std::size_t> saida;
        for (std::size_t i = 0; i < caminhos_.size(); ++i) {
            // A reader opening a pipe waits for a writer, so opening this end lets it go on to its
            // read, which then blocks on the empty pipe. The descriptor is kept for soltar; a
            // failed attempt leaves -1, to be tried again on the next call.
            if (abertos_[i] == -1) abertos_[i] = comLeitor(i);
            if (abertos_[i] >= 0) saida.push_back(i);
        }
        return saida;
    }

    // True when a reader has the pipe open and it was never let through.
    bool temLeitor(std::size_t i) const {
        // This is more than a query: when a reader is there, opening and closing the writing end
        // gives it the end of the file, so it does not stay blocked.
        const int descritor = comLeitor(i);
        if (descritor >= 0) ::close(descritor);
        return descritor >= 0;
    }

    // Hands the reader its content and the end of the file; false when the reader had left.
    bool soltar(std::size_t i, const std::string& conteudo) {
        // Needs an index that emLeitura reported as held, since the descriptor comes from there.
        // The contents in these tests are at most 10 bytes, so the non-blocking write goes through
        // whole or fails.
        const bool entregue = ::write(abertos_[i], conteudo.data(), conteudo.size()) ==
                              static_cast<ssize_t>(conteudo.size());
        ::close(abertos_[i]);
        abertos_[i] = -2;
        return entregue;
    }

private:
    // Fails (ENXIO) unless a reader has the pipe open.
    int comLeitor(std::size_t i) const {
        // O_NONBLOCK makes the open fail at once without a reader, where a plain open would wait
        // for one. O_CLOEXEC keeps a child process from inheriting the writing end, which would
        // hold back the end of the file.
        return ::open(caminhos_[i].c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    }

    std::vector<std::filesystem::path> caminhos_;
    std::vector<int> abertos_;  // -1 not yet open, -2 let through
};

// A file counts as stored when the first ready entry for its path has the same size and carries a
// checksum. The path is matched across Unicode forms and the status exactly, while the checksum's
// value plays no part, so faltando can answer without reading the file.
TEST_F(Conferencia_, FaltandoSoDaComoGuardadoOQueEstaProntoComOTamanhoEUmChecksum) {
    struct Caso {
        std::string nome;
        std::string caminho;
        std::vector<DriveAPI::Guardado> inventario;
        bool falta;
    };
    const std::string md5Abc = md5("abc");
    // Entry order matters in the last three rows. With ready entries of 4 and then 3 bytes for a
    // 3-byte file, the first decides and the file is missing; an entry that is not ready is passed
    // over.
    const std::vector<Caso> casos{
        {"pronto", "a", {guardado("a", 3, "ready", md5Abc)}, false},
        {"o valor do checksum não é lido", "a", {guardado("a", 3, "ready", "x")}, false},
        {"sem entrada", "a", {guardado("b", 3, "ready", md5Abc)}, true},
        {"outra caixa", "a", {guardado("a", 3, "Ready", md5Abc)}, true},
        {"enviando", "a", {guardado("a", 3, "uploading", md5Abc)}, true},
        {"outro tamanho", "a", {guardado("a", 4, "ready", md5Abc)}, true},
        {"checksum vazio", "a", {guardado("a", 3, "ready", "")}, true},
        {"sem checksum", "a", {guardado("a", 3, "ready", std::nullopt)}, true},
        {"guardado decomposto", composto, {guardado(decomposto, 3, "ready", md5Abc)}, false},
        {"local decomposto", decomposto, {guardado(composto, 3, "ready", md5Abc)}, false},
        {"o pronto depois de um não pronto vale",
         "a",
         {guardado("a", 3, "failed", md5Abc), guardado("a", 3, "ready", md5Abc)},
         false},
        {"o primeiro pronto vale",
         "a",
         {guardado("a", 4, "ready", md5Abc), guardado("a", 3, "ready", md5Abc)},
         true},
        {"um não pronto depois não tira o pronto",
         "a",
         {guardado("a", 3, "ready", md5Abc), guardado("a", 3, "uploading", md5Abc)},
         false},
    };
    for (const auto& caso : casos) {
        const ArquivoLocal arquivo{.url = "/nada", .caminho = caso.caminho, .tamanho = 3};
        EXPECT_EQ(Conferencia::faltando({arquivo}, caso.inventario).size(), caso.falta ? 1u : 0u)
            << caso.nome;
    }
}

TEST_F(Conferencia_, FaltandoDevolveNaOrdemDaEntrada) {
    const std::vector<ArquivoLocal> arquivos{{.caminho = "z", .tamanho = 1},
                                             {.caminho = "pronto", .tamanho = 1},
                                             {.caminho = "a", .tamanho = 1},
                                             {.caminho = "m", .tamanho = 1}};
    const auto faltam = Conferencia::faltando(arquivos, {guardado("pronto", 1, "ready", md5("x"))});
    EXPECT_THAT(caminhos(faltam), ElementsAre("z", "a", "m"));
    EXPECT_TRUE(Conferencia::faltando({}, {guardado("a", 1, "ready", "x")}).empty());
}

// Size and status do not decide the verdict here, only the checksum against the bytes read. The
// status still picks the entry when a path has several: a ready one wins over a later one that is
// not, and with none ready the last one counts.
TEST_F(Conferencia_, RelerJulgaCadaArquivoSoPeloChecksum) {
    struct Caso {
        std::string caminho;
        std::string conteudo;
        std::vector<DriveAPI::Guardado> inventario;
        bool bom;
    };
    const std::string dez = "0123456789";
    // Parts of 4 bytes: "0123", "4567", "89".
    const std::string emPartes = MD5::dasPartes({md5("0123"), md5("4567"), md5("89")});
    auto transformar = [](std::string texto, auto funcao) {
        std::transform(texto.begin(), texto.end(), texto.begin(), funcao);
        return texto;
    };
    const std::string maiusculas = transformar(md5(dez), ::toupper);
    // The rows share one call and one merged inventory, so each needs a path of its own or they
    // would change each other's verdict.
    const std::vector<Caso> casos{
        {"igual", dez, {guardado("igual", 10, "ready", md5(dez))}, true},
        {"maiusculas", dez, {guardado("maiusculas", 10, "ready", maiusculas)}, true},
        {"nem status nem tamanho contam",
         dez,
         {guardado("nem status nem tamanho contam", 99, "uploading", md5(dez))},
         true},
        {"em partes", dez, {guardado("em partes", 10, "ready", emPartes, 4)}, true},
        {"em partes sem partSize",
         dez,
         {guardado("em partes sem partSize", 10, "ready", emPartes)},
         false},
        {"em partes com partSize 0",
         dez,
         {guardado("em partes com partSize 0", 10, "ready", emPartes, 0)},
         false},
        {"partSize sem o traço",
         dez,
         {guardado("partSize sem o traço", 10, "ready", md5(dez), 4)},
         true},
        {"outro conteudo", dez, {guardado("outro conteudo", 10, "ready", md5("outro"))}, false},
        {"sem entrada", dez, {guardado("outro nome", 10, "ready", md5(dez))}, false},
        {"sem checksum", dez, {guardado("sem checksum", 10, "ready", std::nullopt)}, false},
        {"checksum vazio", dez, {guardado("checksum vazio", 10, "ready", "")}, false},
        {composto, dez, {guardado(decomposto, 10, "ready", md5(dez))}, true},
        {"o último de dois não prontos",
         dez,
         {guardado("o último de dois não prontos", 10, "failed", md5("x")),
          guardado("o último de dois não prontos", 10, "uploading", md5(dez))},
         true},
        {"o pronto antes do último",
         dez,
         {guardado("o pronto antes do último", 10, "uploading", md5(dez)),
          guardado("o pronto antes do último", 10, "ready", md5("x")),
          guardado("o pronto antes do último", 10, "failed", md5(dez))},
         false},
        {"vazio", "", {guardado("vazio", 0, "ready", md5(""))}, true},
    };
    std::vector<ArquivoLocal> arquivos;
    std::vector<DriveAPI::Guardado> inventario;
    std::vector<std::string> ruins;
    std::int64_t bytes = 0;
    for (const auto& caso : casos) {
        arquivos.push_back(escrever(caso.caminho, caso.conteudo));
        inventario.insert(inventario.end(), caso.inventario.begin(), caso.inventario.end());
        if (!caso.bom) ruins.push_back(caso.caminho);
        bytes += arquivos.back().tamanho;
    }
    // Gone between the scan and the re-read.
    arquivos.push_back(escrever("apagado", dez));
    inventario.push_back(guardado("apagado", 10, "ready", md5(dez)));
    // The record keeps the 10 bytes of the scan, so a file that cannot be read is reported as bad
    // but still adds its scanned size to the progress.
    std::filesystem::remove(arquivos.back().url);
    ruins.push_back("apagado");
    bytes += 10;

    // Filled without a lock, which works because reler calls back on the thread that called it;
    // the sliding-window test below checks that.
    std::vector<std::pair<std::int64_t, std::int64_t>> avisos;
    const auto resultado =
        Conferencia::reler(arquivos, inventario, 4,
                           [&](std::int64_t n, std::int64_t b) { avisos.emplace_back(n, b); });

    EXPECT_THAT(caminhos(resultado), UnorderedElementsAreArray(ruins));
    ASSERT_EQ(avisos.size(), arquivos.size());
    for (std::size_t i = 0; i < avisos.size(); ++i)
        EXPECT_EQ(avisos[i].first, static_cast<std::int64_t>(i) + 1);
    EXPECT_EQ(avisos.back().second, bytes);
}

TEST_F(Conferencia_, RelerDeNadaNaoAvisa) {
    int avisos = 0;
    EXPECT_TRUE(Conferencia::reler({}, {guardado("a", 1, "ready", "x")}, 3,
                                   [&](std::int64_t, std::int64_t) { ++avisos; })
                    .empty());
    EXPECT_EQ(avisos, 0);
}

TEST_F(Conferencia_, RelerMantemTresLeiturasEmVooEAvisaNaOrdemEmQueTerminam) {
    constexpr std::size_t quantos = 10;
    Canos canos(local.caminho(), quantos);
    // File i holds i + 1 equal letters, so the sizes differ and a byte total tells which files
    // have ended.
    auto conteudo = [](std::size_t i) { return std::string(i + 1, static_cast<char>('a' + i)); };
    std::vector<ArquivoLocal> arquivos;
    std::vector<DriveAPI::Guardado> inventario;
    for (std::size_t i = 0; i < quantos; ++i) {
        const std::string caminho = "f" + std::to_string(i);
        arquivos.push_back({.url = canos[i],
                            .caminho = caminho,
                            .tamanho = static_cast<std::int64_t>(conteudo(i).size())});
        const bool ruim = i == 1 || i == 7;
        inventario.push_back(
            guardado(caminho, arquivos.back().tamanho, "ready", md5(ruim ? "outro" : conteudo(i))));
    }

    // Guards the notices, which the main thread counts while the re-read is still adding to them.
    // threadDoReler and resultado are read only after the join.
    std::mutex trava;
    std::vector<std::pair<std::int64_t, std::int64_t>> avisos;
    std::vector<std::thread::id> threadsDosAvisos;
    std::thread::id threadDoReler;
    ListaDeArquivos resultado;
    std::jthread leitor([&] {
        threadDoReler = std::this_thread::get_id();
        resultado =
            Conferencia::reler(arquivos, inventario, 3, [&](std::int64_t n, std::int64_t b) {
                std::lock_guard lock(trava);
                avisos.emplace_back(n, b);
                threadsDosAvisos.push_back(std::this_thread::get_id());
            });
    });

    // Lets through, one at a time, the last read to start; each next read must start before
    // any other ends: a sliding window, not batches of three.
    std::vector<std::size_t> ordem;
    for (std::size_t soltos = 0; soltos < quantos; ++soltos) {
        const std::size_t esperados = std::min<std::size_t>(3, quantos - soltos);
        FeskTestes::esperarAte([&] { return canos.emLeitura().size() >= esperados; });
        const auto emLeitura = canos.emLeitura();
        // Exactly this many: fewer would mean that reler waits for a whole batch to end, more that
        // it goes over its limit of 3.
        ASSERT_EQ(emLeitura.size(), esperados) << "after " << soltos << " reads ended";
        ordem.push_back(emLeitura.back());
        ASSERT_TRUE(canos.soltar(emLeitura.back(), conteudo(emLeitura.back())));
        // Waiting for this notice before the next release fixes the order of the endings, so the
        // notices can be compared exactly afterwards.
        FeskTestes::esperarAte([&] {
            std::lock_guard lock(trava);
            return avisos.size() == soltos + 1;
        });
    }
    leitor.join();

    // 0, 1 and 2 start together and 2 goes first. Each file started after it is then the highest
    // index held and goes next, up to 9; after that only 1 and 0 are left.
    EXPECT_THAT(ordem, ElementsAre(2, 3, 4, 5, 6, 7, 8, 9, 1, 0));
    // The running total follows the order of release, from (1, 3) and (2, 7) up to (10, 55).
    std::vector<std::pair<std::int64_t, std::int64_t>> esperados;
    std::int64_t bytes = 0;
    for (std::size_t i = 0; i < quantos; ++i) {
        bytes += arquivos[ordem[i]].tamanho;
        esperados.emplace_back(static_cast<std::int64_t>(i) + 1, bytes);
    }
    EXPECT_EQ(avisos, esperados);
    EXPECT_THAT(threadsDosAvisos, ::testing::Each(threadDoReler));
    EXPECT_THAT(caminhos(resultado), ElementsAre("f7", "f1"));
}

TEST_F(Conferencia_, CancelarDeixaRuinsAsLeiturasCortadasENaoComecaOutras) {
    struct Caso {
        std::size_t arquivos;
        bool lancaCancelado;
    };
    // With reads left to start, the next one throws before reading; without, reler returns the
    // cut reads as bad and the caller's next check ends the work.
    for (const Caso caso : {Caso{5, true}, Caso{2, false}}) {
        SCOPED_TRACE(caso.arquivos);
        // A new folder for each round, because both rounds create pipes with the same names and
        // mkfifo fails on an existing one.
        FeskTestes::PastaTemporaria pasta;
        Canos canos(pasta.caminho(), static_cast<int>(caso.arquivos));
        std::vector<ArquivoLocal> arquivos;
        std::vector<DriveAPI::Guardado> inventario;
        for (std::size_t i = 0; i < caso.arquivos; ++i) {
            const std::string caminho = "f" + std::to_string(i);
            arquivos.push_back({.url = canos[i], .caminho = caminho, .tamanho = 2});
            inventario.push_back(guardado(caminho, 2, "ready", md5("ok")));
        }
        std::stop_source fonte;
        bool cancelado = false;
        std::atomic<bool> terminou = false;
        ListaDeArquivos resultado;
        std::jthread leitor([&] {
            // reler gets no token as an argument; the scope puts it in force for this thread, and
            // the stop reaches the reads from there.
            Tarefa::Escopo escopo(fonte.get_token());
            try {
                resultado = Conferencia::reler(arquivos, inventario, 2);
            } catch (const Cancelado&) {
                cancelado = true;
            }
            terminou = true;
        });
        // Both reads must be in progress before the stop is requested, or reler could throw before
        // starting them and the pipes would have no reader.
        FeskTestes::esperarAte([&] { return canos.emLeitura().size() == 2; });
        fonte.request_stop();
        // A read may notice the cancellation before or after its bytes: bad either way.
        canos.soltar(0, "ok");
        canos.soltar(1, "ok");
        // Any read started now is seen, and let through so the run can end.
        bool outraLeitura = false;
        // temLeitor stands before outraLeitura so that it runs for each pipe on each pass; the
        // other way round, the first hit would skip it and a later reader would stay blocked.
        FeskTestes::esperarAte([&] {
            for (std::size_t i = 2; i < caso.arquivos; ++i)
                outraLeitura = canos.temLeitor(i) || outraLeitura;
            return terminou.load();
        });
        leitor.join();

        EXPECT_FALSE(outraLeitura);
        // Five files leave three to start, so the stop comes out as Cancelado. With two, both were
        // already running, so reler returns normally and lists both as bad.
        EXPECT_EQ(cancelado, caso.lancaCancelado);
        if (!caso.lancaCancelado) {
            EXPECT_THAT(caminhos(resultado), UnorderedElementsAreArray({"f0", "f1"}));
        }
    }
}

// mudaram returns the entries of the new list without an exact match in the old one, in the new
// list's order. Files found only in the old list are not reported, so a deletion does not count as
// a change.
TEST_F(Conferencia_, MudaramComparaCaminhoTamanhoEDataExatamente) {
    // NaN is not equal to itself, so a file with such a date counts as changed even when both
    // scans give the same.
    const double nan = std::nan("");
    auto arquivo = [](std::string caminho, std::int64_t tamanho, std::optional<double> modificado) {
        return ArquivoLocal{
            .caminho = std::move(caminho), .tamanho = tamanho, .modificado = modificado};
    };
    // `repetido` stands twice in the old list with different sizes, and the new entry of 1 byte
    // matches one of them, so it is unchanged. Paths are compared byte by byte, unlike in
    // faltando: the decomposed name is new although the composed one was there.
    const std::vector<ArquivoLocal> antes{
        arquivo("igual", 10, 100.5),    arquivo("sem data", 5, std::nullopt),
        arquivo("perdeu a data", 7, 1), arquivo("ganhou a data", 7, std::nullopt),
        arquivo("outra data", 7, 1),    arquivo("outro tamanho", 7, 1),
        arquivo("repetido", 1, 1),      arquivo("repetido", 2, 1),
        arquivo("nan", 1, nan),         arquivo(composto, 1, 1),
        arquivo("só antes", 1, 1),
    };
    const std::vector<ArquivoLocal> agora{
        arquivo("novo", 1, 1),
        arquivo("igual", 10, 100.5),
        arquivo("sem data", 5, std::nullopt),
        arquivo("perdeu a data", 7, std::nullopt),
        arquivo("ganhou a data", 7, 1),
        arquivo("outra data", 7, 1.001),
        arquivo("outro tamanho", 8, 1),
        arquivo("repetido", 1, 1),
        arquivo("nan", 1, nan),
        arquivo(decomposto, 1, 1),
    };

    EXPECT_THAT(caminhos(Conferencia::mudaram(antes, agora)),
                ElementsAre("novo", "perdeu a data", "ganhou a data", "outra data", "outro tamanho",
                            "nan", decomposto));
    EXPECT_EQ(caminhos(Conferencia::mudaram({}, agora)), caminhos(agora));
    EXPECT_TRUE(Conferencia::mudaram(antes, {}).empty());
}

}  // namespace
