// The screen's scroll bar, painted in bands of a few dozen rows.
//
// Qt's raster engine hands any fill or line longer than about a hundred pixels to its GUI
// thread pool. The scroll bar repaints with every frame while output streams, so each frame
// woke those threads for a strip fifteen pixels wide. Clipped to bands, every fill stays on
// the GUI thread and the picture is the same.
#pragma once

#include <QProxyStyle>

namespace wexley {

class BandedScrollBarStyle final : public QProxyStyle {
public:
    // Fewer rows than the pool's threshold (its fills split at 96 rows and more).
    static constexpr int kBandRows = 64;

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
};

}  // namespace wexley
