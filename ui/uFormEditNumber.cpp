/*
 * Shows an on-screen keypad in which the cashier builds an amount, or in number mode a plain whole
 * number, inside one line edit. The edit keeps the keyboard focus but takes no mouse input; the
 * keypad keys change its text directly, and eventFilter handles typed keys. For an amount the OK
 * key goes to ReturnCurrencyResult, which trims the text to two decimals, parses and bounds it,
 * and asks before accepting zero. An accepted amount goes to OnCommitAmount, after which the
 * dialog closes. InitCurrencyInput sets the name and the starting amount, and the "Alles" key
 * brings that amount back.
 */
#include "ui/uFormEditNumber.h"

#include "core/Helpers.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Builds one keypad key. Its expanding size policy in both directions lets the grid share the
// keypad's whole area among the keys.
QToolButton* MakeKey(QWidget* parent, const QString& text, const QString& name)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    // Keys never take the focus: the edit keeps it, and with it its selection.
    b->setFocusPolicy(Qt::NoFocus);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QFont f = b->font();
    f.setPixelSize(18);
    b->setFont(f);
    TStyles::SetStyleLookup(b, QStringLiteral("keypadbutton"));
    return b;
}

// Draws the edit without its text caret: the keypad shows the amount, not an insertion point.
class TNoCaretStyle : public QProxyStyle
{
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        // Only the caret width is set to zero; every other metric comes from the base style.
        return metric == PM_TextCursorWidth ? 0 : QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Plain two-decimal text with the Dutch comma, without thousands separators.
QString TwoDecimals(Currency value, QChar sep)
{
    // The fixed text's '.' is swapped for sep, so "12.50" becomes "12,50" when sep is ','.
    QString text = value.ToFixed(2);
    text.replace(u'.', sep);
    return text;
}

} // namespace

TfrmEditNumber::TfrmEditNumber(QWidget* parent) : TDialogBase(parent)
{
    // The keypad's own OK key takes the place of this button; in number mode that key calls
    // btnYesClick.
    btnYes->hide();

    auto* content = new QVBoxLayout(LayoutContent);
    content->setContentsMargins(0, 0, 0, 0);
    lblProductName = new QLabel(LayoutContent);
    lblProductName->setObjectName(QStringLiteral("lblProductName"));
    content->addWidget(lblProductName);

    auto* layout1 = new QWidget(LayoutContent);
    layout1->setFixedHeight(57);
    auto* row = new QHBoxLayout(layout1);
    row->setContentsMargins(0, 0, 0, 0);
    btnPlusMin = new QToolButton(layout1);
    btnPlusMin->setObjectName(QStringLiteral("btnPlusMin"));
    btnPlusMin->setText(QStringLiteral("+/-"));
    btnPlusMin->setFixedWidth(102);
    btnPlusMin->setFocusPolicy(Qt::NoFocus);
    btnPlusMin->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    EditNumber = new QLineEdit(layout1);
    EditNumber->setObjectName(QStringLiteral("EditNumber"));
    QFont big = EditNumber->font();
    big.setPixelSize(30);
    EditNumber->setFont(big);
    EditNumber->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The 40-pixel left margin keeps the digits clear of the currency label, which eventFilter
    // places at x 8 with a width of 32.
    EditNumber->setTextMargins(40, 0, 10, 0);
    EditNumber->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // It keeps the keyboard focus without taking mouse input.
    EditNumber->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The filter lets eventFilter place the currency label on each resize and handle typed keys
    // before the edit sees them.
    EditNumber->installEventFilter(this);
    // A tap anywhere on the keypad gives the focus to the dialog, which hands it on to the edit; the
    // edit has it already and so keeps its selection, and the first digit still replaces the amount.
    setFocusProxy(EditNumber);
    // The style is parented to the edit so it is deleted along with the edit.
    auto* noCaret = new TNoCaretStyle;
    noCaret->setParent(EditNumber);
    EditNumber->setStyle(noCaret);
    // The label is a child of the edit, so it is drawn inside the edit's left margin; it is
    // transparent for mouse input like the edit.
    lblCurrencySymbol = new QLabel(EditNumber);
    lblCurrencySymbol->setObjectName(QStringLiteral("lblCurrencySymbol"));
    QFont symbolFont = lblCurrencySymbol->font();
    symbolFont.setPixelSize(24);
    lblCurrencySymbol->setFont(symbolFont);
    lblCurrencySymbol->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblCurrencySymbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(btnPlusMin);
    row->addWidget(EditNumber);
    content->addWidget(layout1);

    auto* keys = new QWidget(LayoutContent);
    keys->setObjectName(QStringLiteral("GridPanelLayoutKeys"));
    auto* grid = new QGridLayout(keys);
    grid->setContentsMargins(0, 4, 0, 0);
    grid->setSpacing(4);
    // The array index equals the digit shown, and each key's click passes that digit to
    // btnKeypad0Click.
    for (int d = 0; d <= 9; ++d) {
        btnKeypad[d] = MakeKey(keys, QString::number(d), QStringLiteral("btnKeypad%1").arg(d));
        btnKeypad[d]->setProperty("Tag", d);
        connect(btnKeypad[d], &QToolButton::clicked, this, [this, d] { btnKeypad0Click(d); });
    }
    btnBackspace = MakeKey(keys, QString(), QStringLiteral("btnBackspace"));
    btnBackspace->setIcon(TStyles::TintedIcon(QStringLiteral("backspace")));
    // The icon is rebuilt after each theme change; with btnBackspace as the context object, the
    // connection ends when the button is deleted.
    connect(&TStyles::Instance(), &TStyles::ThemeChanged, btnBackspace,
            [this] { btnBackspace->setIcon(TStyles::TintedIcon(QStringLiteral("backspace"))); });
    btnBackspace->setIconSize(QSize(32, 32));
    btnKeypadClear = MakeKey(keys, QString(), QStringLiteral("btnKeypadClear"));
    TStyles::BindIcon(btnKeypadClear, QStringLiteral("close"));
    btnKeypadClear->setIconSize(QSize(28, 28));
    btnKeypadFull = MakeKey(keys, QStringLiteral("Alles"), QStringLiteral("btnKeypadFull"));
    btnKeypadCommaSep = MakeKey(keys, QString(), QStringLiteral("btnKeypadCommaSep"));
    btnKeypadOK = MakeKey(keys, QStringLiteral("OK"), QStringLiteral("btnKeypadOK"));
    TStyles::SetStyleLookup(btnKeypadOK, QStringLiteral("buttonstyle"));
    // This order gives the calculator layout: 7 8 9 on the top row and 1 2 3 on the third.
    const int order[3][3] = {{7, 8, 9}, {4, 5, 6}, {1, 2, 3}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            grid->addWidget(btnKeypad[order[r][c]], r, c);
    grid->addWidget(btnBackspace, 0, 3);
    grid->addWidget(btnKeypadClear, 1, 3);
    grid->addWidget(btnKeypadFull, 2, 3);
    grid->addWidget(btnKeypad[0], 3, 0);
    grid->addWidget(btnKeypadCommaSep, 3, 1);
    // OK spans columns 2 and 3 of the last row, next to 0 and the separator.
    grid->addWidget(btnKeypadOK, 3, 2, 1, 2);
    // Stretch factor 1 gives the keypad all the height left over after the name label and the
    // 57-pixel edit row.
    content->addWidget(keys, 1);

    connect(btnPlusMin, &QToolButton::clicked, this, [this] { btnPlusMinClick(); });
    connect(btnBackspace, &QToolButton::clicked, this, [this] { btnBackspaceClick(); });
    connect(btnKeypadClear, &QToolButton::clicked, this, [this] { btnClearEditClick(); });
    connect(btnKeypadFull, &QToolButton::clicked, this, [this] { btnKeypadFullClick(); });
    connect(btnKeypadCommaSep, &QToolButton::clicked, this, [this] { btnKeypadCommaSepClick(); });
    connect(btnKeypadOK, &QToolButton::clicked, this, [this] { btnKeypadOKClick(); });

    // Creation. The separator is the Dutch comma whatever the system's locale: the amount is read
    // back in the program's number format, and the two must agree.
    fDecimalSep = u',';
    lblCurrencySymbol->setText(Helpers::ProgramFormatSettings().CurrencyString);
    btnKeypadCommaSep->setText(QString(fDecimalSep));
    // The edit type is set last because SetEditType shows or hides lblCurrencySymbol, which must
    // exist by then.
    SetEditType(TEditType::enCurrency);
}

void TfrmEditNumber::InitCurrencyInput(const QString& name, Currency amount)
{
    lblProductName->setText(name);
    // The amount is kept so that the "Alles" key can restore it through SetInitAmountInDisplay.
    fInitAmout = amount;
    SetEditType(TEditType::enCurrency);
    SetInitAmountInDisplay();
    // Selecting everything makes the first digit key replace the amount instead of appending to
    // it.
    EditNumber->setFocus(Qt::OtherFocusReason);
    EditNumber->selectAll();
}

void TfrmEditNumber::SetEditType(TEditType type)
{
    fEditType = type;
    // Amounts allow digits, '-', ',' and '.'; numbers allow digits only and hide the symbol. Each
    // call installs a new validator parented to the edit.
    if (type == TEditType::enCurrency) {
        lblCurrencySymbol->show();
        EditNumber->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-0-9,.]*")), EditNumber));
    } else {
        lblCurrencySymbol->hide();
        EditNumber->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), EditNumber));
    }
}

void TfrmEditNumber::SetInitAmountInDisplay()
{
    EditNumber->setText(TwoDecimals(fInitAmout, fDecimalSep));
    TrimValueToCurrency();
}

void TfrmEditNumber::TrimValueToCurrency()
{
    QString text = EditNumber->text();
    // For example, "12,5" becomes "12,50", "12,567" becomes "12,56" and "12" becomes "12,00".
    const int sep = text.indexOf(fDecimalSep);
    if (sep >= 0) {
        QString decimals = text.mid(sep + 1);
        // Further digits are dropped, not rounded.
        decimals = decimals.size() < 2 ? decimals.leftJustified(2, u'0') : decimals.left(2);
        text = text.left(sep + 1) + decimals;
    } else {
        text += fDecimalSep + QStringLiteral("00");
    }
    EditNumber->setText(text);
}

void TfrmEditNumber::ClearEdit()
{
    // In number mode nothing happens, so an edit emptied by backspace stays empty.
    if (fEditType != TEditType::enCurrency)
        return;
    // "0" is trimmed to "0,00" and selected, so the next digit replaces it.
    EditNumber->setText(QStringLiteral("0"));
    TrimValueToCurrency();
    EditNumber->setFocus(Qt::OtherFocusReason);
    EditNumber->selectAll();
}

QString TfrmEditNumber::MaxAmountMessage()
{
    // The function is static and so uses ',' directly rather than fDecimalSep; the figure shown is
    // cMaxAmount.
    return QStringLiteral("Foutieve invoer: geen bedrag. (max. %1)").arg(TwoDecimals(cMaxAmount, u','));
}

void TfrmEditNumber::ReturnCurrencyResult()
{
    // Trimming first makes sure the pattern below sees exactly two decimals.
    TrimValueToCurrency();
    // Only a plain amount counts: a pasted "12.5" must not pass as 125 through thousands grouping.
    static const QRegularExpression plainAmount(QStringLiteral("^-?[0-9]*,[0-9]{2}$"));
    std::optional<Currency> value;
    if (plainAmount.match(EditNumber->text()).hasMatch())
        value = Currency::Parse(EditNumber->text(), fDecimalSep);
    // A value is refused when the text does not match the pattern or does not parse, or when it
    // exceeds cMaxAmount. The dialog then stays open. A negative amount passes, because only the
    // upper bound is checked.
    if (!value || *value > cMaxAmount) {
        ShowTextMessage(MaxAmountMessage(), QStringLiteral("Invoer fout."), false, true, true, nullptr, nullptr,
                        QString());
        return;
    }
    if (!value->IsZero()) {
        CommitAndClose(*value);
        return;
    }
    // The box deletes itself on close, which nulls this QPointer. While the box is open, a further
    // OK or Enter returns here instead of opening a second box.
    if (fZeroConfirmation)
        return;
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Question);
    box->setWindowTitle(windowTitle());
    box->setText(QStringLiteral("Er is het bedrag 0") + fDecimalSep + QStringLiteral("00 ingevuld. Weet u dit zeker?"));
    QPushButton* yes = box->addButton(QStringLiteral("Ja"), QMessageBox::YesRole);
    QPushButton* no = box->addButton(QStringLiteral("Nee"), QMessageBox::NoRole);
    // Both Enter and Escape on the box land on "Nee", so zero is accepted only by an explicit
    // "Ja".
    box->setDefaultButton(no);
    box->setEscapeButton(no);
    // Any answer other than "Ja" leaves the keypad open, still showing 0,00.
    connect(box, &QMessageBox::finished, this, [this, box, yes] {
        if (box->clickedButton() == yes)
            CommitAndClose(Currency());
    });
    fZeroConfirmation = box;
    box->open();   // no nested event loop: the answer comes through finished
}

void TfrmEditNumber::CommitAndClose(Currency value)
{
    // The callback is optional; the dialog closes whether or not one is set.
    if (OnCommitAmount)
        OnCommitAmount(value);
    Close();
}

void TfrmEditNumber::btnKeypadOKClick()
{
    if (fEditType == TEditType::enNumber)
        btnYesClick();
    else
        ReturnCurrencyResult();
}

void TfrmEditNumber::btnKeypad0Click(int digit)
{
    // With "12,50" fully selected, key 3 gives "3". Without a selection it gives "12,503", which
    // OK trims back to "12,50".
    if (EditNumber->hasSelectedText())
        EditNumber->clear();
    EditNumber->setText(EditNumber->text() + QString::number(digit));
}

void TfrmEditNumber::btnKeypadCommaSepClick()
{
    // A second separator is ignored, so the text holds at most one.
    if (!EditNumber->text().contains(fDecimalSep))
        EditNumber->setText(EditNumber->text() + fDecimalSep);
}

void TfrmEditNumber::btnBackspaceClick()
{
    QString text = EditNumber->text();
    // For example, "5" becomes empty, and in currency mode ClearEdit then shows "0,00" selected.
    text.chop(1);
    EditNumber->setText(text);
    if (text.trimmed().isEmpty())
        ClearEdit();
}

void TfrmEditNumber::btnPlusMinClick()
{
    // Passing false keeps any selected text, so the sign applies to the whole amount.
    ToggleSign(false);
}

void TfrmEditNumber::ToggleSign(bool deleteSelectionFirst)
{
    QString text = EditNumber->text();
    // "12,50" becomes "-12,50", and "-12,50" becomes "12,50", because every '-' is removed. With
    // deleteSelectionFirst set and "12,50" fully selected, the result is just "-".
    if (!text.contains(u'-')) {
        if (deleteSelectionFirst && EditNumber->hasSelectedText())
            text.remove(EditNumber->selectionStart(), EditNumber->selectedText().size());
        EditNumber->setText(QStringLiteral("-") + text);
    } else {
        text.remove(u'-');
        EditNumber->setText(text);
    }
    // Moving the caret to the end clears the selection, so the next key appends rather than
    // replaces.
    EditNumber->end(false);
}

void TfrmEditNumber::LoadData()
{
    TDialogBase::LoadData();
    // The OK button is hidden: the edit keeps the focus, its text selected so the first key replaces it.
    EditNumber->setFocus(Qt::OtherFocusReason);
    EditNumber->selectAll();
}

bool TfrmEditNumber::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == EditNumber && event->type() == QEvent::Resize)
        lblCurrencySymbol->setGeometry(8, 0, 32, EditNumber->height());
    if (watched == EditNumber && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Without a selection the caret jumps to the end, so typed digits always append. With a
        // selection, the typed key replaces it.
        if (!EditNumber->hasSelectedText())
            EditNumber->end(false);
        if (fEditType == TEditType::enCurrency) {
            const QString typed = key->text();
            // Both '.' and ',' insert the program's separator, at most once; insert replaces any
            // selected text.
            if (typed == QStringLiteral(".") || typed == QStringLiteral(",")) {
                if (!EditNumber->text().contains(fDecimalSep))
                    EditNumber->insert(QString(fDecimalSep));
                return true;
            }
            if (typed == QStringLiteral("-")) {
                ToggleSign(true);
                return true;
            }
            // Enter is consumed here in currency mode, so neither the edit nor the dialog's own
            // Enter handling sees it.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                ReturnCurrencyResult();
                return true;
            }
        }
    }
    // All other events, and every key in number mode, go on through the base filter to the edit.
    return TDialogBase::eventFilter(watched, event);
}
