#include "FeskNotch/Painel/TextoQuebrado.h"

#include <QPainter>
#include <cmath>

#include "FeskNotch/Painel/Paragrafo.h"

namespace FeskNotch {

TextoQuebrado::TextoQuebrado(const QString& texto, QFont fonte, QColor cor, int maximo,
                             QWidget* parent)
    : QWidget(parent), texto_(texto), cor_(cor), maximo_(maximo) {
    setFont(fonte);
    setAccessibleName(texto);
    QSizePolicy politica(QSizePolicy::Preferred, QSizePolicy::Preferred);
    politica.setHeightForWidth(true);
    setSizePolicy(politica);
}

int TextoQuebrado::heightForWidth(int largura) const {
    const auto linhas = Paragrafo::linhas(texto_, font(), largura, maximo_);
    return static_cast<int>(std::ceil(Paragrafo::altura(linhas, font())));
}

QSize TextoQuebrado::sizeHint() const {
    return {200, heightForWidth(200)};
}

void TextoQuebrado::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(cor_);
    Paragrafo::desenhar(p, rect(), Paragrafo::linhas(texto_, font(), width(), maximo_), font(),
                        Qt::AlignLeft);
}

}  // namespace FeskNotch
