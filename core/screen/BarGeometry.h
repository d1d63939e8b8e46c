// The progress bar's arithmetic: which rectangle a percentage fills, and whether a new
// position changes anything that can be seen.
#pragma once

namespace wexley {

struct BarRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const BarRect&) const = default;
};

// The filled part for `percent` of a control `width` x `height`: 3 pixels clear at the left,
// right and bottom, 4 at the top. False (rect untouched) outside 0..100.
bool GetBarRect(double percent, int width, int height, BarRect& rect);

class BarPosition {
public:
    // Clamps to 0..100 and stores it; true when the filled part changed and must be drawn.
    bool Set(double percent, int width, int height);
    double Value() const { return m_position; }

private:
    double m_position = 0.0;
};

}  // namespace wexley
