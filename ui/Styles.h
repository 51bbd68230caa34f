#pragma once
// Applies the program's style books to the application: one Qt style sheet per book ("dark", "light"),
// whose rules select widgets by their `styleLookup` dynamic property, and icons that follow the
// book's icon colour.
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QAbstractButton;
class QWidget;
class TStyleBooks;
struct TStyleBook;

class TStyles : public QObject
{
    Q_OBJECT
public:
    static TStyles& Instance();

    // The style books whose icons and current book this class follows. Until the application hands
    // over its own (the helper data module's), a private set is used.
    void SetStyleBooks(TStyleBooks* books);
    TStyleBooks& StyleBooks();

    // The style sheet text of a style book, by its Name ("dark", "light") or component name
    // ("sbDarkWaikawa", ...); empty for an unknown book.
    static QString StyleSheetText(const QString& styleBookName);

    // Makes the book current: its style sheet on the application (only when it changes), its icon
    // colour on the icons and the dark-theme flag. An unknown name gives the dark book.
    // Returns the component name of the book applied.
    QString ApplyStyleBook(const QString& styleBookName);
    QString CurrentStyleBook() const { return fApplied; }   // component name; empty before the first
    bool IsDarkTheme() const;

    // The application's book held back while a window shows only a few of its parts (the login
    // screen): styling every widget of the main window costs the first frame most of its time, and
    // nothing of it is seen under the login mask. While held, the current book is set on the widgets
    // that carry it (and so on their children) instead of on the application; on release the
    // application takes it and the carriers drop theirs. Holding twice, or releasing when nothing is
    // held, does nothing.
    void HoldApplicationBook();
    void ReleaseApplicationBook();
    bool HoldsApplicationBook() const { return fHeld; }
    // What of the book a carrier takes: all of it, or only the rules that can style the widget itself.
    // The second is for a widget that never has children of its own (a mask): for it those rules are
    // all of the book that reaches it, and Qt reads a few lines instead of the whole book.
    enum class TCarry { WholeBook, OwnRules };
    // Makes the widget carry the book while it is held; nothing otherwise, nor for a widget whose
    // parent already carries it.
    void CarryBook(QWidget* widget, TCarry carry = TCarry::WholeBook);
    // The same, put off until the widget is first shown (for a part the login screen seldom shows).
    void CarryBookWhenShown(QWidget* widget);

    // Icons of the generic list (recoloured with the book) and the white list; null when unknown.
    static QIcon Icon(const QString& name);
    // An icon of either list drawn in the current book's icon colour (for white icons on light keys).
    static QIcon TintedIcon(const QString& name, const QSize& size = QSize(64, 64));
    // An icon of the generic list drawn white, whatever the book (for keys filled with the accent).
    static QIcon WhiteIcon(const QString& name, const QSize& size = QSize(64, 64));
    // Gives the button the icon and keeps it following later recolourings; a key styled
    // "buttonstyle" (accent-filled) gets it white.
    static void BindIcon(QAbstractButton* button, const QString& name);

    // The rules of a style sheet that can style the widget itself (not its children), in their order.
    // A selector's last part is checked for its type, #name, .Class and [attribute="value"]; a rule
    // with anything else there is kept. A text that does not read as plain rules is given back whole.
    static QString RulesFor(const QString& styleSheet, const QWidget* widget);

    // The key by which the style sheets select a widget.
    static void SetStyleLookup(QWidget* widget, const QString& styleLookup);
    static QString StyleLookup(const QWidget* widget);

    // Where the settings' chosen book comes from (the settings row's UserChosenTheme); empty when unset.
    static inline std::function<QString()> ChosenThemeProvider;

signals:
    void ThemeChanged(bool dark);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TStyles();
    TStyleBooks* fBooks = nullptr;
    TStyleBooks* fOwnBooks = nullptr;
    QString fApplied;
    bool fHeld = false;
    struct TCarrier
    {
        QPointer<QWidget> Widget;
        TCarry Carry = TCarry::WholeBook;
    };
    QList<TCarrier> fCarriers;
    bool IsCarrier(const QWidget* widget) const;
    QString CarriedText(const TCarrier& carrier) const;
};
