/*
 * Renders SVG icons and tracks the two style books, recolouring the generic icon list to follow
 * the current one. List items live in shared_ptrs that the icons from Icon keep, and SetSource
 * raises an item's Revision. TSvgIconEngine compares that number to rebuild its renderer and drop
 * its cached pixmaps. UpdateIconColors rewrites the colour text in the generic sources and then
 * emits a signal for each kind of change.
 */
#include "core/StyleBooks.h"

#include "core/Helpers.h"

#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// The core library is static: its resource file must be registered by hand.
static void InitIconResources()
{
    // Q_INIT_RESOURCE may not be used inside a namespace, hence this free function, which the
    // TStyleBooks constructor calls.
    Q_INIT_RESOURCE(icons);
}

namespace {

// Paints the current source of one list item, so an icon follows its item's recolouring.
class TSvgIconEngine : public QIconEngine
{
public:
    // Shared ownership keeps the item alive for the icon even after the list is cleared or
    // destroyed.
    explicit TSvgIconEngine(std::shared_ptr<const TSvgItem> item) : fItem(std::move(item)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        QSvgRenderer* renderer = Renderer();
        if (!renderer)
            return;
        painter->save();
        // Only the disabled mode looks different; the state is ignored.
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.4);
        renderer->render(painter, QRectF(rect));
        painter->restore();
    }

    // A button asks for its icon's picture on every paint: each size and mode is drawn once, and
    // again only after the icon was recoloured.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // Any change of Source empties the whole cache, for every size and mode.
        if (fPicturesRevision != fItem->Revision) {
            fPictures.clear();
            fPicturesRevision = fItem->Revision;
        }
        for (const TPicture& picture : fPictures)
            if (picture.Size == size && picture.Mode == mode && picture.State == state)
                return picture.Pixmap;
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        {
            QPainter p(&pm);
            paint(&p, QRect(QPoint(0, 0), size), mode, state);
        }
        // At most 8 pictures are kept and the oldest one drawn goes first, because a hit does not
        // move an entry. So a ninth distinct size drops the first picture drawn.
        if (fPictures.size() >= kMaxPictures)
            fPictures.erase(fPictures.begin());
        fPictures.push_back({size, mode, state, pm});
        return pm;
    }

    // The clone points at the same item, so it also follows recolouring, but it builds its own
    // renderer and cache.
    QIconEngine* clone() const override { return new TSvgIconEngine(fItem); }
    QString key() const override { return QStringLiteral("TSvgIconEngine"); }
    // Never null, even for an unreadable SVG; paint then draws nothing.
    bool isNull() override { return false; }

private:
    QSvgRenderer* Renderer()
    {
        if (!fRenderer || fRevision != fItem->Revision) {
            // The renderer is built on first use and rebuilt from the UTF-8 source whenever
            // Revision has moved.
            fRenderer = std::make_unique<QSvgRenderer>(fItem->Source.toUtf8());
            fRevision = fItem->Revision;
        }
        return fRenderer->isValid() ? fRenderer.get() : nullptr;
    }

    struct TPicture
    {
        QSize Size;
        QIcon::Mode Mode;
        QIcon::State State;
        QPixmap Pixmap;
    };
    static constexpr size_t kMaxPictures = 8;

    std::shared_ptr<const TSvgItem> fItem;
    std::unique_ptr<QSvgRenderer> fRenderer;
    quint64 fRevision = 0;
    std::vector<TPicture> fPictures;
    quint64 fPicturesRevision = 0;
};

} // namespace

QImage RenderSvg(const QString& svgSource, const QSize& size)
{
    QSvgRenderer renderer(svgSource.toUtf8());
    // An empty size or an unreadable SVG gives a null image, not a blank one.
    if (!renderer.isValid() || size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return image;
}

// ---- TSvgImageList

void TSvgImageList::Add(const QString& name, const QString& svgSource)
{
    auto item = std::make_shared<TSvgItem>();
    item->Name = name;
    item->Source = svgSource;
    fItems.push_back(std::move(item));
}

bool TSvgImageList::AddFromFiles(const QString& dir, const QStringList& names)
{
    bool allRead = true;
    for (const QString& name : names) {
        QFile file(dir + '/' + name + QStringLiteral(".svg"));
        if (!file.open(QIODevice::ReadOnly)) {
            // A file that cannot be opened is skipped, so every name after it moves up one index.
            // List order matches names only when all files were read.
            allRead = false;
            continue;
        }
        Add(name, QString::fromUtf8(file.readAll()));
    }
    return allRead;
}

int TSvgImageList::IndexOf(const QString& name) const
{
    // The match is exact and case-sensitive; with duplicates the first one wins.
    for (size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i]->Name == name)
            return int(i);
    return -1;
}

QString TSvgImageList::Name(int index) const
{
    return index >= 0 && index < Count() ? fItems[size_t(index)]->Name : QString();
}

QString TSvgImageList::Source(int index) const
{
    return index >= 0 && index < Count() ? fItems[size_t(index)]->Source : QString();
}

void TSvgImageList::SetSource(int index, const QString& svgSource)
{
    if (index < 0 || index >= Count())
        return;
    TSvgItem& item = *fItems[size_t(index)];
    // An unchanged source keeps its Revision, so icons keep their cached pictures.
    if (item.Source == svgSource)
        return;
    item.Source = svgSource;
    ++item.Revision;
}

QImage TSvgImageList::Image(int index, const QSize& size) const
{
    if (index < 0 || index >= Count())
        return {};
    return RenderSvg(fItems[size_t(index)]->Source, size);
}

QIcon TSvgImageList::Icon(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    return QIcon(new TSvgIconEngine(fItems[size_t(index)]));
}

// ---- TStyleBooks

QStringList TStyleBooks::GenericIconNames()
{
    return {QStringLiteral("refresh"),  QStringLiteral("seatmap"),   QStringLiteral("memo"),
            QStringLiteral("minus"),    QStringLiteral("plus"),      QStringLiteral("search"),
            QStringLiteral("close"),    QStringLiteral("check"),     QStringLiteral("print"),
            QStringLiteral("user"),     QStringLiteral("cart"),      QStringLiteral("ticket"),
            QStringLiteral("calendar"), QStringLiteral("trash"),     QStringLiteral("arrowleft"),
            QStringLiteral("arrowright")};
}

QStringList TStyleBooks::WhiteIconNames()
{
    return {QStringLiteral("backspace"), QStringLiteral("enter"), QStringLiteral("table")};
}

TStyleBooks::TStyleBooks(QObject* parent) : QObject(parent)
{
    InitIconResources();
    sbDarkWaikawa = {DarkName, DarkComponentName, 1, DarkIconColor};
    sbLightWaikawa = {LightName, LightComponentName, 0, LightIconColor};
    // Starts on the dark book with the stored colour, which matches the icons as read. So a first
    // UpdateIconColors to the dark book recolours nothing.
    fCurrent = &sbDarkWaikawa;
    fCurrentIconColor = StoredIconColor;
    SVG2ImageListGeneric.AddFromFiles(QStringLiteral(":/icons/generic"), GenericIconNames());
    SVG2ImageListWhiteColor.AddFromFiles(QStringLiteral(":/icons/white"), WhiteIconNames());
}

const TStyleBook* TStyleBooks::StyleBookByName(const QString& name) const
{
    // Name and ComponentName are compared exactly, case included.
    for (const TStyleBook* book : {&sbDarkWaikawa, &sbLightWaikawa})
        if (name == book->Name || name == book->ComponentName)
            return book;
    return nullptr;
}

const TStyleBook& TStyleBooks::StyleBookForTheme(const QString& userChosenTheme) const
{
    const TStyleBook* book = StyleBookByName(userChosenTheme);
    return book ? *book : sbDarkWaikawa;
}

void TStyleBooks::UpdateIconColors(const TStyleBook& styleBook)
{
    // Resolving by Name maps a copy onto this object's own book. An unknown book still sets the
    // colours and the dark flag, but never becomes current.
    const TStyleBook* own = StyleBookByName(styleBook.Name);
    const TStyleBook& book = own ? *own : styleBook;
    fIsDarkTheme = book.Tag == 1;
    Helpers::SetDarkTheme(fIsDarkTheme);
    const bool switched = own && own != fCurrent;
    if (own)
        fCurrent = own;

    // Plain text replacement, so the way back restores the stored source exactly (as long as no
    // stored icon already carries the other colour).
    bool recoloured = false;
    // An empty colour, or the colour the icons already carry, leaves the sources untouched.
    if (book.IconColor != fCurrentIconColor && !book.IconColor.isEmpty()) {
        for (int i = 0; i < SVG2ImageListGeneric.Count(); ++i) {
            QString source = SVG2ImageListGeneric.Source(i);
            // Going from dark to light replaces every "#FFFFFF" with "#3F9FFF", and going back
            // does the reverse. A colour written in lower case in a source would not be replaced.
            source.replace(fCurrentIconColor, book.IconColor, Qt::CaseSensitive);
            SVG2ImageListGeneric.SetSource(i, source);
        }
        fCurrentIconColor = book.IconColor;
        recoloured = true;
    }
    // Both signals go out only after all state is updated.
    if (switched)
        emit StyleBookChanged(fCurrent->Name);
    if (recoloured)
        emit IconsChanged();
}
