#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Servidor.h"

namespace {

constexpr std::string_view ajuda = R"(uso: fesk-drive-local --pasta PASTA [opções]

Um serviço fesk.drive local, em 127.0.0.1, para testes, medições e para experimentar o app.

  --pasta PASTA        pasta de dados (metadados e objetos); criada se faltar; obrigatória
  --porta N            porta em 127.0.0.1 (padrão: 0, uma porta livre)
  --chave TEXTO        chave de acesso aceita; repita para aceitar várias; "-" lê
                       a chave de uma linha da entrada padrão, fora da lista de
                       processos (padrão: fsk_chave-de-teste)
  --email TEXTO        e-mail da conta (padrão: teste@fesk.local)
  --limite BYTES       limite de espaço da conta (padrão: sem limite)
  --parte BYTES        tamanho das partes de envios em partes (padrão: 8388608)
  --limite-unico BYTES envia em partes todo arquivo acima deste tamanho, qualquer que seja
                       o "singleMax" do cliente (padrão: o do cliente)
  --sumidouro          guarda só tamanho e MD5 dos envios, nunca os bytes (para medições)
  --compactar-apos BYTES
                       grava um novo estado.json quando o diário passa de BYTES e do
                       tamanho do estado (padrão: 67108864)
  --downloads PASTA    pasta servida em downloads/ (manifesto fesk.notch.json e arquivos)
  --detalhado          uma linha por pedido na saída de erros
  --controle           ativa as rotas /_controle/ (só de loopback) para roteiros de falhas:
                         POST   /_controle/falhas   {"rota": "step:verify", "aPartirDe": 1,
                                                     "vezes": 1, "status": 503, ...}
                         DELETE /_controle/falhas
                         POST   /_controle/soltar[?rota=...]  (solta os pedidos retidos por
                                "segurar": true; com rota, só os dessa rota)
                         GET    /_controle/pedidos[?rota=...]  (os pedidos recebidos;
                                só com --controle eles ficam guardados)
                         DELETE /_controle/pedidos
  --help               mostra esta ajuda

Os metadados ficam em PASTA/estado.json e no diário das mudanças feitas desde então
(PASTA/diario-N.jsonl), gravado antes de cada resposta: nada que foi respondido se perde
se o processo terminar, nem com SIGKILL (só uma queda de energia pode perder algo).

Ao começar escreve o endereço base numa linha da saída padrão; termina com SIGINT ou SIGTERM.
)";

std::int64_t numero(const std::string& opcao, const std::string& texto) {
    std::size_t usados = 0;
    std::int64_t valor = std::stoll(texto, &usados);
    if (usados != texto.size() || valor < 0) throw std::invalid_argument(opcao);
    return valor;
}

DriveLocal::Configuracao lerArgumentos(int argc, char** argv) {
    DriveLocal::Configuracao configuracao;
    bool chavesPadrao = true;
    for (int i = 1; i < argc; ++i) {
        std::string opcao = argv[i];
        auto valor = [&]() -> std::string {
            if (i + 1 >= argc) throw std::invalid_argument(opcao + " precisa de um valor");
            return argv[++i];
        };
        if (opcao == "--help" || opcao == "-h") {
            std::cout << ajuda;
            std::exit(0);
        } else if (opcao == "--pasta") {
            configuracao.pasta = valor();
        } else if (opcao == "--porta") {
            auto porta = numero(opcao, valor());
            if (porta > 65535) throw std::invalid_argument(opcao);
            configuracao.porta = static_cast<std::uint16_t>(porta);
        } else if (opcao == "--chave") {
            if (chavesPadrao) configuracao.chaves.clear();
            chavesPadrao = false;
            std::string chave = valor();
            if (chave == "-" && !std::getline(std::cin, chave))
                throw std::invalid_argument("--chave -: nada na entrada padrão");
            configuracao.chaves.push_back(std::move(chave));
        } else if (opcao == "--email") {
            configuracao.email = valor();
        } else if (opcao == "--limite") {
            configuracao.limiteDeEspaco = numero(opcao, valor());
        } else if (opcao == "--parte") {
            configuracao.tamanhoDaParte = numero(opcao, valor());
            if (configuracao.tamanhoDaParte < 1) throw std::invalid_argument(opcao);
        } else if (opcao == "--limite-unico") {
            configuracao.limiteUnico = numero(opcao, valor());
        } else if (opcao == "--compactar-apos") {
            configuracao.diarioParaCompactar = numero(opcao, valor());
        } else if (opcao == "--sumidouro") {
            configuracao.sumidouro = true;
        } else if (opcao == "--downloads") {
            configuracao.pastaDeDownloads = valor();
        } else if (opcao == "--detalhado") {
            configuracao.detalhado = true;
        } else if (opcao == "--controle") {
            configuracao.controle = true;
        } else {
            throw std::invalid_argument("opção desconhecida: " + opcao);
        }
    }
    if (configuracao.pasta.empty()) throw std::invalid_argument("--pasta é obrigatória");
    configuracao.registrarPedidos = configuracao.controle;
    return configuracao;
}

}  // namespace

int main(int argc, char** argv) {
    DriveLocal::Configuracao configuracao;
    try {
        configuracao = lerArgumentos(argc, argv);
    } catch (const std::exception& erro) {
        std::cerr << "fesk-drive-local: " << erro.what() << "\nVeja fesk-drive-local --help\n";
        return 2;
    }
    // Block the ending signals before any thread starts, so only sigwait below receives them.
    sigset_t sinais;
    sigemptyset(&sinais);
    sigaddset(&sinais, SIGINT);
    sigaddset(&sinais, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
    try {
        DriveLocal::Servidor servidor(std::move(configuracao));
        std::cout << servidor.base() << std::endl;
        int recebido = 0;
        sigwait(&sinais, &recebido);
        std::cerr << "fesk-drive-local: " << servidor.bytesRecebidos() << " bytes recebidos\n";
    } catch (const std::exception& erro) {
        std::cerr << "fesk-drive-local: " << erro.what() << "\n";
        return 1;
    }
    return 0;
}
