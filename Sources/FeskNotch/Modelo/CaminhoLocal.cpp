#include "FeskNotch/Modelo/CaminhoLocal.h"

#include <QByteArray>
#include <QString>
#include <system_error>

namespace FeskNotch::CaminhoLocal {

std::optional<std::filesystem::path> deUrl(const QUrl& url) {
    if (!url.isLocalFile()) return std::nullopt;
    const QByteArray bytes =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return std::filesystem::path(bytes.toStdString());
}

QUrl paraUrl(const std::filesystem::path& caminho) {
    return QUrl::fromEncoded("file://" +
                             QByteArray::fromStdString(caminho.string()).toPercentEncoding("/"));
}

std::filesystem::path padronizado(const std::filesystem::path& caminho) {
    std::filesystem::path absoluto = caminho;
    if (absoluto.is_relative()) {
        std::error_code erro;
        auto completo = std::filesystem::absolute(caminho, erro);
        if (!erro) absoluto = std::move(completo);
    }
    std::string texto = absoluto.lexically_normal().string();
    while (texto.size() > 1 && texto.back() == '/')
        texto.pop_back();
    return texto;
}

std::string ultimoNome(const std::filesystem::path& caminho) {
    const auto padrao = padronizado(caminho);
    const std::string ultimo = padrao.has_filename() ? padrao.filename().string() : padrao.string();
    return QString::fromUtf8(ultimo.data(), static_cast<qsizetype>(ultimo.size())).toStdString();
}

}  // namespace FeskNotch::CaminhoLocal
