// A label that wraps its text at any character, so that a long path without blanks shows whole
// over several lines instead of widening its group; its text() stays exactly what was set.
#pragma once

#include <QLabel>

class TWrapLabel : public QLabel {
    Q_OBJECT

public:
    explicit TWrapLabel(QWidget* Parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int Width) const override;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QRectF TextRect(int Width) const;
};
