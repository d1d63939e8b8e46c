// A label of one line, for the status bar: text that does not fit is cut short with an
// ellipsis, and the whole text is the tooltip. It is one line high whatever it holds, so the
// bar it sits in keeps its height.
#pragma once

#include <QLabel>

namespace wexley {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // Shows `text` on one line (line breaks as spaces) as far as it fits; the tooltip holds
    // all of it.
    void SetText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int LineHeight() const;
    int Side() const;
};

}  // namespace wexley
