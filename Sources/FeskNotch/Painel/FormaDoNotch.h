#pragma once

#include <QPainterPath>
#include <QRectF>

namespace FeskNotch {

// The panel's outline: a body `aba` narrower than the rectangle on each side, flowing out of the
// top edge through two curved flaps, with quadratic bottom corners of radius `raio`.
struct FormaDoNotch {
    double raio;
    double aba;

    QPainterPath path(const QRectF& r) const;
};

}  // namespace FeskNotch
