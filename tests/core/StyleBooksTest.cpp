/*
 * Tests the style book's two SVG icon lists. A switch of style book recolours every icon of the
 * generic list to that book's icon colour, while the white list keeps its colour. The tests check
 * that switching back to dark restores the stored white sources and renders exactly, and that
 * switching to the current book changes nothing and emits no signal. They also cover how a theme
 * string maps to a style book, with unknown names falling back to dark, and that an icon handed
 * out earlier paints in the new colour.
 */
#include "core/Helpers.h"
#include "core/StyleBooks.h"

#include <gtest/gtest.h>
#include <QPainter>
#include <QSignalSpy>

namespace {

// All renders use one size, so images can be compared pixel for pixel.
const QSize IconSize(32, 32);

// Snapshot of every rendered icon in list order, for comparison after a switch.
QList<QImage> RenderAll(const TSvgImageList& list)
{
    QList<QImage> images;
    for (int i = 0; i < list.Count(); ++i)
        images.append(list.Image(i, IconSize));
    return images;
}

// Snapshot of every icon's SVG source text.
QStringList SourcesOf(const TSvgImageList& list)
{
    QStringList sources;
    for (int i = 0; i < list.Count(); ++i)
        sources.append(list.Source(i));
    return sources;
}

} // namespace

TEST(StyleBooks, IconsLoadFromTheResourcesInTheirStoredWhite)
{
    TStyleBooks books;
    // Each list holds exactly one icon per name in its name list.
    ASSERT_EQ(books.SVG2ImageListGeneric.Count(), TStyleBooks::GenericIconNames().size());
    ASSERT_EQ(books.SVG2ImageListWhiteColor.Count(), TStyleBooks::WhiteIconNames().size());
    EXPECT_EQ(books.CurrentIconColor(), "#FFFFFF");
    for (const TSvgImageList* list : {&books.SVG2ImageListGeneric, &books.SVG2ImageListWhiteColor}) {
        for (int i = 0; i < list->Count(); ++i) {
            SCOPED_TRACE(list->Name(i).toStdString());
            // Every stored source carries #FFFFFF and renders at least one pure white pixel.
            EXPECT_TRUE(list->Source(i).contains("#FFFFFF"));
            const QImage image = list->Image(i, IconSize);
            ASSERT_FALSE(image.isNull());
            // Something is drawn, in white.
            bool sawWhite = false;
            for (int y = 0; y < image.height() && !sawWhite; ++y)
                for (int x = 0; x < image.width() && !sawWhite; ++x)
                    sawWhite = image.pixelColor(x, y) == QColor(Qt::white);
            EXPECT_TRUE(sawWhite);
        }
    }
    // Lookup is by name; an unknown name gives -1 and a null image, with no fallback icon.
    EXPECT_GE(books.SVG2ImageListGeneric.IndexOf("refresh"), 0);
    EXPECT_EQ(books.SVG2ImageListGeneric.IndexOf("bestaat-niet"), -1);
    EXPECT_TRUE(books.SVG2ImageListGeneric.Image("bestaat-niet", IconSize).isNull());
}

TEST(StyleBooks, DarkLightDarkRestoresTheIconsExactly)
{
    TStyleBooks books;
    const QStringList storedSources = SourcesOf(books.SVG2ImageListGeneric);
    const QList<QImage> darkImages = RenderAll(books.SVG2ImageListGeneric);
    const QList<QImage> whiteImages = RenderAll(books.SVG2ImageListWhiteColor);

    books.UpdateIconColors(books.sbLightWaikawa);
    EXPECT_EQ(books.CurrentIconColor(), "#3F9FFF");
    EXPECT_EQ(books.CurrentName(), "light");
    const QList<QImage> lightImages = RenderAll(books.SVG2ImageListGeneric);
    for (int i = 0; i < books.SVG2ImageListGeneric.Count(); ++i) {
        SCOPED_TRACE(books.SVG2ImageListGeneric.Name(i).toStdString());
        EXPECT_FALSE(books.SVG2ImageListGeneric.Source(i).contains("#FFFFFF"));
        // Every generic icon renders differently in light than in dark.
        EXPECT_NE(lightImages[i], darkImages[i]);
    }
    // The white list never follows the style book.
    EXPECT_EQ(RenderAll(books.SVG2ImageListWhiteColor), whiteImages);

    books.UpdateIconColors(books.sbDarkWaikawa);
    // Back in dark, the sources equal the stored text, so recolouring is undone exactly and the
    // renders match too.
    EXPECT_EQ(SourcesOf(books.SVG2ImageListGeneric), storedSources);
    EXPECT_EQ(RenderAll(books.SVG2ImageListGeneric), darkImages);
    EXPECT_EQ(RenderAll(books.SVG2ImageListWhiteColor), whiteImages);
}

TEST(StyleBooks, SwitchingToTheSameStyleBookTouchesNoIcon)
{
    TStyleBooks books;
    QSignalSpy iconsChanged(&books, &TStyleBooks::IconsChanged);
    QSignalSpy styleChanged(&books, &TStyleBooks::StyleBookChanged);

    books.UpdateIconColors(books.sbDarkWaikawa);   // the icons are stored white already
    EXPECT_EQ(iconsChanged.count(), 0);
    books.UpdateIconColors(books.sbLightWaikawa);
    const QStringList lightSources = SourcesOf(books.SVG2ImageListGeneric);
    // A second switch to light leaves the sources as they were.
    books.UpdateIconColors(books.sbLightWaikawa);
    EXPECT_EQ(SourcesOf(books.SVG2ImageListGeneric), lightSources);
    // One IconsChanged and one StyleBookChanged in total, both from the first switch to light; the
    // switch to the current dark emitted neither.
    EXPECT_EQ(iconsChanged.count(), 1);
    ASSERT_EQ(styleChanged.count(), 1);
    EXPECT_EQ(styleChanged.first().first().toString(), "light");
}

TEST(StyleBooks, ChosenThemeNamesTheStyleBookAndSetsTheDarkFlag)
{
    struct Case { const char* theme; const char* name; const char* component; int tag; const char* iconColor; };
    // An empty theme falls back to dark. A book is found by its component name or its short name.
    // The near match "sbLightWaikawaX" is unknown and also falls back to dark. Tag 1 marks the
    // dark book.
    const Case cases[] = {
        {"", "dark", "sbDarkWaikawa", 1, "#FFFFFF"},
        {"sbDarkWaikawa", "dark", "sbDarkWaikawa", 1, "#FFFFFF"},
        {"sbLightWaikawa", "light", "sbLightWaikawa", 0, "#3F9FFF"},
        {"light", "light", "sbLightWaikawa", 0, "#3F9FFF"},
        {"sbLightWaikawaX", "dark", "sbDarkWaikawa", 1, "#FFFFFF"},
    };
    TStyleBooks books;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theme);
        const TStyleBook& book = books.StyleBookForTheme(c.theme);
        EXPECT_EQ(book.Name, c.name);
        EXPECT_EQ(book.ComponentName, c.component);
        EXPECT_EQ(book.Tag, c.tag);
        EXPECT_EQ(book.IconColor, c.iconColor);
        books.UpdateIconColors(book);
        EXPECT_EQ(books.IsDarkTheme(), c.tag == 1);
        // The global Helpers::isDarkTheme follows the same flag as the style books.
        EXPECT_EQ(Helpers::isDarkTheme(), c.tag == 1);
        EXPECT_EQ(books.CurrentIconColor(), c.iconColor);
    }
    EXPECT_EQ(books.StyleBookByName("Dark"), nullptr);  // names are exact
}

TEST(StyleBooks, AnIconHandedOutFollowsTheRecolouring)
{
    TStyleBooks books;
    // The icon is taken before any switch of style book.
    const QIcon icon = books.SVG2ImageListGeneric.Icon("refresh");
    ASSERT_FALSE(icon.isNull());
    auto paint = [&] {
        QImage image(IconSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        icon.paint(&painter, QRect(QPoint(0, 0), IconSize));
        return image;
    };
    const QImage dark = paint();
    // The icon paints the same image as the list, before and after the switch to light, so an icon
    // handed out earlier follows the list's current colour.
    EXPECT_EQ(dark, books.SVG2ImageListGeneric.Image("refresh", IconSize));
    books.UpdateIconColors(books.sbLightWaikawa);
    EXPECT_EQ(paint(), books.SVG2ImageListGeneric.Image("refresh", IconSize));
    EXPECT_NE(paint(), dark);
}
