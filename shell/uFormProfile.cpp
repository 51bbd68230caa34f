/*
 * Builds the preferences dialog: theme, the layout of ticket category selection, how many hours
 * back the programme list reaches, and the size of the visitor summary, each as a labelled row.
 * FormCreate sets the controls from the settings table's current record. Each control's handler
 * writes its own field and saves the settings straight away, so there is no separate OK step.
 * Every handler goes through Settings(), which yields nothing when the table is missing, closed or
 * empty, and in that case the handler writes nothing.
 */
#include "shell/uFormProfile.h"

#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "core/uMemberSwitches.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton* Toggle(QWidget* parent, const QString& name, const QString& text, int tag)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setCheckable(true);
    // The int Tag is read back by btnCatPositionLeftClick as the stored category mode. The theme
    // toggles get 0 and use TagString instead.
    b->setProperty("Tag", tag);
    b->setMinimumSize(110, 34);
    TStyles::SetStyleLookup(b, QStringLiteral("speedbuttonstyle"));
    return b;
}

// A row of the list: its text on the left, its controls on the right.
QFrame* Row(QWidget* parent, QVBoxLayout* list, const QString& text, const QList<QWidget*>& controls)
{
    auto* row = new QFrame(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(4, 6, 4, 6);
    auto* label = new QLabel(text, row);
    label->setWordWrap(true);
    h->addWidget(label, 1);
    for (QWidget* c : controls) {
        // Controls are reparented into the row, so callers may create them on any parent.
        c->setParent(row);
        h->addWidget(c);
    }
    list->addWidget(row);
    return row;
}

// A small picture of a style: its background with a button in its accent colour.
QIcon StylePicture(bool dark)
{
    // The dark and light pictures differ only in their two fixed colours; the 48 by 32 size
    // matches the icon size set on the theme toggles.
    QPixmap pixmap(48, 32);
    pixmap.fill(dark ? QColor(0x1e, 0x22, 0x30) : QColor(0xf4, 0xf6, 0xfa));
    QPainter p(&pixmap);
    p.setPen(Qt::NoPen);
    p.setBrush(dark ? QColor(0xff, 0xff, 0xff) : QColor(0x3f, 0x9f, 0xff));
    p.drawRoundedRect(QRectF(8, 11, 32, 10), 3, 3);
    return QIcon(pixmap);
}

MemTable* Settings()
{
    // Null when there is no helper module or its settings table is closed or empty; each handler
    // that writes checks this first and then stores nothing.
    return dmHelper && dmHelper->TableSettings.Active() && !dmHelper->TableSettings.IsEmpty() ? &dmHelper->TableSettings
                                                                                                 : nullptr;
}

void EditSettings(MemTable& s)
{
    // Edit is only started when the table is not already editing or inserting.
    if (s.State() != TDataSetState::dsEdit && s.State() != TDataSetState::dsInsert)
        s.Edit();
}

} // namespace

TfrmProfile::TfrmProfile(QWidget* parent) : TDialogBase(parent)
{
    setObjectName(QStringLiteral("frmProfile"));
    setWindowTitle(QStringLiteral("Wijzig hier uw voorkeuren"));
    resize(560, 400);
    btnYes->setText(QStringLiteral("Sluiten"));
    btnNo->hide();

    auto* list = new QVBoxLayout(LayoutContent);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(2);

    SpeedButtonWaikaDark = Toggle(LayoutContent, QStringLiteral("SpeedButtonWaikaDark"), QStringLiteral("Waikawa donker"), 0);
    SpeedButtonWaikaLight = Toggle(LayoutContent, QStringLiteral("SpeedButtonWaikaLight"), QStringLiteral("Waikawa Light"), 0);
    for (auto [button, dark] : {std::pair{SpeedButtonWaikaDark, true}, std::pair{SpeedButtonWaikaLight, false}}) {
        button->setIcon(StylePicture(dark));
        button->setIconSize(QSize(48, 32));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setMinimumHeight(64);
    }
    // Each button group makes its pair mutually exclusive. The groups are not kept as members,
    // since the handlers use the buttons themselves.
    auto* themes = new QButtonGroup(this);
    themes->addButton(SpeedButtonWaikaDark);
    themes->addButton(SpeedButtonWaikaLight);
    Row(LayoutContent, list, QStringLiteral("Thema"), {SpeedButtonWaikaDark, SpeedButtonWaikaLight});

    btnCatPositionLeft = Toggle(LayoutContent, QStringLiteral("btnCatPositionLeft"), QStringLiteral("Links"), 1);
    btnCatPositionAsButton = Toggle(LayoutContent, QStringLiteral("btnCatPositionAsButton"), QStringLiteral("Als button"), 2);
    auto* categories = new QButtonGroup(this);
    categories->addButton(btnCatPositionLeft);
    categories->addButton(btnCatPositionAsButton);
    // The category row is kept so FormCreate can disable it.
    RowCategory = Row(LayoutContent, list, QStringLiteral("Kaartsoort categorie selectie"), {btnCatPositionLeft, btnCatPositionAsButton});

    nbHoursPastShow = new QSpinBox(LayoutContent);
    nbHoursPastShow->setObjectName(QStringLiteral("nbHoursPastShow"));
    nbHoursPastShow->setRange(0, 9999);
    nbHoursPastShow->setMinimumSize(110, 34);
    Row(LayoutContent, list, QStringLiteral("Programmalijst uren in het verleden"), {nbHoursPastShow});

    BOButtonVisitorHistoryUnDocked = Toggle(LayoutContent, QStringLiteral("BOButtonVisitorHistoryUnDocked"), QStringLiteral("Groot"), 1);
    BOButtonVisitorHistoryDocked = Toggle(LayoutContent, QStringLiteral("BOButtonVisitorHistoryDocked"), QStringLiteral("Klein"), 2);
    auto* summary = new QButtonGroup(this);
    summary->addButton(BOButtonVisitorHistoryUnDocked);
    summary->addButton(BOButtonVisitorHistoryDocked);
    Row(LayoutContent, list, QStringLiteral("Tonen bezoeker samenvatting"), {BOButtonVisitorHistoryUnDocked, BOButtonVisitorHistoryDocked});
    list->addStretch(1);

    // The controls get their starting values before any signal is connected, so filling them saves
    // nothing.
    FormCreate();

    connect(SpeedButtonWaikaDark, &QToolButton::clicked, this, [this] { SpeedButtonWaikaLightClick(SpeedButtonWaikaDark); });
    connect(SpeedButtonWaikaLight, &QToolButton::clicked, this, [this] { SpeedButtonWaikaLightClick(SpeedButtonWaikaLight); });
    connect(btnCatPositionLeft, &QToolButton::clicked, this, [this] { btnCatPositionLeftClick(btnCatPositionLeft); });
    connect(btnCatPositionAsButton, &QToolButton::clicked, this, [this] { btnCatPositionLeftClick(btnCatPositionAsButton); });
    connect(nbHoursPastShow, qOverload<int>(&QSpinBox::valueChanged), this, [this] { nbHoursPastShowChange(); });
    connect(BOButtonVisitorHistoryUnDocked, &QToolButton::clicked, this, [this] { BOButtonVisitorHistoryUnDockedClick(); });
    connect(BOButtonVisitorHistoryDocked, &QToolButton::clicked, this, [this] { BOButtonVisitorHistoryDockedClick(); });
}

void TfrmProfile::FormCreate()
{
    // fCreating also stops the hours handler from saving while FormCreate sets values.
    fCreating = true;
    MemTable* s = Settings();
    if (dmHelper) {
        // Each theme toggle carries its style book's name.
        SpeedButtonWaikaDark->setProperty("TagString", dmHelper->StyleBooks.sbDarkWaikawa.ComponentName);
        SpeedButtonWaikaLight->setProperty("TagString", dmHelper->StyleBooks.sbLightWaikawa.ComponentName);
    }
    // A theme only shows as chosen when a toggle's style book name equals the stored one. With no
    // helper the names are never set, and neither toggle is checked.
    const QString theme = s ? s->FieldByName(QStringLiteral("UserChosenTheme")).AsString() : QString();
    for (QToolButton* b : {SpeedButtonWaikaDark, SpeedButtonWaikaLight})
        if (!theme.isEmpty() && b->property("TagString").toString() == theme)
            b->setChecked(true);

    const bool categories = MemberFlag(QStringLiteral("HasTicketCategories"));
    if (categories && s) {
        // Mode 1 checks "Links"; any other value, such as 0 or 2, checks "Als button". Without the
        // categories member flag or a settings record, the whole row is disabled and neither
        // button is checked.
        if (s->FieldByName(QStringLiteral("CategoryViewMode")).AsInteger() == 1)
            btnCatPositionLeft->setChecked(true);
        else
            btnCatPositionAsButton->setChecked(true);
    } else {
        RowCategory->setEnabled(false);
    }
    // With no settings record the summary shows as "Klein" and the hours as 0.
    const bool undocked = s && s->FieldByName(QStringLiteral("VisitorLoadShowSummaryUndocked")).AsBoolean();
    (undocked ? BOButtonVisitorHistoryUnDocked : BOButtonVisitorHistoryDocked)->setChecked(true);
    nbHoursPastShow->setValue(s ? s->FieldByName(QStringLiteral("ShowListHoursInPast")).AsInteger() : 0);
    fCreating = false;
}

void TfrmProfile::ChangeApplicationStyle(const TStyleBook& styleBook)
{
    // Icons are recoloured before the style book is applied.
    if (dmHelper)
        dmHelper->UpdateIconColors(styleBook);
    // The style sheet is the application's: the main window and this dialog restyle together.
    TStyles::Instance().ApplyStyleBook(styleBook.ComponentName);
}

void TfrmProfile::SpeedButtonWaikaLightClick(QToolButton* sender)
{
    if (!dmHelper)
        return;
    // The clicked toggle's TagString names the style book. An unknown name or a missing helper
    // leaves both the settings and the style unchanged.
    const TStyleBook* book = dmHelper->StyleBookByName(sender->property("TagString").toString());
    if (!book)
        return;
    const TStyleBook chosen = *book;
    MemTable* s = Settings();
    if (s) {
        EditSettings(*s);
        s->FieldByName(QStringLiteral("UserChosenTheme")).SetAsString(chosen.ComponentName);
        // The theme field is posted before the style is applied. Without a settings record the
        // style still changes but is not saved.
        s->Post();
    }
    ChangeApplicationStyle(chosen);
    if (s)
        dmHelper->SaveSettings();
}

void TfrmProfile::btnCatPositionLeftClick(QToolButton* sender)
{
    MemTable* s = Settings();
    if (!s)
        return;
    EditSettings(*s);
    // Stores the toggle's Tag, 1 for "Links" and 2 for "Als button". OnProfileChange runs only
    // after saving, so a listener reads the new mode.
    s->FieldByName(QStringLiteral("CategoryViewMode")).SetAsInteger(sender->property("Tag").toInt());
    s->Post();
    dmHelper->SaveSettings();
    if (OnProfileChange)
        OnProfileChange();
}

void TfrmProfile::nbHoursPastShowChange()
{
    MemTable* s = Settings();
    // Every value change writes and saves, including each single arrow step.
    if (fCreating || !s)
        return;
    EditSettings(*s);
    s->FieldByName(QStringLiteral("ShowListHoursInPast")).SetAsInteger(nbHoursPastShow->value());
    dmHelper->SaveSettings();
}

void TfrmProfile::BOButtonVisitorHistoryUnDockedClick()
{
    SaveDockingModeVisitorSummary(true);
}

void TfrmProfile::BOButtonVisitorHistoryDockedClick()
{
    SaveDockingModeVisitorSummary(false);
}

void TfrmProfile::SaveDockingModeVisitorSummary(bool undocked)
{
    MemTable* s = Settings();
    if (!s)
        return;
    EditSettings(*s);
    // True for "Groot", false for "Klein".
    s->FieldByName(QStringLiteral("VisitorLoadShowSummaryUndocked")).SetAsBoolean(undocked);
    s->Post();
    dmHelper->SaveSettings();
}
