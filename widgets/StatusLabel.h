// The status bar's message: one line that never asks for more room than it has, so that a long or
// many-line message cannot widen the window or squeeze the controls above. A message too long for
// the line is shown elided at its end; its tool tip (and TfrmPurgellTest's "Details") gives the
// whole text, which text() returns as set.
#pragma once

#include <QLabel>

class TStatusLabel : public QLabel {
    Q_OBJECT

public:
    explicit TStatusLabel(QWidget* Parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The text as the line shows it: line breaks as blanks, elided to Width pixels.
    QString ShownText(int Width) const;

protected:
    bool event(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
};
