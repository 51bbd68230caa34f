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
#include <QStringList>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <list>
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
            for (const TCarrier& c : std::as_const(fCarriers))
                if (c.Widget)
                    c.Widget->setStyleSheet(CarriedText(c));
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
    const QList<TCarrier> carriers = std::exchange(fCarriers, {});
    for (const TCarrier& c : carriers)
        if (c.Widget)
            c.Widget->setStyleSheet(QString());
    if (qApp && !fApplied.isEmpty())
        qApp->setStyleSheet(StyleSheetText(fApplied));
}

bool TStyles::IsCarrier(const QWidget* widget) const
{
    return std::any_of(fCarriers.cbegin(), fCarriers.cend(), [widget](const TCarrier& c) { return c.Widget == widget; });
}

QString TStyles::CarriedText(const TCarrier& carrier) const
{
    const QString book = StyleSheetText(fApplied);
    // Should the widget have children after all, they take the whole book through it.
    if (carrier.Carry == TCarry::OwnRules && carrier.Widget
        && !carrier.Widget->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        return RulesFor(book, carrier.Widget);
    return book;
}

void TStyles::CarryBook(QWidget* widget, TCarry carry)
{
    if (!fHeld || !widget)
        return;
    fCarriers.removeIf([](const TCarrier& c) { return c.Widget.isNull(); });
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        if (IsCarrier(w))
            return;
    if (IsCarrier(widget))
        return;
    fCarriers.append({widget, carry});
    if (!fApplied.isEmpty())   // else the first book applied is set on it
        widget->setStyleSheet(CarriedText(fCarriers.constLast()));
}

namespace {

bool IsNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'-';
}

qsizetype NameEnd(QStringView text, qsizetype from)
{
    while (from < text.size() && IsNameChar(text[from]))
        ++from;
    return from;
}

// Where the bracket opened at `open` closes (quotes respected); -1 when it does not.
qsizetype BracketEnd(QStringView text, qsizetype open)
{
    QChar quote;
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u']') {
            return i;
        }
    }
    return -1;
}

// The last simple selector of a selector: what follows its last combinator (space, >, + or ~).
QStringView LastCompound(QStringView selector)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < selector.size(); ++i) {
        const QChar c = selector[i];
        if (c == u'[') {
            const qsizetype end = BracketEnd(selector, i);
            if (end < 0)
                return selector.mid(start);
            i = end;
        } else if (c.isSpace() || c == u'>' || c == u'+' || c == u'~') {
            start = i + 1;
        }
    }
    return selector.mid(start).trimmed();
}

// What a selector can ask of one widget, read once per widget: its class names (as the style sheets
// spell them) and, on demand, its properties as text.
class TSelectorSubject
{
public:
    explicit TSelectorSubject(const QWidget* widget) : fWidget(widget)
    {
        for (const QMetaObject* m = widget->metaObject(); m; m = m->superClass())
            fClasses.append(QString::fromLatin1(m->className()).replace(u':', u'-'));
    }

    bool Is(QStringView type) const { return fClasses.contains(type); }
    bool IsExactly(QStringView type) const { return fClasses.constFirst() == type; }
    bool Named(QStringView name) const { return fWidget->objectName() == name; }

    // Qt's style sheets read a property as text this way for [name="value"].
    const QString& Attribute(QStringView name)
    {
        for (const auto& [key, text] : fAttributes)
            if (key == name)
                return text;
        const QString key = name.toString();
        const QVariant value = fWidget->property(key.toLatin1().constData());
        const QString text = value.userType() == QMetaType::QStringList || value.userType() == QMetaType::QVariantList
                                 ? value.toStringList().join(u' ')
                                 : value.toString();
        fAttributes.append({key, text});
        return fAttributes.constLast().second;
    }

private:
    const QWidget* fWidget;
    QStringList fClasses;
    QList<std::pair<QString, QString>> fAttributes;
};

bool CompoundCanMatch(QStringView compound, TSelectorSubject& subject)
{
    qsizetype i = 0;
    if (compound.startsWith(u'*')) {
        i = 1;
    } else {
        i = NameEnd(compound, 0);
        if (i > 0 && !subject.Is(compound.first(i)))
            return false;
    }
    while (i < compound.size()) {
        const QChar c = compound[i];
        if (c == u'#' || c == u'.') {
            const qsizetype end = NameEnd(compound, i + 1);
            const QStringView name = compound.mid(i + 1, end - i - 1);
            if (c == u'#' ? !subject.Named(name) : !subject.IsExactly(name))
                return false;
            i = end;
        } else if (c == u'[') {
            const qsizetype end = BracketEnd(compound, i);
            if (end < 0)
                return true;
            const QStringView inner = compound.mid(i + 1, end - i - 1).trimmed();
            const qsizetype nameEnd = NameEnd(inner, 0);
            const QStringView rest = inner.mid(nameEnd).trimmed();
            if (nameEnd > 0 && rest.startsWith(u'=')) {
                QStringView value = rest.mid(1).trimmed();
                if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
                    value = value.mid(1, value.size() - 2);
                if (subject.Attribute(inner.first(nameEnd)) != value)
                    return false;
            }
            i = end + 1;
        } else {
            return true;   // pseudo-states, sub-controls and whatever else: kept
        }
    }
    return true;
}

} // namespace

namespace {

// A style sheet read into its rules: for each rule the last simple selector of each of its selectors,
// and the rule's text as it stands (comments out).
struct TReadRule
{
    QList<QString> LastCompounds;
    QString Text;
};

struct TReadSheet
{
    QString Source;
    bool Readable = false;   // plain rules only
    std::vector<TReadRule> Rules;
};

TReadSheet ReadSheet(const QString& styleSheet)
{
    TReadSheet sheet;
    sheet.Source = styleSheet;
    // Comments out first; a comment could hold braces.
    QString text;
    text.reserve(styleSheet.size());
    for (qsizetype pos = 0;;) {
        const qsizetype open = QStringView(styleSheet).indexOf(u"/*", pos);
        if (open < 0) {
            text += QStringView(styleSheet).mid(pos);
            break;
        }
        const qsizetype end = QStringView(styleSheet).indexOf(u"*/", open + 2);
        if (end < 0)
            return sheet;
        text += QStringView(styleSheet).mid(pos, open - pos);
        text += u' ';
        pos = end + 2;
    }
    const QStringView all(text);
    qsizetype pos = 0;
    while (pos < all.size()) {
        const qsizetype open = all.indexOf(u'{', pos);
        if (open < 0) {
            if (!all.mid(pos).trimmed().isEmpty())
                return sheet;
            break;
        }
        const qsizetype close = all.indexOf(u'}', open + 1);
        const qsizetype nested = all.indexOf(u'{', open + 1);
        const QStringView selectors = all.mid(pos, open - pos).trimmed();
        if (close < 0 || (nested >= 0 && nested < close) || selectors.isEmpty() || selectors.contains(u'@')
            || selectors.contains(u'}'))
            return sheet;
        TReadRule rule;
        for (qsizetype from = 0, i = 0; i <= selectors.size(); ++i) {
            if (i < selectors.size() && selectors[i] == u'[') {
                const qsizetype end = BracketEnd(selectors, i);
                i = end < 0 ? selectors.size() - 1 : end;
            } else if (i == selectors.size() || selectors[i] == u',') {
                rule.LastCompounds.append(LastCompound(selectors.mid(from, i - from).trimmed()).toString());
                from = i + 1;
            }
        }
        rule.Text = all.mid(pos, close + 1 - pos).trimmed().toString();
        sheet.Rules.push_back(std::move(rule));
        pos = close + 1;
    }
    sheet.Readable = true;
    return sheet;
}

// Every carrier of its own rules asks about the same book: it is read once (a second for the other book).
const TReadSheet& ReadSheetOnce(const QString& styleSheet)
{
    static std::list<TReadSheet> read;
    for (auto it = read.begin(); it != read.end(); ++it) {
        if (it->Source == styleSheet) {
            read.splice(read.begin(), read, it);
            return read.front();
        }
    }
    read.push_front(ReadSheet(styleSheet));
    if (read.size() > 2)
        read.pop_back();
    return read.front();
}

} // namespace

QString TStyles::RulesFor(const QString& styleSheet, const QWidget* widget)
{
    if (!widget)
        return styleSheet;
    const TReadSheet& sheet = ReadSheetOnce(styleSheet);
    if (!sheet.Readable)
        return styleSheet;
    TSelectorSubject subject(widget);
    QString kept;
    for (const TReadRule& rule : sheet.Rules) {
        const bool matches = std::any_of(rule.LastCompounds.cbegin(), rule.LastCompounds.cend(),
                                         [&](const QString& compound) { return CompoundCanMatch(compound, subject); });
        if (matches) {
            kept += rule.Text;
            kept += u'\n';
        }
    }
    // A widget no rule styles still keeps a style sheet, as it would under the whole book.
    return kept.isEmpty() ? QStringLiteral("/* */") : kept;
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
