#include "ClienteDeTeste.h"

#include <algorithm>

#include <httplib.h>

#include <openssl/evp.h>

namespace DriveLocalTestes {

using nlohmann::json;

namespace {

Resposta converter(const httplib::Result& resultado) {
    Resposta resposta;
    // A transfer without an answer keeps the default status 0 and an empty body, so it cannot be
    // mistaken for an HTTP status.
    if (!resultado) return resposta;
    resposta.status = resultado->status;
    resposta.corpo = resultado->body;
    for (const auto& [nome, valor] : resultado->headers) {
        std::string minusculo = nome;
        std::transform(minusculo.begin(), minusculo.end(), minusculo.begin(), ::tolower);
        // Lower-casing lets a test look up "etag" whatever case the server used. The map holds one
        // value per name, so a header that comes twice keeps the value met last.
        resposta.cabecalhos[minusculo] = valor;
    }
    return resposta;
}

httplib::Client conectar(int porta) {
    httplib::Client http("127.0.0.1", porta);
    // Without this, small writes may be held back until earlier ones are acknowledged, which would
    // slow tests that make many short requests.
    http.set_tcp_nodelay(true);
    // In seconds. A read that gets no data for this long fails, and the call ends as status 0
    // instead of hanging the test.
    http.set_read_timeout(30);
    return http;
}

// No key means no Authorization header at all, which is not the same as an empty one.
httplib::Headers comChave(const std::optional<std::string>& chave) {
    httplib::Headers cabecalhos;
    if (chave) cabecalhos.emplace("Authorization", "Bearer " + *chave);
    return cabecalhos;
}

}  // namespace

Cliente::Cliente(std::string base, std::string chave)
    : base_(std::move(base)),
      chave_(std::move(chave)),
      porta_(std::stoi(base_.substr(base_.rfind(':') + 1))) {}

std::string Cliente::caminhoDe(const std::string& endereco) const {
    if (endereco.rfind("http://", 0) != 0)
        return endereco.front() == '/' ? endereco : "/" + endereco;
    return endereco.substr(endereco.find('/', std::string("http://").size()));
}

Resposta Cliente::postar(const std::string& caminho, const std::string& corpo,
                         std::optional<std::string> chave) const {
    httplib::Client http = conectar(porta_);
    return converter(http.Post(caminhoDe(caminho), comChave(chave), corpo, "application/json"));
}

// All steps share one route and are told apart by the "step" field of the body. A prefix of "/x"
// sends to "/x/api/qv/drive".
Resposta Cliente::passo(const json& corpo, const std::string& prefixo) const {
    return postar(prefixo + "/api/qv/drive", corpo.dump(), chave_);
}

Resposta Cliente::obter(const std::string& endereco, std::optional<std::string> chave) const {
    httplib::Client http = conectar(porta_);
    return converter(http.Get(caminhoDe(endereco), comChave(chave)));
}

// Sends no key: the address handed out by a registration is enough.
Resposta Cliente::enviar(const std::string& endereco, const std::string& corpo) const {
    httplib::Client http = conectar(porta_);
    return converter(http.Put(caminhoDe(endereco), corpo, "application/octet-stream"));
}

// The order of the members matters at the end of a test: cliente and servidor are destroyed before
// pasta, so the server is gone before its folder object. The list of keys must not be empty, as
// the client takes the first.
ComServidor::ComServidor(DriveLocal::Configuracao config) : configuracao(std::move(config)) {
    if (configuracao.pasta.empty()) configuracao.pasta = pasta / "dados";
    servidor = std::make_unique<DriveLocal::Servidor>(configuracao);
    cliente = std::make_unique<Cliente>(servidor->base(), configuracao.chaves.front());
}

json ComServidor::ok(const json& corpo) const {
    Resposta resposta = cliente->passo(corpo);
    // A wrong status marks the test as failed but lets it go on. The caller then gets an empty
    // object, where a lookup such as ["files"] gives null.
    EXPECT_EQ(resposta.status, 200) << corpo.dump() << " -> " << resposta.corpo;
    return resposta.status == 200 ? resposta.json() : json::object();
}

json ComServidor::registrar(const std::string& folderId, const json& files,
                            std::int64_t singleMax) const {
    return ok({{"step", "register"},
               {"folderId", folderId},
               {"files", files},
               {"singleMax", singleMax},
               {"withUrls", true}})["files"];
}

std::string ComServidor::novaPasta(const std::string& nome) const {
    return ok({{"step", "folder"}, {"name", nome}})["folderId"];
}

std::string ComServidor::enviarInteiro(const std::string& folderId, const std::string& path,
                                       const std::string& conteudo) const {
    // The nested braces make a JSON array of one object, so the answer's entry for it is at index
    // 0.
    json registro = registrar(folderId, {{{"path", path}, {"size", conteudo.size()}}})[0];
    EXPECT_EQ(cliente->enviar(registro["url"], conteudo).status, 200);
    json conferencia =
        ok({{"step", "verify"}, {"files", {{{"id", registro["id"]}, {"md5", md5(conteudo)}}}}});
    EXPECT_TRUE(conferencia["results"][0]["ok"].get<bool>()) << conferencia.dump();
    return registro["id"];
}

std::string ComServidor::enviarEmPartes(const std::string& folderId, const std::string& path,
                                        const std::string& conteudo) const {
    // The last argument is singleMax: with a limit of 1 byte, content of two bytes or more is
    // registered for sending in parts.
    json registro = registrar(folderId, {{{"path", path}, {"size", conteudo.size()}}}, 1)[0];
    auto partSize = registro["partSize"].get<std::size_t>();
    json hexes = json::array();
    // Part numbers start at 1 and the last part holds the rest: with a part size of 1024, 2500
    // bytes go as 1024, 1024 and 452. The digests are collected in the same order.
    for (std::size_t inicio = 0, n = 1; inicio < conteudo.size(); inicio += partSize, ++n) {
        std::string parte = conteudo.substr(inicio, partSize);
        json urls = ok({{"step", "parts"}, {"fileId", registro["id"]}, {"parts", {n}}})["urls"];
        EXPECT_EQ(cliente->enviar(urls[0], parte).status, 200);
        hexes.push_back(md5(parte));
    }
    json conferencia =
        ok({{"step", "verify"}, {"files", {{{"id", registro["id"]}, {"parts", hexes}}}}});
    EXPECT_TRUE(conferencia["results"][0]["ok"].get<bool>()) << conferencia.dump();
    return registro["id"];
}

// Returns the 16 raw bytes, not text. They may include zeros, so the string is built from an
// explicit length.
std::string md5Binario(const std::string& dados) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int tamanho = 0;
    EVP_Digest(dados.data(), dados.size(), digest, &tamanho, EVP_md5(), nullptr);
    return std::string(reinterpret_cast<const char*>(digest), tamanho);
}

std::string md5(const std::string& dados) {
    static constexpr char digitos[] = "0123456789abcdef";
    std::string hex;
    // The loop variable must be unsigned: a negative char would index before the start of digitos.
    // The byte 0xA7 gives "a7".
    for (unsigned char byte : md5Binario(dados)) {
        hex += digitos[byte >> 4];
        hex += digitos[byte & 0x0f];
    }
    return hex;
}

std::string md5EmPartes(const std::string& dados, std::size_t tamanhoDaParte) {
    std::string digests;
    std::size_t partes = 0;
    // The test on partes makes empty data count as one empty part, so its result ends in "-1";
    // 2500 bytes in parts of 1024 end in "-3". A part size of zero would never get through data
    // that is not empty.
    for (std::size_t inicio = 0; inicio < dados.size() || partes == 0; inicio += tamanhoDaParte) {
        digests += md5Binario(dados.substr(inicio, tamanhoDaParte));
        ++partes;
    }
    return md5(digests) + "-" + std::to_string(partes);
}

std::string bytesDeTeste(std::size_t tamanho) {
    std::string bytes(tamanho, '\0');
    // The fixed seed gives the same bytes on every run. It must not be zero, because the shifts
    // and xors below would leave zero unchanged.
    std::uint32_t estado = 2463534242u;
    for (auto& byte : bytes) {
        estado ^= estado << 13;
        estado ^= estado >> 17;
        estado ^= estado << 5;
        // Each byte takes one step of a 32-bit xorshift generator and keeps its low eight bits.
        byte = static_cast<char>(estado);
    }
    return bytes;
}

}  // namespace DriveLocalTestes
