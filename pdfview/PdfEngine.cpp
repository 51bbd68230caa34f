// The PDF engine on poppler.
#include "pdfview/PdfEngine.h"

#include <poppler-qt6.h>

#include <memory>

namespace {

// Maps quarter turns to poppler's rotations; any value outside 1..3, such as 4 or a negative one,
// renders the page unturned.
Poppler::Page::Rotation PopplerRotation(int quarterTurns)
{
    switch (quarterTurns) {
    case 1: return Poppler::Page::Rotate90;
    case 2: return Poppler::Page::Rotate180;
    case 3: return Poppler::Page::Rotate270;
    default: return Poppler::Page::Rotate0;
    }
}

class TPopplerDocument final : public IPdfDocument
{
public:
    // Takes ownership of the poppler document; anti-aliasing of shapes and text applies to every
    // page rendered from it.
    explicit TPopplerDocument(std::unique_ptr<Poppler::Document> doc) : fDoc(std::move(doc))
    {
        fDoc->setRenderHint(Poppler::Document::Antialiasing, true);
        fDoc->setRenderHint(Poppler::Document::TextAntialiasing, true);
    }

    bool IsLocked() const override { return fDoc->isLocked(); }

    // Tries an empty owner and user password. It reports success only when unlock succeeds and the
    // document is then no longer locked.
    bool UnlockWithoutPassword() override
    {
        // unlock() answers true when it failed.
        return !fDoc->unlock(QByteArray(), QByteArray()) && !fDoc->isLocked();
    }

    int PageCount() const override { return fDoc->numPages(); }

    QSizeF PageSize(int index) const override
    {
        const auto page = Page(index);
        return page ? page->pageSizeF() : QSizeF();
    }

    QImage Render(int index, double dpi, int quarterTurns) const override
    {
        const auto page = Page(index);
        // The four -1 values render the whole page, and the same dpi on both axes keeps its aspect
        // ratio.
        return page ? page->renderToImage(dpi, dpi, -1, -1, -1, -1, PopplerRotation(quarterTurns)) : QImage();
    }

    QList<TPdfChar> Characters(int index) const override
    {
        QList<TPdfChar> chars;
        const auto page = Page(index);
        if (!page)
            return chars;
        // poppler hands out the text as words. Each letter becomes one TPdfChar with its own box,
        // and gaps and line ends are added back as characters.
        for (const auto& box : page->textList()) {
            const QString word = box->text();
            for (int i = 0; i < word.size(); ++i)
                chars.append({word.at(i), box->charBoundingBox(i)});
            if (box->hasSpaceAfter()) {
                const QRectF last = word.isEmpty() ? box->boundingBox() : box->charBoundingBox(int(word.size()) - 1);
                const QRectF next = box->nextWord() ? box->nextWord()->boundingBox() : last;
                // The space fills the gap up to the next word. If the last letter ends at 100 and
                // the next word starts at 104, the space box starts at 100 and is 4 wide. When the
                // next word starts further left, as on a new line, the width is 0.
                const double right = next.left() > last.right() ? next.left() : last.right();
                chars.append({QChar(u' '), QRectF(last.right(), last.top(), right - last.right(), last.height())});
            } else if (box->nextWord() == nullptr) {
                chars.append({QChar(u'\n'), QRectF()});
            }
        }
        return chars;
    }

    QList<TPdfLinkAnnotation> Links(int index) const override
    {
        QList<TPdfLinkAnnotation> links;
        const auto page = Page(index);
        if (!page)
            return links;
        const QSizeF size = page->pageSizeF();
        for (const auto& link : page->links()) {
            // poppler gives link areas as fractions of the page. normalized() makes width and
            // height positive before they are scaled to points, so x 0.1 on a page 600 points wide
            // becomes 60.
            const QRectF n = link->linkArea().normalized();
            TPdfLinkAnnotation a;
            a.Area = QRectF(n.left() * size.width(), n.top() * size.height(), n.width() * size.width(),
                            n.height() * size.height());
            switch (link->linkType()) {
            case Poppler::Link::Goto: {
                const auto* go = static_cast<const Poppler::LinkGoto*>(link.get());
                if (go->isExternal()) {
                    a.Action = TPdfLinkAction::acGotoRemote;
                    a.Uri = go->fileName();
                } else {
                    a.Action = TPdfLinkAction::acGoto;
                    a.PageNumber = go->destination().pageNumber();
                }
                break;
            }
            case Poppler::Link::Browse:
                a.Action = TPdfLinkAction::acUri;
                a.Uri = static_cast<const Poppler::LinkBrowse*>(link.get())->url();
                break;
            case Poppler::Link::Execute:
                a.Action = TPdfLinkAction::acLaunch;
                a.Uri = static_cast<const Poppler::LinkExecute*>(link.get())->fileName();
                break;
            // Other kinds of link are still listed, as acUnsupported, so every link on the page
            // has an entry.
            default:
                a.Action = TPdfLinkAction::acUnsupported;
                break;
            }
            links.append(a);
        }
        return links;
    }

    QString Info(const QString& key) const override { return fDoc->info(key); }

private:
    std::unique_ptr<Poppler::Page> Page(int index) const
    {
        // Each call asks poppler for a new page object, owned by the returned pointer. An index
        // out of range gives nullptr, which every caller turns into an empty result.
        return index >= 0 && index < fDoc->numPages() ? fDoc->page(index) : nullptr;
    }

    std::unique_ptr<Poppler::Document> fDoc;
};

} // namespace

extern "C" Q_DECL_EXPORT int TilloraPdfEngineVersion()
{
    // Returns the header's constant, so the loader can compare it with its own before it calls
    // TilloraPdfOpen.
    return kPdfEngineInterfaceVersion;
}

extern "C" Q_DECL_EXPORT IPdfDocument* TilloraPdfOpen(const QByteArray& bytes)
{
    // poppler gives nullptr for bytes that are no readable PDF; in that case no document object is
    // made.
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(bytes);
    return doc ? new TPopplerDocument(std::move(doc)) : nullptr;
}
