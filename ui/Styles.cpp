#include "ui/Styles.h"

#include "core/StyleBooks.h"
#include "core/Helpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QStyle>
#include <QWidget>
#include <utility>

// The ui library is static: its resource file must be registered by hand.
static void InitUiResources()
{
    Q_INIT_RESOURCE(ui);
}

TStyles& TStyles::Instance()
{
    static TStyles* instance = new TStyles();   // lives as long as the process; no order-of-exit trouble
    return *instance;
}

TStyles::TStyles()
{
    InitUiResources();
}

void TStyles::SetStyleBooks(TStyleBooks* books)
{
    if (fBooks == books)
        return;
    if (fBooks)
        disconnect(fBooks, nullptr, this, nullptr);
    fBooks = books;
    if (fBooks)
        connect(fBooks, &TStyleBooks::IconsChanged, this, [this] { emit ThemeChanged(IsDarkTheme()); });
}

TStyleBooks& TStyles::StyleBooks()
{
    if (!fBooks) {
        fOwnBooks = new TStyleBooks(this);
        SetStyleBooks(fOwnBooks);
    }
    return *fBooks;
}

QString TStyles::StyleSheetText(const QString& styleBookName)
{
    Instance();
    QString key;
    if (styleBookName == TStyleBooks::DarkName || styleBookName == TStyleBooks::DarkComponentName)
        key = TStyleBooks::DarkName;
    else if (styleBookName == TStyleBooks::LightName || styleBookName == TStyleBooks::LightComponentName)
        key = TStyleBooks::LightName;
    else
        return {};
    // Read once: the resource is stored packed, and the login screen's parts ask for it one by one.
    static QHash<QString, QString> texts;
    if (const auto it = texts.constFind(key); it != texts.constEnd())
        return *it;
    QFile file(QStringLiteral(":/ui/%1.qss").arg(key));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return texts[key] = QString::fromUtf8(file.readAll());
}

QString TStyles::ApplyStyleBook(const QString& styleBookName)
{
    TStyleBooks& books = StyleBooks();
    const TStyleBook& book = books.StyleBookForTheme(styleBookName);
    const bool changed = fApplied != book.ComponentName;
    books.UpdateIconColors(book);
    Helpers::SetDarkTheme(book.Tag == 1);
    if (changed) {
        fApplied = book.ComponentName;
        if (fHeld) {
            const QString text = StyleSheetText(book.Name);
            for (const QPointer<QWidget>& w : std::as_const(fCarriers))
                if (w)
                    w->setStyleSheet(text);
        } else if (qApp) {
            qApp->setStyleSheet(StyleSheetText(book.Name));
        }
        emit ThemeChanged(book.Tag == 1);
    }
    return fApplied;
}

void TStyles::HoldApplicationBook()
{
    if (fHeld)
        return;
    fHeld = true;
    if (qApp && !qApp->styleSheet().isEmpty())
        qApp->setStyleSheet(QString());
}

void TStyles::ReleaseApplicationBook()
{
    if (!fHeld)
        return;
    fHeld = false;
    // The carriers drop theirs first, so that each widget is styled once more, not twice.
    const QList<QPointer<QWidget>> carriers = std::exchange(fCarriers, {});
    for (const QPointer<QWidget>& w : carriers)
        if (w)
            w->setStyleSheet(QString());
    if (qApp && !fApplied.isEmpty())
        qApp->setStyleSheet(StyleSheetText(fApplied));
}

void TStyles::CarryBook(QWidget* widget)
{
    if (!fHeld || !widget)
        return;
    fCarriers.removeAll(nullptr);
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        if (fCarriers.contains(w))
            return;
    if (fCarriers.contains(widget))
        return;
    fCarriers.append(widget);
    if (!fApplied.isEmpty())   // else the first book applied is set on it
        widget->setStyleSheet(StyleSheetText(fApplied));
}

void TStyles::CarryBookWhenShown(QWidget* widget)
{
    if (fHeld && widget && !widget->isHidden())
        CarryBook(widget);
    else if (fHeld && widget)
        widget->installEventFilter(this);
}

bool TStyles::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        watched->removeEventFilter(this);
        CarryBook(static_cast<QWidget*>(watched));
    }
    return QObject::eventFilter(watched, event);
}

bool TStyles::IsDarkTheme() const
{
    return fBooks ? fBooks->IsDarkTheme() : true;
}

QIcon TStyles::Icon(const QString& name)
{
    TStyleBooks& books = Instance().StyleBooks();
    QIcon icon = books.SVG2ImageListGeneric.Icon(name);
    if (icon.isNull())
        icon = books.SVG2ImageListWhiteColor.Icon(name);
    return icon;
}

QIcon TStyles::TintedIcon(const QString& name, const QSize& size)
{
    TStyleBooks& books = Instance().StyleBooks();
    QString source = books.SVG2ImageListGeneric.Source(books.SVG2ImageListGeneric.IndexOf(name));
    if (source.isEmpty())
        source = books.SVG2ImageListWhiteColor.Source(books.SVG2ImageListWhiteColor.IndexOf(name));
    if (source.isEmpty())
        return {};
    source.replace(TStyleBooks::StoredIconColor, books.CurrentIconColor(), Qt::CaseInsensitive);
    const QImage image = RenderSvg(source, size);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

QIcon TStyles::WhiteIcon(const QString& name, const QSize& size)
{
    TStyleBooks& books = Instance().StyleBooks();
    QString source = books.SVG2ImageListGeneric.Source(books.SVG2ImageListGeneric.IndexOf(name));
    if (source.isEmpty())
        return books.SVG2ImageListWhiteColor.Icon(name);
    source.replace(books.CurrentIconColor(), TStyleBooks::StoredIconColor, Qt::CaseInsensitive);
    const QImage image = RenderSvg(source, size);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

void TStyles::BindIcon(QAbstractButton* button, const QString& name)
{
    if (!button)
        return;
    // On a key filled with the accent colour the icon stays white: in the light book the icons take
    // that same blue and would vanish into the key.
    const auto apply = [name](QAbstractButton* b) {
        b->setIcon(StyleLookup(b) == QLatin1String("buttonstyle") ? WhiteIcon(name) : Icon(name));
    };
    apply(button);
    // The icon engine repaints from the recoloured source; the button only needs a repaint.
    QPointer<QAbstractButton> guard(button);
    connect(&Instance(), &TStyles::ThemeChanged, button, [guard, apply] {
        if (!guard)
            return;
        apply(guard);
        guard->update();
    });
}

void TStyles::SetStyleLookup(QWidget* widget, const QString& styleLookup)
{
    if (!widget)
        return;
    widget->setProperty("styleLookup", styleLookup);
    widget->setAttribute(Qt::WA_StyledBackground, true);
    // Property selectors are matched at polish time: re-polish when it changes later.
    if (widget->style() && widget->testAttribute(Qt::WA_WState_Polished)) {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    }
}

QString TStyles::StyleLookup(const QWidget* widget)
{
    return widget ? widget->property("styleLookup").toString() : QString();
}
