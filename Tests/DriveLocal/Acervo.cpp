/*
 * Keeps the catalogue of a drive-like backup store in memory: folders, file records (fichas) and,
 * for each folder and path, which record is complete and which is still uploading. An upload goes
 * from registrar, which hands out token addresses, through alvo and receber, which attach the
 * stored objects, to conferir, which checks the MD5s and calls completar to make the record the
 * current one. Methods that change folders or records work under trava_, note the changed ids and
 * end in mudou, which writes one journal line and only then deletes the replaced objects. At start
 * the journal is replayed through aplicar, and a background thread folds it into a snapshot when
 * it has grown. Tokens live only in memory, so upload and download addresses end with the process.
 */
#include "Acervo.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <set>

#include "Aleatorio.h"
#include "Minusculas.h"

namespace DriveLocal {

using nlohmann::json;

namespace {

// Upper bound on parts in one upload; partSizePara doubles the part size until the count fits.
constexpr std::int64_t maximoDePartes = 10000;
// registrar gives at most this many part addresses per file; a client gets the others through
// urlsDasPartes.
constexpr std::size_t maximoDeEnderecosNoRegistro = 50;

// Wall-clock time since the epoch. A double holds whole milliseconds exactly up to 2^53, far
// beyond present dates.
double agoraEmMilissegundos() {
    using namespace std::chrono;
    return static_cast<double>(
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// Matches whole path components: the prefix "a" holds "a/x" but not "ab/x".
bool dentroDe(const std::string& path, std::string prefixo) {
    // Trailing slashes go first, so "a/" and "a" select the same paths, and "/" becomes empty and
    // selects everything.
    while (!prefixo.empty() && prefixo.back() == '/')
        prefixo.pop_back();
    if (prefixo.empty()) return true;
    // The length test comes before the index, so path[prefixo.size()] stays inside the string.
    // With prefix "a", the path "a/x" has '/' at index 1 and matches, while "ab/x" has 'b' there
    // and does not.
    return path == prefixo ||
           (path.size() > prefixo.size() && path.compare(0, prefixo.size(), prefixo) == 0 &&
            path[prefixo.size()] == '/');
}

// Turns a hex MD5 back into its 16 raw bytes, because the checksum of a file in parts is taken
// over raw digests and not over their text. "0aff..." starts with the bytes 10 and 255. Text
// shorter than 32 digits leaves the remaining bytes zero, and a pair that does not start with a
// hex digit makes stoi throw.
std::array<unsigned char, 16> digestDoHex(const std::string& hex) {
    std::array<unsigned char, 16> digest{};
    for (std::size_t i = 0; i < digest.size() && 2 * i + 1 < hex.size(); ++i) {
        digest[i] = static_cast<unsigned char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    }
    return digest;
}

json objetoParaJson(const Objeto& objeto) {
    return {{"id", objeto.id}, {"size", objeto.size}, {"md5", objeto.md5}};
}

// The values fill Objeto by position, so their order here must follow the order of its fields. A
// missing member throws.
Objeto objetoDeJson(const json& valor) {
    return {valor.at("id").get<std::string>(), valor.at("size").get<std::int64_t>(),
            valor.at("md5").get<std::string>()};
}

// The member's array, or an empty one.
const json& lista(const json& mudanca, const char* membro) {
    // Static, so that the returned reference outlives the call. The other reference points into
    // mudanca, which must therefore live as long as the caller's loop.
    static const json vazia = json::array();
    const auto encontrado = mudanca.find(membro);
    return encontrado == mudanca.end() ? vazia : *encontrado;
}

// Files in a slice of the snapshot: the lock is held while they are written out.
constexpr int fichasPorFatia = 1000;

}  // namespace

Acervo::Acervo(const Configuracao& configuracao, std::string base)
    : configuracao_(configuracao),
      base_(std::move(base)),
      diario_(configuracao.pasta, configuracao.diarioParaCompactar),
      objetos_(configuracao.pasta / "objetos", configuracao.sumidouro) {
    // The journal is replayed before the thread exists, so this needs no lock.
    carregar();
    // A journal that is already long at start is compacted at once, without waiting for the next
    // change.
    compactar_ = diario_.cresceu();
    // Started last, since the thread uses the journal and the maps that the lines above set up.
    compactador_ = std::thread([this] { compactarEmSegundoPlano(); });
}

Acervo::~Acervo() {
    {
        // Set under the lock so the change cannot fall between the thread's test of its condition
        // and its going to sleep, which would lose the notification and leave join waiting.
        std::lock_guard trava(trava_);
        parar_ = true;
    }
    avisoDeCompactar_.notify_all();
    // The thread uses the members, so it must end before they are destroyed.
    compactador_.join();
}

// Member names must stay the ones aplicar reads, as this goes into both journal lines and
// snapshots.
json Acervo::pastaParaJson(const PastaGuardada& pasta) {
    return {{"id", pasta.id}, {"name", pasta.name}, {"at", pasta.at}};
}

// Journal form of a record, read back by fichaDeJson. The optional fields are left out when unset,
// while "partes" is written even when empty because the reader requires it. A field added to Ficha
// has to be added to both functions or it is lost at the next start.
json Acervo::fichaParaJson(const Ficha& ficha) {
    json f = {{"id", ficha.id},
              {"folderId", ficha.folderId},
              {"path", ficha.path},
              {"uploadId", ficha.uploadId},
              {"size", ficha.size},
              {"status", ficha.status},
              {"partSize", ficha.partSize},
              {"partes", json::array()},
              {"miniaturaFeita", ficha.miniaturaFeita}};
    if (ficha.lastModified) f["lastModified"] = *ficha.lastModified;
    if (ficha.corpo) f["corpo"] = objetoParaJson(*ficha.corpo);
    for (const auto& [n, objeto] : ficha.partes) {
        f["partes"].push_back({{"n", n}, {"objeto", objetoParaJson(objeto)}});
    }
    if (ficha.checksum) f["checksum"] = *ficha.checksum;
    if (ficha.miniatura) f["miniatura"] = objetoParaJson(*ficha.miniatura);
    return f;
}

// Inverse of fichaParaJson. Members fetched with at() without a contains() test are mandatory and
// throw when absent, so a new field needs such a test if older journals are still to load.
Acervo::Ficha Acervo::fichaDeJson(const json& f) {
    Ficha ficha;
    ficha.id = f.at("id");
    ficha.folderId = f.at("folderId");
    ficha.path = f.at("path");
    ficha.uploadId = f.at("uploadId");
    ficha.size = f.at("size");
    if (f.contains("lastModified")) ficha.lastModified = f.at("lastModified").get<double>();
    ficha.status = f.at("status");
    ficha.partSize = f.at("partSize");
    if (f.contains("corpo")) ficha.corpo = objetoDeJson(f.at("corpo"));
    for (const auto& parte : f.at("partes")) {
        ficha.partes[parte.at("n").get<std::int64_t>()] = objetoDeJson(parte.at("objeto"));
    }
    if (f.contains("checksum")) ficha.checksum = f.at("checksum").get<std::string>();
    if (f.contains("miniatura")) ficha.miniatura = objetoDeJson(f.at("miniatura"));
    ficha.miniaturaFeita = f.at("miniaturaFeita");
    return ficha;
}

// Rebuilds the state from the journal, then derives what the journal does not hold: the places,
// and the set of objects still in use. Anything in the object store outside that set is removed.
void Acervo::carregar() {
    diario_.ler([this](const json& mudanca) { aplicar(mudanca); });
    instanciaGravada_ = !instancia_.empty();
    // A store with no recorded instance gets a random one. It reaches the disk with the first
    // change, which is what instanciaGravada_ tracks.
    if (!instanciaGravada_) instancia_ = hexAleatorio(4);
    std::set<std::string> usados;
    auto usar = [&usados](const std::optional<Objeto>& objeto) {
        // An object with an empty id names nothing in the store, so there is nothing to keep for
        // it.
        if (objeto && !objeto->id.empty()) usados.insert(objeto->id);
    };
    for (const auto& [id, ficha] : fichas_) {
        usar(ficha.corpo);
        for (const auto& [n, objeto] : ficha.partes)
            usar(objeto);
        usar(ficha.miniatura);
        // lugares_ is not journaled; each record's status decides its slot. "ready" goes to
        // completo, and both "uploading" and "failed" go to envio, so a failed upload can still be
        // resumed after a restart.
        Lugar& lugar = lugares_[{ficha.folderId, ficha.path}];
        (ficha.status == "ready" ? lugar.completo : lugar.envio) = id;
    }
    // Must come after the whole replay: a set built from half the records would make objects in
    // use look like orphans.
    objetos_.limparOrfaos(usados);
}

// Applies one journal line or a whole snapshot, which share the same member names. Records are
// replaced whole and erasing an unknown id does nothing, so applying a change that the snapshot
// already contains gives the same result. The compactor depends on this, since changes can arrive
// while it writes.
void Acervo::aplicar(const json& mudanca) {
    if (const auto instancia = mudanca.find("instancia"); instancia != mudanca.end())
        instancia_ = instancia->get<std::string>();
    // The maximum keeps the counter from going back, so a version string is not reused for a
    // different state.
    if (const auto contador = mudanca.find("contador"); contador != mudanca.end())
        contador_ = std::max(contador_, contador->get<std::int64_t>());
    for (const auto& p : lista(mudanca, "pastas")) {
        PastaGuardada pasta{p.at("id"), p.at("name"), p.at("at").get<double>()};
        pastas_[pasta.id] = std::move(pasta);
    }
    for (const auto& id : lista(mudanca, "semPastas"))
        pastas_.erase(id.get<std::string>());
    for (const auto& f : lista(mudanca, "arquivos")) {
        Ficha ficha = fichaDeJson(f);
        fichas_[ficha.id] = std::move(ficha);
    }
    for (const auto& id : lista(mudanca, "semArquivos"))
        fichas_.erase(id.get<std::string>());
}

// Ends a change: raises the version, writes the noted folders and records as one journal line,
// then deletes the loose objects. The caller holds trava_ and has already updated the maps.
// Because everything noted goes into one line, a call that touches several files, such as
// registrar, is recorded as a unit.
void Acervo::mudou() {
    ++contador_;
    json mudanca = {{"contador", contador_}};
    if (!instanciaGravada_) mudanca["instancia"] = instancia_;
    for (const auto& id : pastasMudadas_) {
        const auto pasta = pastas_.find(id);
        // The maps as they are now decide how an id is written: still present means its full
        // current state, absent means a deletion. An id therefore lands in just one of the two
        // lists, however often it changed within the call.
        if (pasta == pastas_.end()) {
            mudanca["semPastas"].push_back(id);
        } else {
            mudanca["pastas"].push_back(pastaParaJson(pasta->second));
        }
    }
    for (const auto& id : fichasMudadas_) {
        const auto ficha = fichas_.find(id);
        if (ficha == fichas_.end()) {
            mudanca["semArquivos"].push_back(id);
        } else {
            mudanca["arquivos"].push_back(fichaParaJson(ficha->second));
        }
    }
    pastasMudadas_.clear();
    fichasMudadas_.clear();
    // Removed only once the disk no longer refers to them. When the line cannot be written they
    // stay, and the next start removes them with the other objects nothing refers to.
    const auto soltos = std::exchange(objetosSoltos_, {});
    diario_.anotar(mudanca.dump());
    // Reached only if the line was written; after a failure the next line carries the instance
    // again.
    instanciaGravada_ = true;
    for (const auto& id : soltos)
        objetos_.apagar(id);
    // compactar_ stays true until the thread has finished, so a snapshot in progress is not
    // requested a second time.
    if (!compactar_ && diario_.cresceu()) {
        compactar_ = true;
        avisoDeCompactar_.notify_all();
    }
}

// Body of the compactor thread. It writes a snapshot in slices and releases trava_ during the disk
// writes, so requests wait only while one slice is being turned into text. The snapshot may thus
// mix states from different moments, which replaying the journal's changes over it evens out, as
// aplicar sets whole records.
void Acervo::compactarEmSegundoPlano() {
    std::unique_lock trava(trava_);
    while (true) {
        avisoDeCompactar_.wait(trava, [this] { return compactar_ || parar_; });
        if (parar_) return;
        try {
            auto retrato = diario_.novoRetrato();
            json pastas = json::array();
            for (const auto& [id, pasta] : pastas_)
                pastas.push_back(pastaParaJson(pasta));
            // The JSON is put together by hand so that the file list can be written piece by piece
            // instead of being held in memory whole. The folders, the instance and the counter all
            // come from this one locked moment.
            std::string fatia = R"({"instancia":)" + json(instancia_).dump() + R"(,"contador":)" +
                                std::to_string(contador_) + R"(,"pastas":)" + pastas.dump() +
                                R"(,"arquivos":[)";
            // The id the last slice ended with: the files may change between two slices.
            std::optional<std::string> ultima;
            while (true) {
                trava.unlock();
                retrato.escrever(fatia);
                fatia.clear();
                trava.lock();
                // Going down: the journal already holds everything.
                if (parar_) return;
                // Looks the position up again by id, because an iterator kept across the unlock
                // could point to an erased record. upper_bound works even when the record with
                // that id is gone.
                auto ficha = ultima ? fichas_.upper_bound(*ultima) : fichas_.begin();
                for (int n = 0; ficha != fichas_.end() && n < fichasPorFatia; ++ficha, ++n) {
                    // The comma goes before an entry and is left out only for the very first one.
                    // If the remaining records vanish between two slices, nothing has to be taken
                    // back and the closing "]}" still fits.
                    fatia += ultima || n > 0 ? ",\n" : "\n";
                    fatia += fichaParaJson(ficha->second).dump();
                }
                // With 2500 records the slices hold 1000, 1000 and 500; the last one leaves the
                // loop unwritten and goes out together with the closing brackets.
                if (ficha == fichas_.end()) break;
                ultima = std::prev(ficha)->first;
            }
            fatia += "]}";
            trava.unlock();
            retrato.escrever(fatia);
            // Outside the lock like the other writes. An exception or a shutdown before this point
            // leaves the snapshot unfinished.
            retrato.concluir();
            trava.lock();
        } catch (const std::exception& erro) {
            // The journal stays as it was; the next snapshot folds it in.
            if (!trava.owns_lock()) trava.lock();
            std::fprintf(stderr, "fesk-drive-local: %s\n", erro.what());
        }
        // Cleared after a failure too, so the thread sleeps instead of retrying in a loop; the
        // next change asks again if the journal is still long.
        compactar_ = false;
    }
}

// The caller holds trava_ and must keep it while using the reference. Methods that only need the
// folder to exist call this for the 404 and ignore the result.
const Acervo::PastaGuardada& Acervo::pastaExistente(const std::string& folderId) const {
    auto encontrada = pastas_.find(folderId);
    if (encontrada == pastas_.end()) throw ErroDoPedido(404, "Backup não encontrado");
    return encontrada->second;
}

// The caller holds trava_; the reference is valid until the record is erased.
Acervo::Ficha& Acervo::fichaExistente(const std::string& fileId) {
    auto encontrada = fichas_.find(fileId);
    if (encontrada == fichas_.end()) throw ErroDoPedido(404, "Arquivo não encontrado");
    return encontrada->second;
}

// Keeps the part count of huge files within what one upload may have.
std::int64_t Acervo::partSizePara(std::int64_t size) const {
    // At least 1, so the division below is defined. With a configured size of 1000 and a file of
    // 25000000 bytes, the count goes from 25000 to 12500 to 6250 as the part size doubles to 4000.
    std::int64_t partSize = std::max<std::int64_t>(1, configuracao_.tamanhoDaParte);
    while ((size + partSize - 1) / partSize > maximoDePartes)
        partSize *= 2;
    return partSize;
}

// Rounds up, and gives an empty file one empty part. Only for records in parts: a single upload
// has partSize 0, which would divide by zero.
std::int64_t Acervo::contagemDePartes(const Ficha& ficha) {
    return std::max<std::int64_t>(1, (ficha.size + ficha.partSize - 1) / ficha.partSize);
}

std::int64_t Acervo::comprimentoDaParte(const Ficha& ficha, std::int64_t n) {
    std::int64_t contagem = contagemDePartes(ficha);
    // Every part but the last is full. A file of 10 bytes in parts of 4 has 3 parts, and the last
    // holds 10 - 2 * 4 = 2; an empty file's only part holds 0.
    return n < contagem ? ficha.partSize : ficha.size - (contagem - 1) * ficha.partSize;
}

// Issues a new token for a target and lists it under its file, so that completar and apagarFicha
// can withdraw it. Earlier tokens for the same target keep working. The caller holds trava_.
std::string Acervo::novoToken(Alvo alvo) {
    std::string token = hexAleatorio();
    // Uses alvo.fileId before the next line moves alvo away.
    tokensDaFicha_[alvo.fileId].push_back(token);
    tokens_[token] = std::move(alvo);
    return token;
}

std::string Acervo::enderecoDaParte(const Ficha& ficha, std::int64_t n) {
    return base_ + "armazem/" + novoToken({Alvo::Tipo::parte, ficha.id, n});
}

// Summary of all folders and of the directories inside them, or just "same" when the client
// already has this version. The sums are made anew from lugares_ on each full answer, so there are
// no running totals to keep in step.
json Acervo::indice(const std::optional<std::string>& versao) const {
    std::lock_guard trava(trava_);
    std::string atual = instancia_ + "-" + std::to_string(contador_);
    // An absent versao compares unequal to any string and so gets the full answer.
    if (versao == atual) return {{"same", true}, {"version", atual}};

    struct Soma {
        std::int64_t n{0}, s{0};
    };
    std::map<std::string, Soma> somasDasPastas;
    std::map<std::string, bool> enviando;
    std::map<Chave, Soma> somasDosDiretorios;
    for (const auto& [chave, lugar] : lugares_) {
        if (lugar.envio && fichas_.at(*lugar.envio).status == "uploading")
            enviando[chave.first] = true;
        // A path that has only an upload counts in no sum; one being replaced counts with its
        // complete version.
        if (!lugar.completo) continue;
        std::int64_t size = fichas_.at(*lugar.completo).size;
        auto& soma = somasDasPastas[chave.first];
        ++soma.n;
        soma.s += size;
        // Adds the file to each directory above it: "a/b/c.txt" counts in "a" and in "a/b". A file
        // at the root of the folder has no slash and adds to none.
        for (auto barra = chave.second.find('/'); barra != std::string::npos;
             barra = chave.second.find('/', barra + 1)) {
            auto& dir = somasDosDiretorios[{chave.first, chave.second.substr(0, barra)}];
            ++dir.n;
            dir.s += size;
        }
    }
    json backups = json::array();
    for (const auto& [id, pasta] : pastas_) {
        // operator[] gives a folder without complete files a zero sum, and likewise false for
        // enviando below.
        const Soma soma = somasDasPastas[id];
        backups.push_back({{"id", id},
                           {"name", pasta.name},
                           {"size", soma.s},
                           {"files", soma.n},
                           {"at", pasta.at},
                           {"uploading", enviando[id]}});
    }
    json dirs = json::array();
    for (const auto& [chave, soma] : somasDosDiretorios) {
        dirs.push_back({{"f", chave.first}, {"p", chave.second}, {"n", soma.n}, {"s", soma.s}});
    }
    return {{"version", atual}, {"backups", std::move(backups)}, {"dirs", std::move(dirs)}};
}

// Finds the folder named by a remote id of the form "drive:" plus folder id, or creates one. An
// existing folder keeps its stored name, whatever nome says. An id without the prefix, or of a
// folder that is gone, leads to a new folder and not to an error.
json Acervo::pasta(const std::string& nome, const std::optional<std::string>& remoteId) {
    std::lock_guard trava(trava_);
    static constexpr std::string_view prefixo = "drive:";
    if (remoteId && remoteId->starts_with(prefixo)) {
        auto existente = pastas_.find(remoteId->substr(prefixo.size()));
        if (existente != pastas_.end()) {
            return {{"folderId", existente->first}, {"name", existente->second.name}};
        }
    }
    PastaGuardada nova{hexAleatorio(8), nome, agoraEmMilissegundos()};
    pastas_[nova.id] = nova;
    pastaMudou(nova.id);
    mudou();
    return {{"folderId", nova.id}, {"name", nova.name}};
}

// Whether the held file is the one registered again: the same size and, when the request tells
// it, the same modification time (a file rewritten at its size differs only there), within the
// 2 s a client allows a copy whose file system keeps coarser times.
bool Acervo::mesmoArquivo(const Ficha& guardada, const ArquivoARegistrar& arquivo) {
    constexpr double folga = 2000;
    // When the request gives a time and the held record has none, they count as different and the
    // file is sent again. Times 1500 ms apart still match, 2500 ms apart do not.
    return guardada.size == arquivo.size &&
           (!arquivo.lastModified ||
            (guardada.lastModified &&
             std::abs(*guardada.lastModified - *arquivo.lastModified) <= folga));
}

// Decides for each file whether it is already held, can continue an earlier upload or needs a new
// record. The complete version of a path stays in place beside the new upload until completar
// replaces it, so downloads still find it in the meantime.
json Acervo::registrar(const std::string& folderId, const std::vector<ArquivoARegistrar>& files,
                       std::int64_t singleMax, bool withUrls) {
    std::lock_guard trava(trava_);
    pastaExistente(folderId);
    json respostas = json::array();
    for (const auto& arquivo : files) {
        // May create an empty place. Each way through the loop leaves it with a complete record or
        // an upload, which inventario and arquivo rely on when they take envio because completo is
        // unset.
        Lugar* lugar = &lugares_[{folderId, arquivo.path}];
        if (lugar->completo && !arquivo.force &&
            mesmoArquivo(fichas_.at(*lugar->completo), arquivo)) {
            respostas.push_back(
                {{"path", arquivo.path}, {"id", *lugar->completo}, {"state", "done"}});
            continue;
        }
        // The configured limit, when set, overrides the one the client sends. A file of exactly
        // the limit still goes as a single upload.
        bool emPartes = arquivo.size > configuracao_.limiteUnico.value_or(singleMax);
        Ficha* envio = lugar->envio ? &fichas_.at(*lugar->envio) : nullptr;
        // Only uploads in parts of the same total size continue, and with their original part
        // size, since the parts already received were cut by it. Anything else starts over under a
        // new id.
        bool retomar = envio && emPartes && envio->partSize > 0 && envio->size == arquivo.size;
        if (!retomar) {
            if (envio) {
                apagarFicha(*lugar->envio);
                // Deleting the place's last upload erases the place itself.
                lugar = &lugares_[{folderId, arquivo.path}];
            }
            Ficha ficha;
            ficha.id = hexAleatorio(8);
            ficha.folderId = folderId;
            ficha.path = arquivo.path;
            ficha.uploadId = hexAleatorio(8);
            ficha.size = arquivo.size;
            ficha.partSize = emPartes ? partSizePara(arquivo.size) : 0;
            lugar->envio = ficha.id;
            // Points into the map, because the local record has just been moved from.
            envio = &(fichas_[ficha.id] = std::move(ficha));
        }
        // Also brings a resumed upload back from "failed".
        envio->status = "uploading";
        envio->lastModified = arquivo.lastModified;
        fichaMudou(envio->id);
        json resposta = {{"path", arquivo.path}, {"id", envio->id}};
        if (!emPartes) {
            resposta["state"] = "single";
            if (withUrls) {
                resposta["url"] =
                    base_ + "armazem/" + novoToken({Alvo::Tipo::arquivo, envio->id, 0});
            }
        } else {
            resposta["state"] = "multipart";
            resposta["uploadId"] = envio->uploadId;
            resposta["partSize"] = envio->partSize;
            // Parts already received, with their MD5s, so that the client can skip them.
            json feitas = json::array();
            for (const auto& [n, objeto] : envio->partes) {
                feitas.push_back({{"n", n}, {"etag", objeto.md5}, {"size", objeto.size}});
            }
            resposta["done"] = std::move(feitas);
            if (withUrls) {
                json enderecos = json::array();
                // Walks part numbers from 1 and skips those received, so a resumed upload gets
                // addresses for its first missing parts.
                for (std::int64_t n = 1; n <= contagemDePartes(*envio) &&
                                         enderecos.size() < maximoDeEnderecosNoRegistro;
                     ++n) {
                    if (!envio->partes.contains(n)) {
                        enderecos.push_back({{"n", n}, {"url", enderecoDaParte(*envio, n)}});
                    }
                }
                resposta["partUrls"] = std::move(enderecos);
            }
        }
        respostas.push_back(std::move(resposta));
    }
    mudou();
    return {{"files", std::move(respostas)}};
}

// Addresses for chosen parts, for uploads whose registration did not list them all. Parts already
// received may be asked for again; receber then replaces the old object.
json Acervo::urlsDasPartes(const std::string& fileId, const std::vector<std::int64_t>& partes) {
    std::lock_guard trava(trava_);
    Ficha& ficha = fichaExistente(fileId);
    if (ficha.partSize == 0 || ficha.status == "ready") {
        throw ErroDoPedido(409, "Arquivo sem envio em partes");
    }
    json urls = json::array();
    for (std::int64_t n : partes) {
        if (n < 1 || n > contagemDePartes(ficha)) throw ErroDoPedido(400, "Parte inexistente");
        urls.push_back(enderecoDaParte(ficha, n));
    }
    return {{"urls", std::move(urls)}};
}

// Counterpart of urlsDasPartes for files sent whole, which are the records with partSize 0.
json Acervo::destinoUnico(const std::string& fileId) {
    std::lock_guard trava(trava_);
    Ficha& ficha = fichaExistente(fileId);
    if (ficha.partSize != 0 || ficha.status == "ready") {
        throw ErroDoPedido(409, "Arquivo sem envio único");
    }
    return {{"url", base_ + "armazem/" + novoToken({Alvo::Tipo::arquivo, ficha.id, 0})}};
}

// Each request gets its own verdict, so one bad file does not stop the others, and a single
// journal line covers all of them.
json Acervo::conferir(const std::vector<PedidoDeConferencia>& pedidos) {
    std::lock_guard trava(trava_);
    json resultados = json::array();
    for (const auto& pedido : pedidos)
        resultados.push_back(conferirUm(pedido));
    mudou();
    return {{"results", std::move(resultados)}};
}

// Compares what the client says it sent with what was received. On refusal "redo" tells how much
// to repeat: "restart" for a new registration, "file" for the whole file, or an array with the
// numbers of the bad parts. Confirming a file that is already "ready" answers ok and changes
// nothing, so a client may repeat the request.
json Acervo::conferirUm(const PedidoDeConferencia& pedido) {
    auto recusa = [&pedido](json redo, const std::string& motivo) {
        return json{{"id", pedido.id}, {"ok", false}, {"redo", std::move(redo)}, {"error", motivo}};
    };
    auto encontrada = fichas_.find(pedido.id);
    if (encontrada == fichas_.end()) return recusa("restart", "Envio desconhecido");
    Ficha& ficha = encontrada->second;

    if (ficha.partSize == 0) {
        if (!pedido.md5) return recusa("file", "MD5 ausente");
        if (!ficha.corpo) return recusa("file", "Arquivo não recebido");
        if (ficha.corpo->size != ficha.size) return recusa("file", "Tamanho não confere");
        // Only the client's text is lowercased; the stored MD5 is compared as it is.
        if (minusculas(*pedido.md5) != ficha.corpo->md5) return recusa("file", "MD5 não confere");
        if (ficha.status != "ready") completar(ficha, ficha.corpo->md5);
        return {{"id", pedido.id}, {"ok", true}};
    }

    if (!pedido.parts) return recusa("file", "Partes ausentes");
    std::int64_t contagem = contagemDePartes(ficha);
    // Checked before the loop, which indexes the client's list by part number up to contagem.
    if (static_cast<std::int64_t>(pedido.parts->size()) != contagem) {
        return recusa("restart", "Número de partes não confere");
    }
    json refazer = json::array();
    Md5 md5DasPartes;
    for (std::int64_t n = 1; n <= contagem; ++n) {
        auto parte = ficha.partes.find(n);
        // A part counts only when it was received, has the length its position demands and matches
        // the client's MD5. All parts are examined, so the client learns of every bad one in a
        // single answer.
        bool confere = parte != ficha.partes.end() &&
                       parte->second.size == comprimentoDaParte(ficha, n) &&
                       parte->second.md5 == minusculas((*pedido.parts)[n - 1]);
        if (!confere) {
            refazer.push_back(n);
        } else {
            auto digest = digestDoHex(parte->second.md5);
            // Parts are fed in ascending order, as the final checksum depends on it. If one part
            // fails the partial sum is dropped.
            md5DasPartes.adicionar(digest.data(), digest.size());
        }
    }
    if (!refazer.empty()) return recusa(std::move(refazer), "Partes não conferem");
    if (ficha.status != "ready") {
        // The checksum of a file in parts is the MD5 of its parts' raw MD5s, a dash and the count,
        // for example "<32 hex digits>-3", and so differs from the MD5 of the whole content.
        completar(ficha, md5DasPartes.hex() + "-" + std::to_string(contagem));
    }
    return {{"id", pedido.id}, {"ok", true}};
}

// Makes the record the current one for its path: drops the version it replaces, moves it from
// envio to completo and withdraws its upload tokens. The caller holds trava_, has the record in
// fichas_ and calls mudou afterwards.
void Acervo::completar(Ficha& ficha, std::string checksum) {
    ficha.status = "ready";
    ficha.checksum = std::move(checksum);
    Chave chave{ficha.folderId, ficha.path};
    auto anterior = lugares_[chave].completo;
    // The test on the id keeps the record from deleting itself.
    if (anterior && *anterior != ficha.id) apagarFicha(*anterior);
    // Looked up again because apagarFicha erases a place left empty. That happens when guardar
    // replaces a complete file: its new record was never entered as an upload, so the old one is
    // all the place held.
    Lugar& lugar = lugares_[chave];
    lugar.completo = ficha.id;
    if (lugar.envio == ficha.id) lugar.envio.reset();
    // The upload's addresses end with it, as a completed upload's would; a thumbnail's stay.
    auto& tokens = tokensDaFicha_[ficha.id];
    std::erase_if(tokens, [this](const std::string& token) {
        auto alvo = tokens_.find(token);
        if (alvo != tokens_.end() && alvo->second.tipo == Alvo::Tipo::miniatura) return false;
        if (alvo != tokens_.end()) tokens_.erase(alvo);
        return true;
    });
    if (tokens.empty()) tokensDaFicha_.erase(ficha.id);
    // A folder's time moves when a file in it completes, not when an upload starts.
    pastas_.at(ficha.folderId).at = agoraEmMilissegundos();
    fichaMudou(ficha.id);
    pastaMudou(ficha.folderId);
}

// Takes a record out of every structure that refers to it. Its objects are only queued, so the
// caller must go on to mudou. The id is taken by value because registrar passes the string inside
// the place, which is reset below while the id is still needed. An unknown id does nothing.
void Acervo::apagarFicha(std::string fileId) {
    auto encontrada = fichas_.find(fileId);
    if (encontrada == fichas_.end()) return;
    fichaMudou(fileId);
    Ficha& ficha = encontrada->second;
    if (ficha.corpo) objetosSoltos_.push_back(ficha.corpo->id);
    for (const auto& [n, objeto] : ficha.partes)
        objetosSoltos_.push_back(objeto.id);
    if (ficha.miniatura) objetosSoltos_.push_back(ficha.miniatura->id);
    auto lugar = lugares_.find({ficha.folderId, ficha.path});
    if (lugar != lugares_.end()) {
        if (lugar->second.completo == fileId) lugar->second.completo.reset();
        if (lugar->second.envio == fileId) lugar->second.envio.reset();
        // A place holding neither version is erased, so code that walks lugares_ can count on
        // finding a record in it.
        if (!lugar->second.completo && !lugar->second.envio) lugares_.erase(lugar);
    }
    for (const auto& token : tokensDaFicha_[fileId])
        tokens_.erase(token);
    tokensDaFicha_.erase(fileId);
    auto download = tokenDeDownload_.find(fileId);
    if (download != tokenDeDownload_.end()) {
        // Covers the lasting download tokens; those handed out per listing stay, and leitura
        // refuses them once the record is gone.
        downloadDoToken_.erase(download->second);
        tokenDeDownload_.erase(download);
    }
    fichas_.erase(encontrada);
}

// Allowed in any status, since a thumbnail may arrive before or after the file itself is complete.
json Acervo::destinoDaMiniatura(const std::string& fileId) {
    std::lock_guard trava(trava_);
    Ficha& ficha = fichaExistente(fileId);
    return {{"url", "armazem/" + novoToken({Alvo::Tipo::miniatura, ficha.id, 0})}};
}

// Records the client's word that the thumbnail is done, accepted only once receber has stored one.
json Acervo::miniaturaFeita(const std::string& fileId) {
    std::lock_guard trava(trava_);
    Ficha& ficha = fichaExistente(fileId);
    if (!ficha.miniatura) throw ErroDoPedido(409, "Miniatura não recebida");
    ficha.miniaturaFeita = true;
    fichaMudou(fileId);
    mudou();
    return json::object();
}

json Acervo::marcarFalha(const std::vector<std::string>& ids) {
    std::lock_guard trava(trava_);
    for (const auto& id : ids) {
        auto encontrada = fichas_.find(id);
        // Unknown ids are skipped and complete files stay "ready". The parts received so far are
        // kept, so registrar can resume from them.
        if (encontrada != fichas_.end() && encontrada->second.status != "ready") {
            encontrada->second.status = "failed";
            fichaMudou(id);
        }
    }
    mudou();
    return json::object();
}

// Lists one entry per path under the prefix, in path order, including uploads that are unfinished
// or failed.
json Acervo::inventario(const std::string& folderId, const std::string& prefixo) const {
    std::lock_guard trava(trava_);
    pastaExistente(folderId);
    json files = json::array();
    // Keys are ordered by folder and then path, and the empty path sorts first, so this is where
    // the folder's range starts; it ends at the first key with another folder id.
    for (auto it = lugares_.lower_bound({folderId, ""});
         it != lugares_.end() && it->first.first == folderId; ++it) {
        if (!dentroDe(it->first.second, prefixo)) continue;
        const Ficha& ficha =
            fichas_.at(it->second.completo ? *it->second.completo : *it->second.envio);
        json arquivo = {{"path", ficha.path}, {"size", ficha.size}, {"status", ficha.status}};
        if (ficha.checksum) arquivo["checksum"] = *ficha.checksum;
        if (ficha.partSize > 0) arquivo["partSize"] = ficha.partSize;
        if (ficha.lastModified) arquivo["lastModified"] = *ficha.lastModified;
        files.push_back(std::move(arquivo));
    }
    return {{"files", std::move(files)}};
}

json Acervo::descartar(const std::string& folderId, const std::vector<std::string>& paths,
                       bool tudo) {
    std::lock_guard trava(trava_);
    pastaExistente(folderId);
    // Ids are collected first and deleted afterwards, because apagarFicha erases places and would
    // invalidate the iterator of the walk below.
    std::vector<std::string> apagar;
    std::int64_t apagados = 0;
    auto juntar = [&](const Lugar& lugar) {
        ++apagados;
        if (lugar.completo) apagar.push_back(*lugar.completo);
        if (lugar.envio) apagar.push_back(*lugar.envio);
    };
    if (tudo) {
        for (auto it = lugares_.lower_bound({folderId, ""});
             it != lugares_.end() && it->first.first == folderId; ++it) {
            juntar(it->second);
        }
        // The folder and its files leave in the same journal line, so a restart cannot find files
        // whose folder is gone.
        pastas_.erase(folderId);
        pastaMudou(folderId);
    } else {
        for (const auto& path : paths) {
            auto lugar = lugares_.find({folderId, path});
            if (lugar != lugares_.end()) juntar(lugar->second);
        }
    }
    for (const auto& id : apagar)
        apagarFicha(id);
    mudou();
    return {{"deleted", apagados}};
}

json Acervo::espaco() const {
    std::lock_guard trava(trava_);
    std::int64_t usado = 0;
    // Only complete versions count towards the used space; uploads in progress do not.
    for (const auto& [chave, lugar] : lugares_) {
        if (lugar.completo) usado += fichas_.at(*lugar.completo).size;
    }
    json resposta = {{"used", usado}};
    if (configuracao_.limiteDeEspaco) resposta["limit"] = *configuracao_.limiteDeEspaco;
    return resposta;
}

// Search over folder names and, with subs, directory names, ignoring case. It takes no lock
// itself: indice takes trava_ and releases it, and the rest works on the returned copy.
json Acervo::backups(const std::string& busca, bool todos, bool subs) const {
    json indiceAtual = indice(std::nullopt);
    std::string procurado = minusculas(busca);
    auto combina = [&procurado](const std::string& texto) {
        return minusculas(texto).find(procurado) != std::string::npos;
    };
    std::map<std::string, json> pastas;
    json linhas = json::array();
    for (const auto& pasta : indiceAtual["backups"]) {
        // Filled for unlisted folders too, since a directory row below needs its folder's name and
        // time.
        pastas[pasta["id"]] = pasta;
        bool listavel = todos || (!pasta["uploading"].get<bool>() && pasta["files"].get<int>() > 0);
        if (listavel && combina(pasta["name"])) {
            linhas.push_back({{"id", pasta["id"]},
                              {"name", pasta["name"]},
                              {"size", pasta["size"]},
                              {"files", pasta["files"]},
                              {"at", pasta["at"]}});
        }
    }
    if (!subs) return {{"backups", std::move(linhas)}};
    for (const auto& dir : indiceAtual["dirs"]) {
        const std::string p = dir["p"];
        const json& pasta = pastas[dir["f"]];
        // For "fotos/2023" this gives "2023". With no slash, rfind returns npos, npos + 1 wraps to
        // 0 and the whole path is the name.
        std::string nome = p.substr(p.rfind('/') + 1);
        if (!combina(nome)) continue;
        linhas.push_back({{"id", dir["f"].get<std::string>() + ":" + p},
                          {"name", nome},
                          {"size", dir["s"]},
                          {"files", dir["n"]},
                          {"at", pasta["at"]},
                          {"folderId", dir["f"]},
                          {"prefix", p},
                          {"parent", pasta["name"]}});
    }
    return {{"backups", std::move(linhas)}};
}

// Complete files of a folder under a prefix, in path order. The pointers lead into the maps, so
// the caller must hold trava_ for as long as it uses them.
std::vector<std::pair<const Acervo::Chave*, const Acervo::Ficha*>> Acervo::completos(
    const std::string& folderId, const std::string& prefixo) const {
    std::vector<std::pair<const Chave*, const Ficha*>> lista;
    for (auto it = lugares_.lower_bound({folderId, ""});
         it != lugares_.end() && it->first.first == folderId; ++it) {
        if (it->second.completo && dentroDe(it->first.second, prefixo)) {
            lista.emplace_back(&it->first, &fichas_.at(*it->second.completo));
        }
    }
    return lista;
}

// One page of a folder's downloads. "total" counts all matching files, not those on the page: with
// 120 files, offset 100 and limit 50, the page has 20 entries and the total is 120.
json Acervo::baixar(const std::string& folderId, std::int64_t offset, std::int64_t limit,
                    const std::optional<std::string>& prefixo) {
    std::lock_guard trava(trava_);
    const PastaGuardada& pasta = pastaExistente(folderId);
    auto lista = completos(folderId, prefixo.value_or(""));
    json files = json::array();
    auto total = static_cast<std::int64_t>(lista.size());
    // The number of listings so far serves as the new one's number: 0, then 1, and so on. All
    // tokens of this answer share its download counter.
    const auto listagem = static_cast<std::int64_t>(downloadsDaListagem_.size());
    if (configuracao_.downloadsPorListagem) downloadsDaListagem_[listagem] = 0;
    for (std::int64_t i = offset; i < total && i < offset + limit; ++i) {
        const Ficha& ficha = *lista[static_cast<std::size_t>(i)].second;
        std::string token;
        if (configuracao_.downloadsPorListagem) {
            // Addresses that expire: every answer hands out new ones.
            token = hexAleatorio();
            downloadDoToken_[token] = ficha.id;
            listagemDoToken_[token] = listagem;
        } else {
            // operator[] yields an empty string for a file with no token yet. Otherwise the file
            // keeps its address from one listing to the next.
            token = tokenDeDownload_[ficha.id];
            if (token.empty()) {
                token = hexAleatorio();
                tokenDeDownload_[ficha.id] = token;
                downloadDoToken_[token] = ficha.id;
            }
        }
        // The checksum can be dereferenced because completar sets it together with the "ready"
        // status.
        json arquivo = {{"id", ficha.id},
                        {"path", ficha.path},
                        {"size", ficha.size},
                        {"checksum", *ficha.checksum},
                        {"url", base_ + "baixar/" + token}};
        if (ficha.partSize > 0) arquivo["partSize"] = ficha.partSize;
        if (ficha.lastModified) arquivo["lastModified"] = *ficha.lastModified;
        files.push_back(std::move(arquivo));
    }
    return {{"folder", {{"name", pasta.name}}}, {"files", std::move(files)}, {"total", total}};
}

// Returns a copy, so the caller can take in the upload without holding the lock. The file may
// change meanwhile, which is why receber checks it again.
std::optional<Alvo> Acervo::alvo(const std::string& token) const {
    std::lock_guard trava(trava_);
    auto encontrado = tokens_.find(token);
    if (encontrado == tokens_.end()) return std::nullopt;
    return encontrado->second;
}

// Attaches an object, already written to the store, to the record its token named. An object for a
// file that is gone, or already complete, is turned away; a thumbnail is still accepted after
// completion.
void Acervo::receber(const Alvo& alvo, Objeto objeto) {
    std::lock_guard trava(trava_);
    auto encontrada = fichas_.find(alvo.fileId);
    bool aceito = encontrada != fichas_.end() &&
                  (alvo.tipo == Alvo::Tipo::miniatura || encontrada->second.status != "ready");
    if (!aceito) {
        // Deleted at once instead of queued, as no journal line ever referred to it.
        objetos_.apagar(objeto.id);
        return;
    }
    Ficha& ficha = encontrada->second;
    std::optional<Objeto>* lugar = nullptr;
    if (alvo.tipo == Alvo::Tipo::parte) {
        auto anterior = ficha.partes.find(alvo.n);
        // Sending a part again replaces it, and the old object goes once mudou has written the
        // line.
        if (anterior != ficha.partes.end()) objetosSoltos_.push_back(anterior->second.id);
        ficha.partes[alvo.n] = std::move(objeto);
    } else {
        lugar = alvo.tipo == Alvo::Tipo::arquivo ? &ficha.corpo : &ficha.miniatura;
        if (*lugar) objetosSoltos_.push_back((*lugar)->id);
        *lugar = std::move(objeto);
    }
    fichaMudou(ficha.id);
    mudou();
}

// Resolves a download token to the stored pieces of its file. For a token from a listing with a
// limit, each successful call uses up one of the downloads that the whole listing shares: with a
// limit of 2, the third is refused whichever file it asks for.
std::optional<Leitura> Acervo::leitura(const std::string& token) const {
    std::lock_guard trava(trava_);
    auto encontrado = downloadDoToken_.find(token);
    if (encontrado == downloadDoToken_.end()) return std::nullopt;
    // Expiring tokens are not dropped with their file.
    const auto existente = fichas_.find(encontrado->second);
    if (existente == fichas_.end()) return std::nullopt;
    const auto listagem = listagemDoToken_.find(token);
    if (listagem != listagemDoToken_.end()) {
        int& servidos = downloadsDaListagem_.at(listagem->second);
        if (servidos >= *configuracao_.downloadsPorListagem) return std::nullopt;
        ++servidos;
    }
    const Ficha& ficha = existente->second;
    Leitura leitura;
    leitura.size = ficha.size;
    leitura.guardado = !objetos_.sumidouro();
    if (ficha.corpo)
        leitura.trechos.emplace_back(objetos_.caminho(ficha.corpo->id), ficha.corpo->size);
    // The map is ordered by part number, so the pieces come out in file order.
    for (const auto& [n, objeto] : ficha.partes) {
        leitura.trechos.emplace_back(objetos_.caminho(objeto.id), objeto.size);
    }
    return leitura;
}

// Takes no lock here, because pasta does.
std::string Acervo::criarPasta(const std::string& nome) {
    return pasta(nome, std::nullopt)["folderId"];
}

// Stores a whole file in one step, ending in the same state as an upload that was registered,
// received and checked. With tamanhoDaParte the content is cut into parts and gets the dashed
// checksum that conferirUm would compute.
std::string Acervo::guardar(const std::string& folderId, const std::string& path,
                            std::string_view conteudo, std::optional<std::int64_t> tamanhoDaParte,
                            std::optional<double> lastModified) {
    std::lock_guard trava(trava_);
    pastaExistente(folderId);
    Ficha ficha;
    ficha.id = hexAleatorio(8);
    ficha.folderId = folderId;
    ficha.path = path;
    ficha.uploadId = hexAleatorio(8);
    ficha.size = static_cast<std::int64_t>(conteudo.size());
    ficha.lastModified = lastModified;
    ficha.status = "uploading";
    std::string checksum;
    if (tamanhoDaParte) {
        ficha.partSize = std::max<std::int64_t>(1, *tamanhoDaParte);
        Md5 md5DasPartes;
        std::int64_t contagem = contagemDePartes(ficha);
        for (std::int64_t n = 1; n <= contagem; ++n) {
            auto inicio = static_cast<std::size_t>((n - 1) * ficha.partSize);
            auto comprimento = static_cast<std::size_t>(comprimentoDaParte(ficha, n));
            Objeto objeto = objetos_.gravar(conteudo.substr(inicio, comprimento));
            auto digest = digestDoHex(objeto.md5);
            md5DasPartes.adicionar(digest.data(), digest.size());
            ficha.partes[n] = std::move(objeto);
        }
        checksum = md5DasPartes.hex() + "-" + std::to_string(contagem);
    } else {
        ficha.corpo = objetos_.gravar(conteudo);
        checksum = ficha.corpo->md5;
    }
    // Only a pending upload is dropped here; a complete version is replaced by completar.
    if (auto envio = lugares_[{folderId, path}].envio) apagarFicha(*envio);
    // Copied before the record is moved into the map.
    std::string id = ficha.id;
    completar(fichas_[id] = std::move(ficha), std::move(checksum));
    mudou();
    return id;
}

// A partSize of 0 marks a single upload internally and goes out as no value.
Arquivo Acervo::paraArquivo(const Ficha& ficha) const {
    return {ficha.id,
            ficha.folderId,
            ficha.path,
            ficha.size,
            ficha.status,
            ficha.checksum,
            ficha.partSize > 0 ? std::optional(ficha.partSize) : std::nullopt,
            ficha.lastModified,
            ficha.miniaturaFeita};
}

std::optional<Arquivo> Acervo::arquivo(const std::string& folderId, const std::string& path) const {
    std::lock_guard trava(trava_);
    auto lugar = lugares_.find({folderId, path});
    if (lugar == lugares_.end()) return std::nullopt;
    // The complete version wins over a newer upload of the same path.
    const auto& id = lugar->second.completo ? *lugar->second.completo : *lugar->second.envio;
    return paraArquivo(fichas_.at(id));
}

std::optional<std::string> Acervo::conteudo(const std::string& folderId,
                                            const std::string& path) const {
    std::lock_guard trava(trava_);
    auto lugar = lugares_.find({folderId, path});
    if (lugar == lugares_.end() || !lugar->second.completo || objetos_.sumidouro()) {
        return std::nullopt;
    }
    const Ficha& ficha = fichas_.at(*lugar->second.completo);
    // A record has either one body or parts, so one of the two steps adds nothing. Parts are
    // joined in ascending order.
    std::string bytes = ficha.corpo ? objetos_.ler(ficha.corpo->id) : std::string();
    for (const auto& [n, objeto] : ficha.partes)
        bytes += objetos_.ler(objeto.id);
    return bytes;
}

std::optional<std::string> Acervo::miniatura(const std::string& fileId) const {
    std::lock_guard trava(trava_);
    auto encontrada = fichas_.find(fileId);
    if (encontrada == fichas_.end() || !encontrada->second.miniatura || objetos_.sumidouro()) {
        return std::nullopt;
    }
    return objetos_.ler(encontrada->second.miniatura->id);
}

bool Acervo::remover(const std::string& folderId, const std::string& path) {
    std::lock_guard trava(trava_);
    auto lugar = lugares_.find({folderId, path});
    if (lugar == lugares_.end()) return false;
    // A copy, since deleting the first record may erase the place before the second id has been
    // read.
    Lugar achado = lugar->second;
    if (achado.completo) apagarFicha(*achado.completo);
    if (achado.envio) apagarFicha(*achado.envio);
    mudou();
    return true;
}

// The same string indice compares against, such as "ab12-7" for instance "ab12" after change 7.
std::string Acervo::versao() const {
    std::lock_guard trava(trava_);
    return instancia_ + "-" + std::to_string(contador_);
}

}  // namespace DriveLocal
