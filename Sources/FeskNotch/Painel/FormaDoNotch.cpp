#include "FeskNotch/Painel/FormaDoNotch.h"

#include <algorithm>

namespace FeskNotch {

QPainterPath FormaDoNotch::path(const QRectF& r) const {
    const double x0 = r.left();
    const double x1 = r.right();
    const double y0 = r.top();
    const double y1 = r.bottom();
    // Clamped at 0: a rectangle narrower than its flaps must not turn the corners inside out.
    const double raioFinal =
        std::max(0.0, std::min({r.height() / 2, raio, (r.width() - 2 * aba) / 2}));
    QPainterPath p;
    p.moveTo(x0, y0);
    p.quadTo(x0 + aba, y0, x0 + aba, y0 + aba);
    p.lineTo(x0 + aba, y1 - raioFinal);
    p.quadTo(x0 + aba, y1, x0 + aba + raioFinal, y1);
    p.lineTo(x1 - aba - raioFinal, y1);
    p.quadTo(x1 - aba, y1, x1 - aba, y1 - raioFinal);
    p.lineTo(x1 - aba, y0 + aba);
    p.quadTo(x1 - aba, y0, x1, y0);
    p.closeSubpath();
    p.setFillRule(Qt::WindingFill);
    return p;
}

}  // namespace FeskNotch
