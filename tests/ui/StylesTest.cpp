// What of a style book a widget without children takes: only the rules that can style it, and it looks
// just as under the whole book.
#include "ui/Styles.h"
#include "ui/uFormBase.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <functional>
#include <memory>

namespace {

// Make is called twice for each case, once for each host, so each host gets its own widget built
// the same way.
struct TLeafCase
{
    const char* Name;
    std::function<QWidget*(QWidget* parent)> Make;
};

// Every case gets the same 160×48 size, so the two grabbed images can be compared pixel by pixel;
// the same pointer is handed back.
QWidget* Named(QWidget* w, const char* name, const char* lookup = nullptr)
{
    w->setObjectName(QString::fromLatin1(name));
    if (lookup)
        TStyles::SetStyleLookup(w, QString::fromLatin1(lookup));
    w->resize(160, 48);
    return w;
}

} // namespace

// For each book and case, one copy gets the whole book and the other only the rules RulesFor picks
// for it. Font, palette, size hint, the "MaskColor" property and the rendered image must all
// match.
TEST(Styles, AWidgetWithoutChildrenLooksTheSameWithOnlyTheRulesThatCanStyleIt)
{
    const TLeafCase cases[] = {
        {"mask", [](QWidget* p) { return Named(new TMaskPanel(p), "Mask"); }},
        {"busy mask", [](QWidget* p) { return Named(new TMaskPanel(p), "MaskBusy"); }},
        {"form background", [](QWidget* p) { return Named(new QFrame(p), "LoginMask", "_formBackgroundstyle"); }},
        {"accent key", [](QWidget* p) { return Named(new QPushButton(QStringLiteral("Inloggen"), p), "btnLogin", "buttonstyle"); }},
        {"disabled accent key",
         [](QWidget* p) {
             QWidget* w = Named(new QPushButton(QStringLiteral("Inloggen"), p), "btnLogin", "buttonstyle");
             w->setEnabled(false);
             return w;
         }},
        {"checked tool key",
         [](QWidget* p) {
             auto* b = new QToolButton(p);
             b->setText(QStringLiteral("OK + Betalen"));
             b->setCheckable(true);
             b->setChecked(true);
             return Named(b, "btnPay", "OKspeedbuttonstyle");
         }},
        {"plain key", [](QWidget* p) { return Named(new QPushButton(QStringLiteral("Annuleren"), p), "btnCancel"); }},
        {"header label", [](QWidget* p) { return Named(new QLabel(QStringLiteral("Kassa"), p), "lblHeader", "listboxheaderlabel"); }},
        {"currency label", [](QWidget* p) { return Named(new QLabel(QStringLiteral("€"), p), "lblCurrencySymbol"); }},
        {"amount edit", [](QWidget* p) { return Named(new QLineEdit(QStringLiteral("12,50"), p), "EditNumber"); }},
        {"progress", [](QWidget* p) {
             auto* bar = new QProgressBar(p);
             bar->setValue(40);
             return Named(bar, "ProgressTitle");
         }},
    };
    // These short names are what StyleSheetText takes, unlike the "sb…" names ApplyStyleBook is
    // given.
    for (const char* book : {"dark", "light"}) {
        const QString text = TStyles::StyleSheetText(QString::fromLatin1(book));
        ASSERT_FALSE(text.isEmpty());
        for (const TLeafCase& c : cases) {
            SCOPED_TRACE(std::string(book) + ": " + c.Name);
            QWidget whole, own;
            whole.resize(160, 48);
            own.resize(160, 48);
            QWidget* a = c.Make(&whole);
            QWidget* b = c.Make(&own);
            // The rules are picked before b gets any style sheet of its own.
            const QString rules = TStyles::RulesFor(text, b);
            // The picked rules must be shorter than a third of the book.
            EXPECT_LT(rules.size(), text.size() / 3) << "a few rules, not the book";
            a->setStyleSheet(text);
            b->setStyleSheet(rules);
            // Polishing applies the style sheets now, so the font and palette read below already
            // reflect them.
            a->ensurePolished();
            b->ensurePolished();
            EXPECT_EQ(a->font(), b->font());
            EXPECT_EQ(a->palette().color(QPalette::Window), b->palette().color(QPalette::Window));
            EXPECT_EQ(a->palette().color(QPalette::WindowText), b->palette().color(QPalette::WindowText));
            EXPECT_EQ(a->sizeHint(), b->sizeHint());
            // For widgets without this property both sides give an invalid QVariant and compare
            // equal.
            EXPECT_EQ(a->property("MaskColor"), b->property("MaskColor"));
            EXPECT_EQ(a->grab().toImage(), b->grab().toImage());
        }
    }
}

// The frame is named "Me" with lookup "mine". A rule is kept whenever its selector could still
// match it: a pseudo-state, an unknown attribute, a subcontrol or an ancestor part does not rule
// it out. A rule is dropped only when its last part names another type, name or lookup. The comma
// inside the quoted attribute must not split that selector list.
TEST(Styles, RulesForKeepsWhatItCannotRuleOutAndGivesBackATextItCannotRead)
{
    const QString sheet = QStringLiteral(
        "/* a comment { with braces } */\n"
        "QWidget { color: red; }\n"
        "QLabel { color: blue; }\n"
        "#Other { color: green; }\n"
        "*[styleLookup=\"mine\"] { border: none; }\n"
        "*[styleLookup=\"theirs\"] { border: 1px solid red; }\n"
        "QLabel, QFrame:hover { margin: 1px; }\n"
        "QDialog QFrame[flags~=\"a\"] { padding: 2px; }\n"
        "QDialog > QFrame#Me.QFrame { padding: 3px; }\n"
        "QFrame::chunk { background: red; }\n"
        "QFrame#Me QLabel { color: white; }\n"
        "QLabel[text=\"a, b\"], QFrame[styleLookup='mine'] { spacing: 4px; }\n");
    QFrame frame;
    frame.setObjectName(QStringLiteral("Me"));
    TStyles::SetStyleLookup(&frame, QStringLiteral("mine"));
    const QString rules = TStyles::RulesFor(sheet, &frame);
    for (const char* kept : {"QWidget { color: red; }", "*[styleLookup=\"mine\"]", "QLabel, QFrame:hover",
                             "QFrame[flags~=\"a\"]", "QFrame#Me.QFrame", "QFrame::chunk",
                             "spacing: 4px"})
        EXPECT_TRUE(rules.contains(QString::fromLatin1(kept))) << kept;
    for (const char* dropped : {"color: blue", "#Other", "theirs", "QFrame#Me QLabel", "comment"})
        EXPECT_FALSE(rules.contains(QString::fromLatin1(dropped))) << dropped;
    // The order of the rules stays, so the later of two equal rules still wins.
    EXPECT_LT(rules.indexOf(QStringLiteral("color: red")), rules.indexOf(QStringLiteral("border: none")));

    // An unclosed brace, nested braces, an at-rule, stray trailing text and an unclosed comment
    // must each come back unchanged.
    for (const QString& odd : {QStringLiteral("QWidget { color: red; "), QStringLiteral("QWidget { a { b } }"),
                               QStringLiteral("@media screen { QWidget { color: red; } }"),
                               QStringLiteral("QWidget { color: red; } stray"), QStringLiteral("/* open")})
        EXPECT_EQ(TStyles::RulesFor(odd, &frame), odd);
    EXPECT_FALSE(TStyles::RulesFor(QStringLiteral("QLabel { color: blue; }"), &frame).isEmpty())
        << "a widget no rule styles keeps a style sheet";
}

// Held, a carrier of its own rules takes them from each book applied; once released it drops them.
TEST(Styles, ACarrierOfItsOwnRulesFollowsTheBookApplied)
{
    // Starting unheld keeps this test from running on hold state left by another test.
    TStyles& styles = TStyles::Instance();
    ASSERT_FALSE(styles.HoldsApplicationBook());
    styles.HoldApplicationBook();
    auto mask = std::make_unique<QFrame>();
    mask->setObjectName(QStringLiteral("LoginMask"));
    TStyles::SetStyleLookup(mask.get(), QStringLiteral("_formBackgroundstyle"));
    // The mask carries only its own rules; the second frame carries the whole book.
    styles.CarryBook(mask.get(), TStyles::TCarry::OwnRules);
    auto whole = std::make_unique<QFrame>();
    styles.CarryBook(whole.get());
    // As on the login screen, the carriers are styled before the book is released.
    mask->ensurePolished();
    whole->ensurePolished();
    // After each apply, the mask must hold exactly the rules picked from that book's text and the
    // second frame must hold the whole text.
    for (const char* book : {"sbLightWaikawa", "sbDarkWaikawa"}) {
        SCOPED_TRACE(book);
        styles.ApplyStyleBook(QString::fromLatin1(book));
        const QString text = TStyles::StyleSheetText(QString::fromLatin1(book));
        EXPECT_EQ(mask->styleSheet(), TStyles::RulesFor(text, mask.get()));
        EXPECT_EQ(whole->styleSheet(), text);
    }
    // Once released, both carriers must be left with an empty style sheet.
    styles.ReleaseApplicationBook();
    EXPECT_TRUE(mask->styleSheet().isEmpty());
    EXPECT_TRUE(whole->styleSheet().isEmpty());
    // The applied book is reset for later tests.
    styles.ApplyStyleBook(QString());
}
