/*
 * Paints the status message on one line. The size hints ask for no width and one text line's
 * height plus the margins. paintEvent draws the text from ShownText, with line breaks turned into
 * blanks and the end elided to the contents width. A tool tip event reads text() afresh, so it
 * shows the whole message at that moment.
 */
#include "StatusLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

TStatusLabel::TStatusLabel(QWidget* Parent) : QLabel(Parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setTextFormat(Qt::PlainText);
}

QSize TStatusLabel::sizeHint() const { return minimumSizeHint(); }

QSize TStatusLabel::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    return QSize(m.left() + m.right(), fontMetrics().height() + m.top() + m.bottom());
}

QString TStatusLabel::ShownText(int Width) const {
    QString line = text();
    // "\r\n" is replaced first, so a CRLF break becomes one blank rather than two.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
    return fontMetrics().elidedText(line, Qt::ElideRight, Width);
}

// The tool tip is the whole message, whatever it is when the tip is asked for.
bool TStatusLabel::event(QEvent* Event) {
    if (Event->type() != QEvent::ToolTip) return QLabel::event(Event);
    const auto* help = static_cast<QHelpEvent*>(Event);
    if (text().isEmpty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), text(), this);
    return true;
}

void TStatusLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, QPalette::WindowText));
    const QRect area = contentsRect();
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, ShownText(area.width()));
}
