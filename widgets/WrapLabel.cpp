/*
 * Lays out and paints the label's text wrapped over as many rows as it needs. heightForWidth gives
 * the layout the wrapped height for a width. The size hints ask for one line's height: sizeHint
 * the unwrapped width, minimumSizeHint none.
 */
#include "WrapLabel.h"

#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {

QTextOption WrapAnywhere() {
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

}  // namespace

TWrapLabel::TWrapLabel(QWidget* Parent) : QLabel(Parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QRectF TWrapLabel::TextRect(int Width) const {
    const QFontMetricsF metrics(font());
    // The 1e6 height leaves the measure open downward, so only Width bounds the lines.
    return metrics.boundingRect(QRectF(0, 0, Width, 1e6), Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere, text());
}

int TWrapLabel::heightForWidth(int Width) const {
    const QMargins m = contentsMargins();
    // std::max keeps the width at least 1 when margins exceed Width. ceil rounds a fractional
    // height up, 31.2 to 32, so the last row is not cut.
    return static_cast<int>(std::ceil(TextRect(std::max(1, Width - m.left() - m.right())).height())) + m.top() + m.bottom();
}

QSize TWrapLabel::sizeHint() const {
    return QSize(fontMetrics().horizontalAdvance(text()), fontMetrics().height());
}

QSize TWrapLabel::minimumSizeHint() const { return QSize(0, fontMetrics().height()); }

void TWrapLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(QRectF(contentsRect()), text(), WrapAnywhere());
}
