// The update actions: a check that stages or announces a newer version, and the install now.
#include <QThread>

#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Servicos/Registro.h"

namespace FeskNotch {

namespace {

constexpr const char* chaveVersaoAvisada = "versaoAvisada";

}  // namespace

void Modelo::procurarAtualizacao(bool manual) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (retrato_) return;
    procurandoAtualizacao(true);
    semAtualizacao(false);
    trabalhos_.iniciar(
        std::stop_token(),
        [&atualizacoes = ambiente_.atualizacoes] { return atualizacoes.procurar(); },
        [this, manual](Saida<std::optional<Atualizador::Versao>> saida) {
            procurandoAtualizacao(false);
            const auto versao = saida.erro ? std::nullopt : *saida.valor;
            if (!versao) {
                if (manual) semAtualizacao(true);
                return;
            }
            atualizacao(versao);
            if (opcoes_.atualizarSozinho.value_or(true)) {
                prepararAtualizacao(*versao);
                return;
            }
            auto& ajustes = Ajustes::padrao();
            if (ajustes.texto(chaveVersaoAvisada) == versao->versao) return;
            ajustes.definirTexto(chaveVersaoAvisada, versao->versao);
            avisar("Nova versão do fesk.notch",
                   "A versão " + versao->versao +
                       " está pronta. Clique na engrenagem do notch para atualizar.");
        });
}

void Modelo::prepararAtualizacao(const Atualizador::Versao& versao) {
    trabalhos_.iniciar(
        std::stop_token(),
        [&atualizacoes = ambiente_.atualizacoes, versao] {
            atualizacoes.preparar(versao);
            return atualizacoes.versaoPronta();
        },
        [this, numero = versao.versao](Saida<std::optional<std::string>> saida) {
            if (saida.erro) {
                const auto texto = saida.textoDoErro();
                erroAtualizacao(texto);
                Registro::anotar("atualização " + numero + ": " + texto);
                return;
            }
            versaoPronta(*saida.valor);
            Registro::anotar("versão " + numero + " baixada; entra ao reabrir");
        });
}

void Modelo::atualizar() {
    Q_ASSERT(QThread::currentThread() == thread());
    if (!atualizacao_ || atualizando_) return;
    if (enviando() || restaurando()) {
        erroAtualizacao("Espere o envio terminar para atualizar.");
        return;
    }
    atualizando(true);
    erroAtualizacao(std::nullopt);
    trabalhos_.iniciar(
        std::stop_token(),
        [&atualizacoes = ambiente_.atualizacoes, versao = *atualizacao_] {
            atualizacoes.instalar(versao);
        },
        [this](Saida<std::monostate> saida) {
            if (!saida.erro) {
                ambiente_.encerrar();
                return;
            }
            atualizando(false);
            erroAtualizacao(saida.textoDoErro());
        });
}

}  // namespace FeskNotch
