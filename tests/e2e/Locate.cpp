// Finds things on a screenshot for the end-to-end script, which can only see pixels:
//   e2e_locate screen PNG          the terminal screen (the largest white area) and the text
//                                  lines on it: "screen X Y W H", then "line TOP BOTTOM LEFT";
//                                  then the edit fields of the form above it, left to right:
//                                  "field X Y W H"
//   e2e_locate words PNG X Y W H   groups of dark pixels in a strip (menu bar titles):
//                                  "word LEFT RIGHT"
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

bool White(QRgb pixel) {
    return (pixel & 0xffffffU) == 0xffffffU;
}

bool Dark(QRgb pixel) {
    return qGray(pixel) < 128;
}

int Screen(const QImage& image) {
    const int width = image.width();
    const int height = image.height();
    std::vector<int> label(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    QRect best;
    long bestArea = 0;
    std::vector<QRect> areas;
    int next = 0;
    std::vector<int> stack;
    for (int y0 = 0; y0 < height; ++y0) {
        for (int x0 = 0; x0 < width; ++x0) {
            const std::size_t at0 = static_cast<std::size_t>(y0) * width + x0;
            if (label[at0] != 0 || !White(image.pixel(x0, y0))) {
                continue;
            }
            ++next;
            long area = 0;
            QRect box(x0, y0, 1, 1);
            stack.assign(1, static_cast<int>(at0));
            label[at0] = next;
            while (!stack.empty()) {
                const int at = stack.back();
                stack.pop_back();
                const int x = at % width;
                const int y = at / width;
                ++area;
                box = box.united(QRect(x, y, 1, 1));
                const int around[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
                for (const auto& p : around) {
                    if (p[0] < 0 || p[1] < 0 || p[0] >= width || p[1] >= height) {
                        continue;
                    }
                    const std::size_t n = static_cast<std::size_t>(p[1]) * width + p[0];
                    if (label[n] == 0 && White(image.pixel(p[0], p[1]))) {
                        label[n] = next;
                        stack.push_back(static_cast<int>(n));
                    }
                }
            }
            areas.push_back(box);
            if (area > bestArea) {
                bestArea = area;
                best = box;
            }
        }
    }
    if (bestArea == 0) {
        std::fputs("no white area\n", stderr);
        return 1;
    }
    std::printf("screen %d %d %d %d\n", best.x(), best.y(), best.width(), best.height());
    // A text line is a band of rows holding dark pixels; a gap of a pixel or two inside it
    // (under a descender) does not end it.
    int top = -1;
    int bottom = -1;
    int left = 0;
    for (int y = best.top(); y <= best.bottom() + 4; ++y) {
        int first = -1;
        for (int x = best.left(); y <= best.bottom() && x <= best.right(); ++x) {
            if (Dark(image.pixel(x, y))) {
                first = x;
                break;
            }
        }
        if (first >= 0) {
            if (top < 0) {
                top = y;
                left = first;
            }
            left = std::min(left, first);
            bottom = y;
        } else if (top >= 0 && y - bottom > 2) {
            std::printf("line %d %d %d\n", top, bottom, left);
            top = -1;
        }
    }
    // An edit field is a small white box in the strip above the screen.
    std::sort(areas.begin(), areas.end(),
              [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
    for (const QRect& box : areas) {
        const int above = best.top() - box.bottom();
        if (above > 0 && above < 80 && box.left() >= best.left() - 8 &&
            box.right() <= best.right() && box.width() >= 12 && box.width() < 200 &&
            box.height() >= 10 && box.height() < 40) {
            std::printf("field %d %d %d %d\n", box.x(), box.y(), box.width(), box.height());
        }
    }
    return 0;
}

int Words(const QImage& image, const QRect& strip) {
    const QRect area = strip.intersected(image.rect());
    int start = -1;
    int gap = 0;
    for (int x = area.left(); x <= area.right() + 8; ++x) {
        bool dark = false;
        for (int y = area.top(); x <= area.right() && y <= area.bottom() && !dark; ++y) {
            dark = Dark(image.pixel(x, y));
        }
        if (dark) {
            if (start < 0) {
                start = x;
            }
            gap = 0;
        } else if (start >= 0 && ++gap >= 6) {
            std::printf("word %d %d\n", start, x - gap);
            start = -1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // No application object: reading a PNG needs no display.
    if (argc < 3) {
        std::fputs("usage: e2e_locate screen PNG | words PNG X Y W H\n", stderr);
        return 2;
    }
    const QImage image(QString::fromLocal8Bit(argv[2]));
    if (image.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 2;
    }
    const QString what = QString::fromLatin1(argv[1]);
    if (what == QLatin1String("screen")) {
        return Screen(image);
    }
    if (what == QLatin1String("words") && argc == 7) {
        return Words(image, QRect(std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                                  std::atoi(argv[6])));
    }
    std::fputs("usage: e2e_locate screen PNG | words PNG X Y W H\n", stderr);
    return 2;
}
