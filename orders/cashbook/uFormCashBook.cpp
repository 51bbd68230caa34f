/*
 * The cash-book dialog: it lays out the drawer counts, the payment-type grid and the totals, shows
 * the record that TdmCashBook holds, and writes every edit back to it. The constructor points the
 * form's table members at the data module's tables and builds the widgets. FormShow takes a till
 * cursor of its own and sets the period and till. LoadData chains its requests (the stored book if
 * there is one, then the employees, then the booked revenue) and ends in FinishLoad. Each edit is
 * written with an Edit, a field set and a Post on TableCashbook, then RecalculateKasbook redraws
 * the figures. An amount typed into the grid posts its row, and the OnPaymentTypePosted hook then
 * recalculates; fFillingCombos, fAmountEditorRow and fFiguresTilloraId keep the combo signals, the
 * cell editor and the reloads of booked revenue in step.
 */
#include "orders/cashbook/uFormCashBook.h"

#include "core/GuardedRequest.h"

#include "ui/ElidedComboBox.h"
#include "ui/ElidedLabel.h"
#include "core/Clock.h"
#include "core/Helpers.h"
#include "core/MemTable.h"
#include "core/ZelkoraRest.h"
#include "core/uCommon.h"
#include "core/uDmMain.h"
#include "ui/MemTableModel.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/TQGrids.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Turns a UTF-8 C string into a QString; used for the denominations' captions and field suffixes
// and for the object names built from them.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// Every amount the dialog shows goes through the grid's money format, so the labels read the same
// as the grid's cells.
QString MoneyText(Currency value)
{
    return TGridFormat::MoneyText(value);
}

// A caption: where the room is short it ends in "…" (the whole under the pointer), before any amount gives way.
QLabel* NewLabel(QWidget* parent, const QString& name, const QString& text = {})
{
    // The returned label elides its text; a caption passed an empty name keeps Qt's default empty
    // object name.
    auto* label = new TElidedLabel(text, parent);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

// An amount: never cut, it asks for the width its whole text needs.
QLabel* NewAmount(QWidget* parent, const QString& name, const QString& text = {})
{
    // A plain QLabel, so the amount is never elided; PlainText keeps it from being read as rich
    // text.
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// With an icon: a small icon-only tool button, 22-pixel icon, fixed 36 pixels high. Without one: a
// plain text button at least 170 by 36. Both get the shared button style.
TTQButton* NewButton(QWidget* parent, const QString& name, const QString& text, const QString& icon = {})
{
    auto* button = new TTQButton(parent);
    button->setObjectName(name);
    button->setText(text);
    TStyles::SetStyleLookup(button, QStringLiteral("buttonstyle"));
    if (!icon.isEmpty()) {
        button->SetTQButtonType(TTQButtonType::btToolButtonSmall);
        TStyles::BindIcon(button, icon);
        button->setIconSize(QSize(22, 22));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setFixedHeight(36);
    } else {
        button->SetTQButtonType(TTQButtonType::tqPlainType);
        button->setMinimumSize(170, 36);
    }
    return button;
}

} // namespace

// The form and the data module walk one list, so index i of EditBegin, EditEind, LabelTotalBegin
// and LabelTotalEind always names the same denomination as Denominations()[i].
const QList<TCashDenomination>& TfrmCashBook::Denominations()
{
    return TdmCashBook::Denominations();
}

// BuildTables runs before BuildControls because the controls' handlers use dmCashBook and the
// table aliases. btnYes and btnNo already exist when the captions are set, so they come from
// TDialogBase.
TfrmCashBook::TfrmCashBook(QWidget* parent) : TDialogBase(parent)
{
    setWindowTitle(QStringLiteral("Kasboek"));
    setMinimumSize(1100, 600);
    resize(1260, 700);
    BuildTables();
    BuildControls();
    btnYes->setText(QStringLiteral("OK"));
    btnNo->setText(QStringLiteral("Annuleren"));

    // Creation: every table closed (the data module makes them so), "Eigen betaalwijzen" pressed, the
    // turnover figures only for those allowed to see them.
    btnPaymentTypesThisTillora->setChecked(true);
    // The role hides the whole "Kasverschil eind" and "Theoretische omzet" lines, caption and
    // amount together, because each line is its own widget.
    const bool showOmzet = IsInRole(TRolls::KasOpmaakShowOmzet);
    LayoutKasverschileEind->setVisible(showOmzet);
    LayoutTheoOmzet->setVisible(showOmzet);
}

TfrmCashBook::~TfrmCashBook() = default;

// ---------------------------------------------------------------------------------------- tables

void TfrmCashBook::BuildTables()
{
    // Without dmMain the data module gets no REST client. It is parented to the dialog, so its
    // tables live exactly as long as the dialog.
    dmCashBook = new TdmCashBook(dmMain ? dmMain->RESTClientMain : nullptr, this);
    // These are aliases, not copies: the form reads and writes the very tables the data module's
    // arithmetic and requests use.
    TableCashbook = dmCashBook->TableCashbook;
    TableAccount = dmCashBook->TableAccount;
    TableTillora = dmCashBook->TableTillora;
    TablecashBookOrderPaymentTypes = dmCashBook->TablecashBookOrderPaymentTypes;
    TableAccounts = dmCashBook->TableAccounts;
    TablePaymentTypesDone = dmCashBook->TablePaymentTypesDone;
    TablePaymentTypes = dmCashBook->TablePaymentTypes;
    tableReqSaveCashbook = dmCashBook->tableReqSaveCashbook;
    // The save request table gets a guard under the name "SaveCashbook". The guard owns neither
    // the table nor the data module.
    fSaveGuard = std::make_unique<TGuardedRequest>(tableReqSaveCashbook, QStringLiteral("SaveCashbook"));
    // Every edited row recalculates.
    dmCashBook->OnPaymentTypePosted = [this] { CalculateTotals(); };
}

// -------------------------------------------------------------------------------------- controls

void TfrmCashBook::BuildControls()
{
    // The base dialog's content area takes a vertical stack: the tool bar on top and the print
    // area under it with all the stretch.
    auto* content = new QVBoxLayout(LayoutContent);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(8);

    // Tool bar: period, employee, till, "Afgedragen", refresh and print.
    auto* bar = new QWidget(LayoutContent);
    bar->setObjectName(QStringLiteral("ToolbarCashBook"));
    auto* barRows = new QVBoxLayout(bar);
    barRows->setContentsMargins(0, 0, 0, 0);
    auto* barLayout = new QHBoxLayout();
    barLayout->setSpacing(6);
    barRows->addLayout(barLayout);
    // Takes references to the member pointers, so one call fills DateFrom and TimeFrom and the
    // next DateTo and TimeTo. The pickers show minutes only, and SetDateTimes drops seconds as
    // well.
    auto pickers = [&](const QString& caption, QDateEdit*& date, QTimeEdit*& time, const char* dateName,
                       const char* timeName) {
        barLayout->addWidget(NewLabel(bar, {}, caption));
        date = new QDateEdit(bar);
        date->setObjectName(S(dateName));
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
        date->setMinimumWidth(125);
        time = new QTimeEdit(bar);
        time->setMinimumWidth(75);
        time->setObjectName(S(timeName));
        time->setDisplayFormat(QStringLiteral("HH:mm"));
        barLayout->addWidget(date);
        barLayout->addWidget(time);
    };
    pickers(QStringLiteral("Periode vanaf:"), DateFrom, TimeFrom, "DateFrom", "TimeFrom");
    pickers(QStringLiteral("Tot en met:"), DateTo, TimeTo, "DateTo", "TimeTo");
    barLayout->addStretch(1);
    btnRefresh = NewButton(bar, QStringLiteral("btnRefresh"), {}, QStringLiteral("refresh"));
    btnPrint = NewButton(bar, QStringLiteral("btnPrint"), {}, QStringLiteral("print"));
    barLayout->addWidget(btnRefresh);
    barLayout->addWidget(btnPrint);
    // barLayout is reused for the tool bar's second row: the employee and till boxes and
    // "Afgedragen".
    barLayout = new QHBoxLayout();
    barLayout->setSpacing(6);
    barRows->addLayout(barLayout);
    barLayout->addWidget(NewLabel(bar, {}, QStringLiteral("Medewerker")));
    // The members' accounts and desks are named at the back end: the two boxes share the row's room
    // and give way down to their minimum where the row is short, a name cut there ending in "…".
    _cmbAccounts = new TElidedComboBox(bar);
    // Both boxes get stretch 1, so they share the row's spare width. Their minimum widths are the
    // point where eliding starts.
    _cmbAccounts->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    _cmbAccounts->setObjectName(QStringLiteral("_cmbAccounts"));
    _cmbAccounts->setMinimumWidth(190);
    barLayout->addWidget(_cmbAccounts, 1);
    barLayout->addWidget(NewLabel(bar, {}, QStringLiteral("Kassa")));
    _cmbTilloras = new TElidedComboBox(bar);
    _cmbTilloras->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    _cmbTilloras->setObjectName(QStringLiteral("_cmbTilloras"));
    _cmbTilloras->setMinimumWidth(130);
    barLayout->addWidget(_cmbTilloras, 1);
    cbAfgedragen = new QCheckBox(QStringLiteral("Afgedragen"), bar);
    cbAfgedragen->setObjectName(QStringLiteral("cbAfgedragen"));
    barLayout->addSpacing(12);
    barLayout->addWidget(cbAfgedragen);
    content->addWidget(bar);

    // What a print shows: the counts, the payment types and the totals.
    LayoutPrintArea = new QWidget(LayoutContent);
    LayoutPrintArea->setObjectName(QStringLiteral("LayoutPrintArea"));
    LayoutPrintArea->setAttribute(Qt::WA_StyledBackground);
    TStyles::SetStyleLookup(LayoutPrintArea, QStringLiteral("_panelBackgroundstyle"));
    // The counts at the left, the payment types in the middle and the totals at the right; where the
    // dialog is too narrow for the three side by side (a small screen), the totals go under the
    // payment types, so no amount has to give way.
    fBody = new QGridLayout(LayoutPrintArea);
    fBody->setContentsMargins(0, 0, 0, 0);
    fBody->setSpacing(12);
    // The print area's resizes come to eventFilter, which moves the totals beside or under the
    // payment types.
    LayoutPrintArea->installEventFilter(this);
    content->addWidget(LayoutPrintArea, 1);

    // Left: the begin and end counts.
    auto* counts = new QWidget(LayoutPrintArea);
    auto* countsLayout = new QVBoxLayout(counts);
    countsLayout->setContentsMargins(0, 0, 0, 0);
    auto* panels = new QHBoxLayout();
    countsLayout->addLayout(panels);
    // Builds one framed count panel: the title in row 0, the column captions in row 1, then one
    // row per denomination from row 2. Each edit is named editPrefix plus the field suffix. It
    // returns the grid and its next free row, so the caller can add its total rows below.
    auto countPanel = [&](const QString& title, const char* editPrefix, const char* labelPrefix, QList<QLineEdit*>& edits,
                          QList<QLabel*>& totals) {
        auto* panel = new QFrame(counts);
        panel->setObjectName(QStringLiteral("Panel") + S(editPrefix));
        panel->setFrameShape(QFrame::StyledPanel);
        auto* grid = new QGridLayout(panel);
        grid->setContentsMargins(6, 4, 6, 4);
        grid->setVerticalSpacing(2);
        auto* caption = NewLabel(panel, {}, title);
        QFont bold = caption->font();
        bold.setBold(true);
        caption->setFont(bold);
        grid->addWidget(caption, 0, 0, 1, 3);
        grid->addWidget(NewLabel(panel, {}, QStringLiteral("Waarde")), 1, 0);
        grid->addWidget(NewLabel(panel, {}, QStringLiteral("Aantal")), 1, 1);
        grid->addWidget(NewLabel(panel, {}, QStringLiteral("Totaal")), 1, 2, Qt::AlignRight);
        int row = 2;
        for (const TCashDenomination& d : Denominations()) {
            grid->addWidget(NewLabel(panel, {}, S(d.Caption)), row, 0);
            auto* edit = new QLineEdit(panel);
            edit->setObjectName(S(editPrefix) + S(d.FieldSuffix));
            // Three digits and no sign: a count runs from 0 to 999. An empty box is allowed and
            // becomes a Null field in CountEdited.
            edit->setMaxLength(3);
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,3}")), edit));
            edit->setFixedWidth(56);
            edit->setAlignment(Qt::AlignRight);
            edit->installEventFilter(this);
            // textEdited fires only on typing, not on setText, so ShowRecord filling the boxes
            // writes nothing back to the record.
            connect(edit, &QLineEdit::textEdited, this, [this, edit] { CountEdited(edit); });
            grid->addWidget(edit, row, 1);
            auto* total = NewAmount(panel, S(labelPrefix) + S(d.FieldSuffix), MoneyText({}));
            total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            total->setMinimumWidth(90);
            grid->addWidget(total, row, 2);
            edits << edit;
            totals << total;
            ++row;
        }
        return std::pair{grid, row};
    };
    auto [beginGrid, beginRow] = countPanel(QStringLiteral("Begin"), "EditBegin", "_labelTotalAantalBegin", EditBegin,
                                            LabelTotalBegin);
    // The begin panel gets one extra row with its total, kasBegin. The end panel gets two: kasEind
    // and the cash revenue, kasVerschilSaldo.
    beginGrid->addWidget(NewLabel(beginGrid->parentWidget(), {}, QStringLiteral("Begin")), beginRow, 0);
    lblKasBegin = NewAmount(beginGrid->parentWidget(), QStringLiteral("lblKasBegin"));
    lblKasBegin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    beginGrid->addWidget(lblKasBegin, beginRow, 1, 1, 2);
    auto [endGrid, endRow] = countPanel(QStringLiteral("Eind"), "EditEind", "_labelTotalAantalEind", EditEind,
                                        LabelTotalEind);
    endGrid->addWidget(NewLabel(endGrid->parentWidget(), {}, QStringLiteral("Eind")), endRow, 0);
    lblKasEind = NewAmount(endGrid->parentWidget(), QStringLiteral("lblKasEind"));
    lblKasEind->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    endGrid->addWidget(lblKasEind, endRow, 1, 1, 2);
    endGrid->addWidget(NewLabel(endGrid->parentWidget(), {}, QStringLiteral("Kas omzet")), endRow + 1, 0);
    lblCalcKasOmzet = NewAmount(endGrid->parentWidget(), QStringLiteral("lblCalcKasOmzet"));
    lblCalcKasOmzet->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    endGrid->addWidget(lblCalcKasOmzet, endRow + 1, 1, 1, 2);
    panels->addWidget(beginGrid->parentWidget(), 0, Qt::AlignTop);
    panels->addWidget(endGrid->parentWidget(), 0, Qt::AlignTop);
    // lblPrint starts hidden, and FormShow hides it again on each show.
    lblPrint = NewLabel(counts, QStringLiteral("lblPrint"));
    lblPrint->hide();
    countsLayout->addWidget(lblPrint);
    countsLayout->addStretch(1);
    // The counts span both grid rows of column 0, so they stay left whether the totals sit beside
    // or under the payment types.
    fBody->addWidget(counts, 0, 0, 2, 1);
    fCounts = counts;

    // Middle: the payment types.
    auto* middle = new QWidget(LayoutPrintArea);
    auto* middleLayout = new QVBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    gridPaymentTypes = new TTQGrid(middle);
    gridPaymentTypes->setObjectName(QStringLiteral("gridPaymentTypes"));
    gridPaymentTypes->SetFilterDropDown(false);
    gridPaymentTypes->SetHeaderSorting(false);
    gridPaymentTypes->SetDefaultRowHeight(uCommon::Row_Height);
    // The click is matched by the column's caption, not its index, so only a click on the "Omzet
    // KAS" column opens the amount editor.
    gridPaymentTypes->OnCellClick = [this](int column, int row) {
        if (gridPaymentTypes->ColumnHeader(column) == QStringLiteral("Omzet KAS"))
            EditAmountOfRow(row);
    };
    middleLayout->addWidget(gridPaymentTypes, 1);
    auto* typeButtons = new QHBoxLayout();
    btnPaymentTypesThisTillora = NewButton(middle, QStringLiteral("btnPaymentTypesThisTillora"), QStringLiteral("Eigen betaalwijzen"));
    btnPaymentTypesAllTillora = NewButton(middle, QStringLiteral("btnPaymentTypesAllTillora"), QStringLiteral("Alle betaalwijzen"));
    // The exclusive group keeps exactly one of "Eigen" and "Alle betaalwijzen" checked.
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (TTQButton* b : {btnPaymentTypesThisTillora, btnPaymentTypesAllTillora}) {
        b->setCheckable(true);
        group->addButton(b);
        typeButtons->addWidget(b);
    }
    connect(btnPaymentTypesThisTillora, &QToolButton::clicked, this, [this] { PaymentTypesButtonClick(false); });
    connect(btnPaymentTypesAllTillora, &QToolButton::clicked, this, [this] { PaymentTypesButtonClick(true); });
    middleLayout->addLayout(typeButtons);
    fBody->addWidget(middle, 0, 1);
    // Column 1 and row 0 take the spare room, so the payment grid grows while the counts and
    // totals keep their size.
    fBody->setColumnStretch(1, 1);
    fBody->setRowStretch(0, 1);
    fMiddle = middle;

    // The amount editor of the "Omzet KAS" column: laid over the cell while the cashier types.
    fAmountEditor = new QLineEdit(gridPaymentTypes->viewport());
    fAmountEditor->setObjectName(QStringLiteral("AmountEditor"));
    fAmountEditor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fAmountEditor->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?\\d{0,9}([,.]\\d{0,4})?")), fAmountEditor));
    fAmountEditor->installEventFilter(this);
    fAmountEditor->hide();
    // A typed dot becomes the program's decimal separator: with a comma separator, "12.5" turns
    // into "12,5". setText moves the cursor to the end, so the old position is put back.
    connect(fAmountEditor, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text.contains(u'.')) {
            const int pos = fAmountEditor->cursorPosition();
            fAmountEditor->setText(QString(text).replace(u'.', Helpers::ProgramFormatSettings().DecimalSeparator));
            fAmountEditor->setCursorPosition(pos);
        }
    });

    // Right: the cash amount, the differences, the turnover and the notes.
    auto* right = new QWidget(LayoutPrintArea);
    // The totals column has a fixed width while it sits beside the others; PlaceTotals frees it
    // when it moves under them.
    right->setFixedWidth(kTotalsWidth);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    // Each caption-and-amount pair gets its own line widget, so a whole line can be hidden. The
    // value is reparented into it, which is why the value widgets below are created without a
    // parent.
    auto row = [&](const QString& caption, QWidget* value, const QString& layoutName = {}) {
        auto* line = new QWidget(right);
        if (!layoutName.isEmpty())
            line->setObjectName(layoutName);
        auto* l = new QHBoxLayout(line);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(NewLabel(line, {}, caption));
        l->addStretch(1);
        value->setParent(line);
        l->addWidget(value);
        rightLayout->addWidget(line);
        return line;
    };
    EditKasBedrag = new QLineEdit();
    EditKasBedrag->setObjectName(QStringLiteral("EditKasBedrag"));
    EditKasBedrag->setAlignment(Qt::AlignRight);
    EditKasBedrag->setFixedWidth(110);
    EditKasBedrag->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}([,.]\\d{0,4})?")), EditKasBedrag));
    EditKasBedrag->installEventFilter(this);
    connect(EditKasBedrag, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text.contains(u'.')) {
            const int pos = EditKasBedrag->cursorPosition();
            EditKasBedrag->setText(QString(text).replace(u'.', Helpers::ProgramFormatSettings().DecimalSeparator));
            EditKasBedrag->setCursorPosition(pos);
        }
    });
    row(QStringLiteral("Kasbedrag:"), EditKasBedrag);
    lblKasverschilBegin = NewAmount(nullptr, QStringLiteral("lblKasverschilBegin"));
    row(QStringLiteral("Kasverschil begin:"), lblKasverschilBegin);
    lblKasverschilEind = NewAmount(nullptr, QStringLiteral("lblKasverschilEind"));
    LayoutKasverschileEind = row(QStringLiteral("Kasverschil eind:"), lblKasverschilEind, QStringLiteral("LayoutKasverschileEind"));
    lblTheoretischeOmzet = NewAmount(nullptr, QStringLiteral("lblTheoretischeOmzet"));
    LayoutTheoOmzet = row(QStringLiteral("Theoretische omzet:"), lblTheoretischeOmzet, QStringLiteral("LayoutTheoOmzet"));
    lblOmzet = NewAmount(nullptr, QStringLiteral("lblOmzet"));
    row(QStringLiteral("Omzet:"), lblOmzet);
    rightLayout->addWidget(NewLabel(right, {}, QStringLiteral("Notities")));
    MemoNotities = new QPlainTextEdit(right);
    MemoNotities->setObjectName(QStringLiteral("MemoNotities"));
    MemoNotities->installEventFilter(this);
    rightLayout->addWidget(MemoNotities, 1);
    fRight = right;
    // Starts with the totals beside the others; the first resize moves them under the payment
    // types if they don't fit.
    PlaceTotals(true);

    // The mark is written only when the user clicks, and only while TableCashbook is open; it goes
    // through the same Edit and Post as the other fields.
    connect(cbAfgedragen, &QCheckBox::clicked, this, [this](bool checked) {
        if (!TableCashbook->Active())
            return;
        dmCashBook->EditCashbook();
        TableCashbook->FieldByName(QStringLiteral("closedForEdit")).SetAsBoolean(checked);
        dmCashBook->PostCashbook();
    });
    connect(_cmbAccounts, &QComboBox::currentIndexChanged, this, [this](int index) {
        // fFillingCombos skips the index changes that clear and addItem fire. Otherwise the
        // combo's index is the record number, because FillAccountsCombo adds the names in record
        // order.
        if (!fFillingCombos && index >= 0 && TableAccounts->Active() && index < TableAccounts->RecordCount())
            TableAccounts->SetRecNo(index);
    });
    connect(_cmbTilloras, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Moves the dialog's own till cursor and then lets TillChosen decide whether the booked
        // revenue has to be fetched again.
        if (!fFillingCombos && index >= 0 && TableTilloras && TableTilloras->Active()
            && index < TableTilloras->RecordCount()) {
            TableTilloras->SetRecNo(index);
            TillChosen();
        }
    });
    connect(btnRefresh, &QToolButton::clicked, this, [this] { DoLoadData(); });
    connect(btnPrint, &QToolButton::clicked, this, [this] { btnPrintClick(); });
}

void TfrmCashBook::PlaceTotals(bool beside)
{
    // The totals widget is taken out and put back in another cell: beside, at row 0 column 2
    // across both rows; under, at row 1 column 1 below the payment grid.
    fBody->removeWidget(fRight);
    if (beside) {
        fRight->setFixedWidth(kTotalsWidth);
        fBody->addWidget(fRight, 0, 2, 2, 1);
    } else {
        fRight->setMinimumWidth(0);
        fRight->setMaximumWidth(QWIDGETSIZE_MAX);
        fBody->addWidget(fRight, 1, 1);
    }
    // Under the payment types the notes leave the types the room.
    MemoNotities->setMaximumHeight(beside ? QWIDGETSIZE_MAX : 4 * MemoNotities->fontMetrics().lineSpacing() + 12);
    fTotalsBeside = beside;
}

bool TfrmCashBook::TotalsFitBeside(int width) const
{
    // The totals fit beside when the counts' preferred width, the grid's minimum, the fixed totals
    // width and two spacings fit the width. For example, counts 400, grid 300, spacing 12 and
    // totals 320 need 1044 pixels.
    const int spacing = fBody->horizontalSpacing();
    return fCounts->sizeHint().width() + spacing + fMiddle->minimumSizeHint().width() + spacing + kTotalsWidth <= width;
}

bool TfrmCashBook::eventFilter(QObject* watched, QEvent* event)
{
    // Places the totals again only when the fit changes, not on every resize. Returning false lets
    // the print area handle the resize itself.
    if (watched == LayoutPrintArea && event->type() == QEvent::Resize) {
        if (const bool beside = TotalsFitBeside(LayoutPrintArea->width()); beside != fTotalsBeside)
            PlaceTotals(beside);
        return false;
    }
    // The cast is null for the notes and the other watched widgets, so isCount holds only for the
    // count boxes.
    auto* edit = qobject_cast<QLineEdit*>(watched);
    const bool isCount = edit && (EditBegin.contains(edit) || EditEind.contains(edit));
    if (isCount || watched == EditKasBedrag) {
        // Selecting a box selects its whole text.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonRelease) {
            // selectAll is put off to the next event-loop turn, so the edit's own focus or mouse
            // handling can't place a cursor over the selection. QPointer skips the call if the box
            // is gone by then.
            QPointer<QLineEdit> target(edit);
            QTimer::singleShot(0, this, [target] {
                if (target)
                    target->selectAll();
            });
        }
        // In a count box, Enter and Down go to the next focus widget and Up to the previous one.
        // The key is consumed, so the box never sees it.
        if (isCount && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
                focusNextChild();
                return true;
            }
            if (key == Qt::Key_Up) {
                focusPreviousChild();
                return true;
            }
        }
        // The cash amount reaches the record only when its box loses focus, not on each keystroke.
        if (watched == EditKasBedrag && event->type() == QEvent::FocusOut)
            KasBedragLeft();
    }
    // The notes are likewise written only on focus out.
    if (watched == MemoNotities && event->type() == QEvent::FocusOut)
        NotesLeft();
    // Enter commits the amount, Escape drops it, and losing focus while shown commits it.
    // CloseAmountEditor clears fAmountEditorRow before hiding, so a focus-out raised while it
    // hides finds no row and commits nothing twice.
    if (watched == fAmountEditor) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                CommitAmountEditor();
                return true;
            }
            if (key == Qt::Key_Escape) {
                CloseAmountEditor();
                return true;
            }
        }
        if (event->type() == QEvent::FocusOut && fAmountEditor->isVisible())
            CommitAmountEditor();
    }
    return TDialogBase::eventFilter(watched, event);
}

// ------------------------------------------------------------------------------------- showing

void TfrmCashBook::CustomShow(int id)
{
    // Id is set before show(), so the show-time code and LoadData work with this book.
    Id = id;
    show();
}

// The clone is made once, on the first show, and ordered by sortOrder. Combo index and record
// number then match for FillTillorasCombo and the combo handler.
void TfrmCashBook::FormShow()
{
    // The till list gets a cursor of its own, so choosing a till here leaves the session's till alone.
    if (!TableTilloras && dmMain && dmMain->TableTilloras) {
        TableTilloras = dmMain->TableTilloras->CloneCursor();
        TableTilloras->setObjectName(QStringLiteral("TableTilloras"));
        TableTilloras->SetIndexFieldNames(QStringLiteral("sortOrder"));
    }
    lblPrint->hide();
    SetInitValues();
    TDialogBase::FormShow();
}

void TfrmCashBook::SetInitValues()
{
    // All four pickers are first enabled; for a stored book they are disabled again below, so its
    // period can't change.
    for (QWidget* w : {static_cast<QWidget*>(DateFrom), static_cast<QWidget*>(TimeFrom), static_cast<QWidget*>(DateTo),
                       static_cast<QWidget*>(TimeTo)})
        w->setEnabled(true);
    // One role unlocks both the till and the employee box; the employee box follows the till box's
    // state.
    const bool otherTill = IsInRole(TRolls::KasOpmaakVoorAndereKassaMaken);
    _cmbTilloras->setEnabled(otherTill);
    _cmbAccounts->setEnabled(_cmbTilloras->isEnabled());

    // A new book: the period comes from Helpers::GetDateRange around the clock's now, and the
    // cursor is put on the session's till. A stored book: the period and till come from its
    // record.
    if (IsNewRecord()) {
        QDateTime start, end;
        Helpers::GetDateRange(TClock::Now(), start, end);
        DateFrom->setDate(start.date());
        TimeFrom->setTime(start.time());
        DateTo->setDate(end.date());
        TimeTo->setTime(end.time());
        if (TableTilloras && TableTilloras->Active() && dmMain && HasRow(dmMain->TableTilloras))
            TableTilloras->Locate(QStringLiteral("id"), dmMain->TableTilloras->Current().AsInteger(QStringLiteral("id")));
    } else {
        for (QWidget* w : {static_cast<QWidget*>(DateFrom), static_cast<QWidget*>(TimeFrom),
                           static_cast<QWidget*>(DateTo), static_cast<QWidget*>(TimeTo)})
            w->setEnabled(false);
        if (HasRow(TableCashbook)) {
            const QDateTime from = TableCashbook->FieldByName(QStringLiteral("datumVan")).AsDateTime();
            const QDateTime to = TableCashbook->FieldByName(QStringLiteral("datumTot")).AsDateTime();
            DateFrom->setDate(from.date());
            TimeFrom->setTime(from.time());
            DateTo->setDate(to.date());
            TimeTo->setTime(to.time());
        }
        if (TableTilloras && TableTilloras->Active() && HasRow(TableTillora))
            TableTilloras->Locate(QStringLiteral("id"), TableTillora->Current().AsInteger(QStringLiteral("id")));
    }
    // The combo is refilled last, so it shows the till the cursor was just put on.
    FillTillorasCombo();
}

void TfrmCashBook::SetDateTimes()
{
    // Seconds are dropped: a time showing 03:00 with 45 seconds behind it gives 03:00:00, so the
    // period runs from whole minute to whole minute.
    fFromDateTime = QDateTime(DateFrom->date(), QTime(TimeFrom->time().hour(), TimeFrom->time().minute(), 0));
    fToDateTime = QDateTime(DateTo->date(), QTime(TimeTo->time().hour(), TimeTo->time().minute(), 0));
}

void TfrmCashBook::FillTillorasCombo()
{
    // Raised while the combo is cleared and refilled, so the index changes that fires don't move
    // the table's cursor.
    fFillingCombos = true;
    _cmbTilloras->clear();
    if (TableTilloras && TableTilloras->Active()) {
        for (int i = 0; i < TableTilloras->RecordCount(); ++i)
            _cmbTilloras->addItem(TableTilloras->Record(i).AsString(QStringLiteral("name")));
        _cmbTilloras->setCurrentIndex(TableTilloras->RecNo());
    }
    fFillingCombos = false;
}

void TfrmCashBook::FillAccountsCombo()
{
    fFillingCombos = true;
    _cmbAccounts->clear();
    if (TableAccounts->Active()) {
        for (int i = 0; i < TableAccounts->RecordCount(); ++i)
            _cmbAccounts->addItem(TableAccounts->Record(i).AsString(QStringLiteral("name")));
        _cmbAccounts->setCurrentIndex(TableAccounts->RecNo());
    }
    fFillingCombos = false;
}

// --------------------------------------------------------------------------------------- loading

void TfrmCashBook::LoadData()
{
    // Clears the failure mark and closes any open cell editor, because the grid's rows may be
    // rebuilt under it.
    fLoadFailed = false;
    CloseAmountEditor();
    QPointer<TfrmCashBook> self(this);
    if (IsNewRecord()) {
        // A reload keeps what the cashier has counted; only a first load makes the empty record.
        dmCashBook->NewRecord();
        ShowRecord();
        // Chains the requests: employees, then booked revenue, then FinishLoad. Each step checks
        // self, since the dialog may be gone before an answer comes.
        LoadAccounts([self] {
            if (self)
                self->LoadOrderPaymentTypesDone([self] {
                    if (self)
                        self->FinishLoad(true);
                });
        });
        return;
    }
    // For a stored book: load it; then put the first row into edit mode and show it; then the
    // employees, the period and till, the booked revenue, and FinishLoad.
    dmCashBook->LoadCashBook(Id, [self](const TServerResult& result) {
        if (!self)
            return;
        // A failed request and an answer without a row both end the load as failed.
        if (result.HasError() || !HasRow(self->TableCashbook)) {
            self->FinishLoad(false);
            return;
        }
        self->TableCashbook->First();
        self->TableCashbook->Edit();
        self->ShowRecord();
        self->LoadAccounts([self] {
            if (!self)
                return;
            // Runs again now that the book's period and till are loaded, so the pickers, the till
            // cursor and the booked revenue follow the stored book.
            self->SetInitValues();
            self->LoadOrderPaymentTypesDone([self] {
                if (self)
                    self->FinishLoad(true);
            });
        });
    });
}

// Ends the load. A failed request also ends it, so the cashier can leave the dialog; OK then stays
// off, as it does for anyone who may not close cash books.
void TfrmCashBook::FinishLoad(bool ok)
{
    // fLoadFailed records the outcome. OK is enabled only after a successful load, and only for
    // users who may close cash books.
    fLoadFailed = !ok;
    TDialogBase::LoadData();
    btnYes->setEnabled(ok && IsInRole(TRolls::KasOpmaakSluiten));
}

void TfrmCashBook::LoadAccounts(std::function<void()> proc)
{
    // Matches the employee now with the rows already there, and again once the employees have come
    // in.
    if (HasRow(TableAccounts))
        MatchAccountWithCashBook();
    QPointer<TfrmCashBook> self(this);
    dmCashBook->LoadAccounts([self, proc](const TServerResult& result) {
        if (!self)
            return;
        if (result.HasError()) {
            // A failed employee list ends the load only while a load is running.
            if (self->LoadDataBusy())
                self->FinishLoad(false);
            return;
        }
        self->MatchAccountWithCashBook();
        if (proc)
            proc();
    });
}

void TfrmCashBook::MatchAccountWithCashBook()
{
    // A new book points at the session's employee, a stored one at the book's employee; the combo
    // is then refilled from that position.
    if (!TableAccounts->Active())
        return;
    if (IsNewRecord()) {
        if (dmMain && HasRow(dmMain->TableAccount))
            TableAccounts->Locate(QStringLiteral("id"), dmMain->TableAccount->Current().AsInteger(QStringLiteral("id")));
    } else if (HasRow(TableAccount)) {
        TableAccounts->Locate(QStringLiteral("id"), TableAccount->Current().AsInteger(QStringLiteral("id")));
    }
    FillAccountsCombo();
}

QString TfrmCashBook::ChosenTilloraId() const
{
    // An empty id when the till cursor has no row; the booked revenue is then asked for with no
    // till.
    return HasRow(TableTilloras.get()) ? QString::number(TableTilloras->Current().AsInteger(QStringLiteral("id"))) : QString();
}

void TfrmCashBook::LoadOrderPaymentTypesDone(std::function<void()> proc, bool refill)
{
    // Reads the pickers first, so the request uses the period now shown.
    SetDateTimes();
    const QString tilloraId = ChosenTilloraId();
    QPointer<TfrmCashBook> self(this);
    // tilloraId is captured when the request goes out, so the answer is stored under the till it
    // was asked for.
    dmCashBook->LoadOrderPaymentTypesDone(fFromDateTime, fToDateTime, tilloraId, [self, proc, refill, tilloraId](const TServerResult& result) {
        if (!self)
            return;
        if (result.HasError()) {
            // The grid stays as it was; the error itself is shown centrally.
            self->HideFormModalMask();
            if (self->LoadDataBusy())
                self->FinishLoad(false);
            return;
        }
        // The booked revenue is that of the till it was asked for, not necessarily the one chosen by now.
        self->fFiguresTilloraId = tilloraId;
        // The cell editor is closed because the fill below may rebuild the rows its index points
        // into.
        self->CloseAmountEditor();
        // Without a refill, as after a change of till, the rows and their typed amounts stay and
        // only the booked figures are recalculated.
        if (refill)
            self->FillPaymentTypes();
        self->RecalculateKasbook();
        self->TablePaymentTypes->First();
        self->BindPaymentGrid();
        if (proc)
            proc();
    });
}

void TfrmCashBook::FillPaymentTypes()
{
    // The venue's payment types go to the data module, all of them when "Alle betaalwijzen" is
    // checked. The stored counted revenue is merged in only for a stored book.
    dmCashBook->FillPaymentTypes(dmMain ? dmMain->TablePaymentTypes : nullptr, btnPaymentTypesAllTillora->isChecked(),
                                 !IsNewRecord());
}

void TfrmCashBook::PaymentTypesButtonClick(bool all)
{
    (all ? btnPaymentTypesAllTillora : btnPaymentTypesThisTillora)->setChecked(true);
    // The mask covers the dialog while the request runs; the callback or the error path lowers it.
    ShowFormModalMask(TModalMaskOpacityMode::mmNormal);
    QPointer<TfrmCashBook> self(this);
    LoadOrderPaymentTypesDone([self] {
        if (!self)
            return;
        self->HideFormModalMask();
        self->gridPaymentTypes->updateGeometry();
    });
}

void TfrmCashBook::TillChosen()
{
    // The booked revenue, its differences and the theoretical turnover follow the till; what the cashier
    // counted stays.
    if (ChosenTilloraId() == fFiguresTilloraId)
        return;
    ShowFormModalMask(TModalMaskOpacityMode::mmNormal);
    QPointer<TfrmCashBook> self(this);
    LoadOrderPaymentTypesDone(
        [self] {
            if (self)
                self->HideFormModalMask();
        },
        false);
}

// ---------------------------------------------------------------------------- the record and edits

void TfrmCashBook::ShowRecord()
{
    // Shows the record in the widgets. A Null count shows as an empty box, not "0". The cash
    // amount shows two decimals with the program's separator and no grouping.
    if (!HasRow(TableCashbook))
        return;
    auto countText = [this](const QString& field) {
        const TField f = TableCashbook->FieldByName(field);
        return f.IsNull() ? QString() : QString::number(f.AsInteger());
    };
    for (int i = 0; i < Denominations().size(); ++i) {
        EditBegin[i]->setText(countText(QStringLiteral("aantalBegin") + S(Denominations()[i].FieldSuffix)));
        EditEind[i]->setText(countText(QStringLiteral("aantalEind") + S(Denominations()[i].FieldSuffix)));
    }
    const TField kasBedrag = TableCashbook->FieldByName(QStringLiteral("kasBedrag"));
    EditKasBedrag->setText(kasBedrag.IsNull() ? QString()
                                              : kasBedrag.AsCurrency().ToGrouped(2, Helpers::ProgramFormatSettings().DecimalSeparator, QChar()));
    cbAfgedragen->setChecked(TableCashbook->FieldByName(QStringLiteral("closedForEdit")).AsBoolean());
    MemoNotities->setPlainText(TableCashbook->FieldByName(QStringLiteral("notities")).AsString());
    ShowMoneyLabels();
}

void TfrmCashBook::CountEdited(QLineEdit* edit)
{
    if (!TableCashbook->Active())
        return;
    // Finds the panel and denomination of the edited box. A box in neither list does nothing.
    const int begin = EditBegin.indexOf(edit);
    const int end = EditEind.indexOf(edit);
    const int index = begin >= 0 ? begin : end;
    if (index < 0)
        return;
    // The field is the panel's prefix plus the denomination's suffix, the same name that
    // Denominations() gives CountLine.
    const QString field = QString::fromLatin1(begin >= 0 ? "aantalBegin" : "aantalEind") + S(Denominations()[index].FieldSuffix);
    dmCashBook->EditCashbook();
    const QString text = edit->text().trimmed();
    TField f = TableCashbook->FieldByName(field);
    // An empty box stores Null, so "not counted" stays apart from a count of 0. Otherwise the
    // three-digit text is stored as an integer.
    if (text.isEmpty())
        f.Clear();
    else
        f.SetAsInteger(text.toInt());
    dmCashBook->PostCashbook();
    RecalculateKasbook();
}

void TfrmCashBook::KasBedragLeft()
{
    if (!TableCashbook->Active())
        return;
    const QString text = EditKasBedrag->text().trimmed();
    dmCashBook->EditCashbook();
    TField f = TableCashbook->FieldByName(QStringLiteral("kasBedrag"));
    // Empty text clears the amount. Text Currency::Parse can't read leaves the field as it was,
    // but it is still posted and recalculated.
    if (text.isEmpty()) {
        f.Clear();
    } else if (const auto amount = Currency::Parse(QStringView(text), Helpers::ProgramFormatSettings().DecimalSeparator)) {
        f.SetAsCurrency(*amount);
    }
    dmCashBook->PostCashbook();
    RecalculateKasbook();
}

void TfrmCashBook::NotesLeft()
{
    if (!TableCashbook->Active())
        return;
    dmCashBook->EditCashbook();
    TableCashbook->FieldByName(QStringLiteral("notities")).SetAsString(MemoNotities->toPlainText());
    dmCashBook->PostCashbook();
}

Currency TfrmCashBook::FieldMoney(const char* field) const
{
    return dmCashBook->FieldMoney(field);
}

// ----------------------------------------------------------------------------------- arithmetic

void TfrmCashBook::RecalculateKasbook()
{
    // The order matters: the begin and end totals come first, then the cash revenue of the counts,
    // then the totals, which take the cash type's counted revenue from that cash revenue.
    CalculateBeginNumbers();
    CalculateEndNumbers();
    CalculateKasTotalNumbers();
    CalculateTotals();
}

void TfrmCashBook::CalculateBeginNumbers()
{
    if (!HasRow(TableCashbook))
        return;
    // Each line label shows its count times its denomination; the data module then stores the
    // panel's total in kasBegin.
    for (int i = 0; i < LabelTotalBegin.size(); ++i)
        LabelTotalBegin[i]->setText(MoneyText(dmCashBook->CountLine("aantalBegin", i)));
    dmCashBook->CalculateBeginNumbers();
}

void TfrmCashBook::CalculateEndNumbers()
{
    if (!HasRow(TableCashbook))
        return;
    for (int i = 0; i < LabelTotalEind.size(); ++i)
        LabelTotalEind[i]->setText(MoneyText(dmCashBook->CountLine("aantalEind", i)));
    dmCashBook->CalculateEndNumbers();
}

void TfrmCashBook::CalculateKasTotalNumbers()
{
    dmCashBook->CalculateKasTotalNumbers();
}

void TfrmCashBook::CalculateTotals()
{
    if (!HasRow(TableCashbook))
        return;
    // The data module works out the differences and totals; then the labels and the grid are
    // redrawn from the record and the rows.
    dmCashBook->CalculateTotals();
    ShowMoneyLabels();
    BindPaymentGrid();
}

void TfrmCashBook::ShowMoneyLabels()
{
    if (!HasRow(TableCashbook))
        return;
    lblKasBegin->setText(MoneyText(FieldMoney("kasBegin")));
    lblKasEind->setText(MoneyText(FieldMoney("kasEind")));
    lblCalcKasOmzet->setText(MoneyText(FieldMoney("kasVerschilSaldo")));
    lblKasverschilBegin->setText(MoneyText(FieldMoney("kasVerschilBegin")));
    lblKasverschilEind->setText(MoneyText(FieldMoney("kasVerschilEind")));
    lblTheoretischeOmzet->setText(MoneyText(FieldMoney("theoretischeOmzet")));
    lblOmzet->setText(MoneyText(FieldMoney("kasOmzet")));
    // Below zero in the error colour; otherwise the style's own colour.
    if (FieldMoney("kasVerschilEind") < Currency())
        lblKasverschilEind->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(Helpers::GetFontColorError()).name()));
    else
        lblKasverschilEind->setStyleSheet(QString());
}

// ------------------------------------------------------------------------------------------ grid

void TfrmCashBook::BindPaymentGrid()
{
    if (!TablePaymentTypes->Active())
        return;
    // Binds the four fields shown: the name, the booked revenue, the counted revenue and the
    // difference.
    gridPaymentTypes->BindGrid(TablePaymentTypes, {}, {},
                               {QStringLiteral("name"), QStringLiteral("TheoOmzet"), QStringLiteral("OmzetKas"),
                                QStringLiteral("Verschil")},
                               true, 40, true, [this](int row) { PaymentGridRow(row); });
    const int widths[] = {120, 85, 85, 96};
    // The amount columns as wide as their widest amount: an amount is never cut, the name gives way.
    const QFontMetrics fm(gridPaymentTypes->font());
    const int fixed = gridPaymentTypes->FixedColumns();
    // The name column keeps 120. The booked and counted columns widen to their widest cell text
    // plus 16: a widest amount of 95 pixels gives 111.
    for (int c = 0; c < 3; ++c) {
        int width = widths[c];
        for (int row = 0; c > 0 && row < gridPaymentTypes->Model()->rowCount(); ++row)
            width = qMax(width, fm.horizontalAdvance(gridPaymentTypes->Model()->index(row, fixed + c).data().toString()) + 16);
        gridPaymentTypes->SetColumnWidth(fixed + c, width);
    }
}

int TfrmCashBook::PaymentTypeRowOfGridRow(int gridRow) const
{
    // Grid row n is model row n - 1, and SourceRow maps that to the payment-type record. A
    // negative result means no record.
    return gridPaymentTypes->Model()->SourceRow(gridRow - 1);
}

void TfrmCashBook::PaymentGridRow(int gridRow)
{
    // A negative difference colours all four cells with the error colour. A type not in the
    // current till is grey, except in its counted column. The counted column always gets the
    // special background, and dark text when not negative.
    const int source = PaymentTypeRowOfGridRow(gridRow);
    if (source < 0)
        return;
    const TRecordView row = TablePaymentTypes->Record(source);
    const int fixed = gridPaymentTypes->FixedColumns();
    const QColor grey = QColor::fromRgba(Helpers::GetFontColorPastShows());
    const QColor error = QColor::fromRgba(Helpers::GetFontColorError());
    const bool negative = row.AsCurrency(QStringLiteral("Verschil")) < Currency();
    for (int c = 0; c < 4; ++c) {
        const int column = fixed + c;
        const bool amountColumn = c == 2;
        if (negative)
            gridPaymentTypes->SetCellFontColor(column, gridRow, error);
        else if (!row.AsBoolean(QStringLiteral("isInCurrentKassa")) && !amountColumn)
            gridPaymentTypes->SetCellFontColor(column, gridRow, grey);
        else if (amountColumn)   // dark on the light background, in either theme
            gridPaymentTypes->SetCellFontColor(column, gridRow, QColor::fromRgba(0xFF000000));
        if (amountColumn)
            gridPaymentTypes->SetCellColor(column, gridRow, QColor::fromRgba(Helpers::GetBackColorGridSpecial()));
    }
}

void TfrmCashBook::EditAmountOfRow(int gridRow)
{
    const int source = PaymentTypeRowOfGridRow(gridRow);
    if (source < 0)
        return;
    // The cash type's amount comes from the counts.
    if (TablePaymentTypes->Record(source).AsInteger(QStringLiteral("id")) == 1)
        return;
    // An editor still open on another row is committed before this one opens.
    if (fAmountEditor->isVisible())
        CommitAmountEditor();
    int amountColumn = -1;
    // The counted column is found by its caption, like in OnCellClick.
    for (int c = 0; c < gridPaymentTypes->ColumnCount(); ++c)
        if (gridPaymentTypes->ColumnHeader(c) == QStringLiteral("Omzet KAS"))
            amountColumn = c;
    if (amountColumn < 0)
        return;
    TablePaymentTypes->SetRecNo(source);
    // Keeps the record's row, not the grid row, because CommitAmountEditor writes to the table.
    fAmountEditorRow = source;
    const TRecordView row = TablePaymentTypes->Record(source);
    fAmountEditor->setText(row.IsNull(QStringLiteral("OmzetKas"))
                               ? QString()
                               : row.AsCurrency(QStringLiteral("OmzetKas"))
                                     .ToGrouped(2, Helpers::ProgramFormatSettings().DecimalSeparator, QChar()));
    const QModelIndex index = gridPaymentTypes->Model()->index(gridRow - 1, amountColumn);
    // The editor is laid exactly over the cell, in viewport coordinates.
    fAmountEditor->setGeometry(gridPaymentTypes->visualRect(index));
    fAmountEditor->show();
    fAmountEditor->setFocus(Qt::OtherFocusReason);
    fAmountEditor->selectAll();
}

void TfrmCashBook::CommitAmountEditor()
{
    // A row index out of range, or a closed table, only closes the editor, with nothing written.
    if (fAmountEditorRow < 0 || !TablePaymentTypes->Active() || fAmountEditorRow >= TablePaymentTypes->RecordCount()) {
        CloseAmountEditor();
        return;
    }
    const QString text = fAmountEditor->text().trimmed();
    // The row is copied before CloseAmountEditor sets fAmountEditorRow back to -1.
    const int row = fAmountEditorRow;
    CloseAmountEditor();
    TablePaymentTypes->SetRecNo(row);
    TablePaymentTypes->Edit();
    TField f = TablePaymentTypes->FieldByName(QStringLiteral("OmzetKas"));
    // An empty box or a lone "-" clears the amount. Text that can't be parsed leaves it unchanged,
    // but the row is still posted.
    if (text.isEmpty() || text == u"-")
        f.Clear();
    else if (const auto amount = Currency::Parse(QStringView(text), Helpers::ProgramFormatSettings().DecimalSeparator))
        f.SetAsCurrency(*amount);
    TablePaymentTypes->Post();   // recalculates through AfterPost
}

void TfrmCashBook::CloseAmountEditor()
{
    // Reset before hiding, so the focus-out raised by hide finds no row to commit.
    fAmountEditorRow = -1;
    if (fAmountEditor && fAmountEditor->isVisible()) {
        fAmountEditor->hide();
        // Focus goes back to the grid, so the keyboard keeps working in it after Enter or Escape.
        gridPaymentTypes->setFocus(Qt::OtherFocusReason);
    }
}
