#include "core/StyleBooks.h"

#include <gtest/gtest.h>
#include <QPixmap>

// The picture a button asks of its icon on every paint.

namespace {
const QSize IconSize(32, 32);
} // namespace

TEST(StyleBooks, AnIconsPictureIsDrawnOnceForEachSizeAndFollowsTheRecolouring)
{
    TStyleBooks books;
    const QIcon icon = books.SVG2ImageListGeneric.Icon("refresh");
    const QPixmap first = icon.pixmap(IconSize);
    // Asked again, as a button does on every paint: the same picture, not drawn anew.
    EXPECT_EQ(icon.pixmap(IconSize).cacheKey(), first.cacheKey());
    EXPECT_EQ(first.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              books.SVG2ImageListGeneric.Image("refresh", IconSize));
    // Another size and the disabled look are pictures of their own.
    EXPECT_EQ(icon.pixmap(QSize(16, 16)).size(), QSize(16, 16));
    const QImage disabled = icon.pixmap(IconSize, QIcon::Disabled).toImage();
    EXPECT_NE(disabled, first.toImage());
    EXPECT_EQ(icon.pixmap(IconSize).cacheKey(), first.cacheKey());

    books.UpdateIconColors(books.sbLightWaikawa);
    const QPixmap light = icon.pixmap(IconSize);
    EXPECT_NE(light.cacheKey(), first.cacheKey());
    EXPECT_EQ(light.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              books.SVG2ImageListGeneric.Image("refresh", IconSize));
    EXPECT_NE(icon.pixmap(IconSize, QIcon::Disabled).toImage(), disabled);
}
