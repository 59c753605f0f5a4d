#include "FeskNotch/App/Argumentos.h"

#include <QDir>
#include <QString>
#include <cstring>

namespace FeskNotch {

namespace {

bool comValor(std::string_view opcao) {
    return opcao == "--servidor" || opcao == "--chave" || opcao == "--retratos";
}

}  // namespace

Argumentos Argumentos::ler(int argc, char** argv, std::istream& entrada) {
    Argumentos lidos;
    for (int i = 1; i < argc; ++i) {
        const std::string texto = argv[i];
        if (texto == "--limpos") {
            lidos.limpos = true;
        } else if (texto == "--atualizar-agora") {
            lidos.atualizarAgora = true;
        } else if (comValor(texto)) {
            if (texto == "--retratos") lidos.retratosPresente = true;
            if (i + 1 >= argc) break;
            char* valor = argv[++i];
            std::string lido = valor;
            if (texto == "--chave" && lido != "-") std::memset(valor, 'x', lido.size());
            auto& campo = texto == "--servidor" ? lidos.servidor
                          : texto == "--chave"  ? lidos.chave
                                                : lidos.retratos;
            if (campo) continue;
            if (texto == "--chave" && lido == "-") std::getline(entrada, lido);
            campo = std::move(lido);
        } else if (!texto.starts_with("--")) {
            lidos.arquivos.push_back(texto);
        }
    }
    return lidos;
}

QList<QUrl> Argumentos::urls() const {
    QList<QUrl> lista;
    for (const auto& arquivo : arquivos) {
        const QString texto = QString::fromStdString(arquivo);
        const QUrl url(texto);
        lista.push_back(
            url.isLocalFile() ? url : QUrl::fromLocalFile(QDir::current().absoluteFilePath(texto)));
    }
    return lista;
}

}  // namespace FeskNotch
