#pragma once
// The PDF engine behind the PDF viewer: reads a document from bytes and hands out page sizes, rendered
// pages, the page text by character and the link annotations. It lives in a module of its own
// (tillora_pdf, next to the executable) that the viewer loads when the first PDF is opened, so the PDF
// libraries stay out of the program's start. Only Qt value types and this interface cross between the
// two; both sides are built from the same sources against the same Qt.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

// The kinds of link annotation a page can hold.
enum class TPdfLinkAction { acUnsupported, acGoto, acGotoRemote, acUri, acLaunch };

struct TPdfLinkAnnotation
{
    QRectF Area;              // in page points, unrotated
    TPdfLinkAction Action = TPdfLinkAction::acUnsupported;
    int PageNumber = 0;       // acGoto: 1-based
    QString Uri;              // acUri: the URI; acGotoRemote and acLaunch: the file
};

// One character of a page's text: a space between words and a line end are characters too (a line
// end has no box).
struct TPdfChar
{
    QChar Ch;
    QRectF Box;   // page points
};

class IPdfDocument
{
public:
    virtual ~IPdfDocument() = default;
    virtual bool IsLocked() const = 0;
    // Opens a document protected only by an owner password (an empty user password).
    virtual bool UnlockWithoutPassword() = 0;
    virtual int PageCount() const = 0;
    // Page indexes below are 0-based; an index out of range gives an empty result.
    virtual QSizeF PageSize(int index) const = 0;   // points, unrotated
    // The page at `dpi` dots per inch, turned clockwise by quarterTurns (0..3).
    virtual QImage Render(int index, double dpi, int quarterTurns) const = 0;
    virtual QList<TPdfChar> Characters(int index) const = 0;
    virtual QList<TPdfLinkAnnotation> Links(int index) const = 0;
    // A document information entry ("Title", "Author" ...).
    virtual QString Info(const QString& key) const = 0;
};

// The module's entry points, looked up by name. The interface version changes with every change to
// this header, so a module from another build is refused instead of called.
constexpr int kPdfEngineInterfaceVersion = 1;
#define TILLORA_PDF_VERSION_SYMBOL "TilloraPdfEngineVersion"
#define TILLORA_PDF_OPEN_SYMBOL "TilloraPdfOpen"
extern "C" {
using TPdfEngineVersionFn = int (*)();
// nullptr when the bytes are no readable PDF document; the caller owns the result.
using TPdfOpenFn = IPdfDocument* (*)(const QByteArray& bytes);
}
