#include "ConferenciaDeRetratos.h"

#include <gtest/gtest.h>

#include <QColor>
#include <sstream>

namespace FeskTestes {

const std::vector<std::pair<std::string, QSize>>& retratosEsperados() {
    static const std::vector<std::pair<std::string, QSize>> lista = {
        {"1-recolhido-enviando", {552, 164}},
        {"2-espiando", {952, 332}},
        {"3-soltar", {792, 420}},
        {"4-nome", {912, 508}},
        {"5-fila", {1112, 974}},
        {"6-feito", {992, 544}},
        {"7-busca", {1112, 804}},
        {"8-enviado", {552, 164}},
        {"16-salvar", {1112, 552}},
        {"9-ajustes", {1112, 602}},
        {"10-onde-salvar", {992, 592}},
        {"11-ajustes-envio", {1112, 666}},
        {"12-ajustes-conta", {1112, 682}},
        {"14-ajustes-cartao", {1112, 610}},
        {"15-ajustes-geral", {1112, 950}},
        {"13-fila-azul", {1112, 974}},
    };
    return lista;
}

std::set<std::string> nomesDosRetratos() {
    std::set<std::string> nomes;
    for (const auto& [nome, tamanho] : retratosEsperados())
        nomes.insert(nome + ".png");
    return nomes;
}

std::set<std::string> nomesEm(const std::filesystem::path& pasta) {
    std::set<std::string> nomes;
    for (const auto& entrada : std::filesystem::directory_iterator(pasta))
        nomes.insert(entrada.path().filename().string());
    return nomes;
}

std::vector<std::string> linhasDeRetrato(const std::string& erro) {
    std::vector<std::string> saida;
    std::istringstream fluxo(erro);
    for (std::string linha; std::getline(fluxo, linha);)
        if (linha.starts_with("retrato ") || linha == "render") saida.push_back(linha);
    return saida;
}

std::vector<std::string> linhasDeRetratoEsperadas() {
    std::vector<std::string> linhas;
    for (const auto& [nome, tamanho] : retratosEsperados())
        linhas.insert(linhas.end(), {"retrato " + nome, "render"});
    return linhas;
}

QImage conferirRetrato(const std::filesystem::path& arquivo, QSize tamanho, bool limpos) {
    SCOPED_TRACE(arquivo.filename().string());
    const QImage imagem =
        QImage(QString::fromStdString(arquivo.string())).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(imagem.size(), limpos ? tamanho - QSize(160, 120) : tamanho);
    if (imagem.isNull()) return imagem;
    const QColor fundo = limpos ? QColor(Qt::transparent) : QColor(209, 209, 209);
    EXPECT_EQ(imagem.pixelColor(0, imagem.height() - 1), fundo);
    EXPECT_EQ(imagem.pixelColor(imagem.width() - 1, imagem.height() - 1), fundo);

    // The outline's body, without the flaps and the bottom corners (radius 8 on the small
    // collapsed outlines, else 26): black in good part, with something drawn on it.
    const int margem = limpos ? 0 : 80;
    const int raio = tamanho.height() == 164 ? 8 : 26;
    const QRect corpo(margem / 2 + 16, 0, imagem.width() - margem - 32,
                      imagem.height() - (limpos ? 0 : 120) - 2 * 2 * raio);
    int pretos = 0;
    int outros = 0;
    for (int y = corpo.top(); y <= corpo.bottom(); ++y) {
        for (int x = corpo.left(); x <= corpo.right(); ++x)
            ++(imagem.pixel(x, y) == qRgb(0, 0, 0) ? pretos : outros);
    }
    EXPECT_GT(pretos * 5, pretos + outros) << "the outline's black is missing";
    EXPECT_GT(outros, 0) << "nothing drawn on the outline";
    return imagem;
}

}  // namespace FeskTestes
