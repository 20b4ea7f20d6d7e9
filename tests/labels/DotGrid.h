#pragma once

#include "SampleLabel.h"

#include <QImage>
#include <QList>

#include <algorithm>

// Bar edges of a barcode item that fall between a printer's dots. page is the
// label rendered sharp at scale times the printer's resolution dpi; the row
// through the middle of the item is walked across the item's width. *edges
// receives the number of edges seen.
inline QList<int> OffGridBarEdges(const QImage& page, const ItemRect& barcode, int dpi, int scale, int* edges)
{
    const double pxPerMm = dpi * scale / 25.4;
    const int y = int((barcode.y + barcode.h / 2) * pxPerMm);
    const int left = int(barcode.x * pxPerMm) - 2;
    const int right = int((barcode.x + barcode.w) * pxPerMm) + 2;
    QList<int> offGrid;
    *edges = 0;
    bool dark = false;
    for (int x = std::max(left, 0); x <= right && x < page.width(); ++x) {
        const bool now = qGray(page.pixel(x, y)) < 128;
        if (now == dark)
            continue;
        dark = now;
        ++*edges;
        const int rest = x % scale;
        if (std::min(rest, scale - rest) > 1)
            offGrid << x;
    }
    return offGrid;
}
