/*
 * Builds the server-connection dialog as two stacked pages: one with the internet switch and the
 * list of the venue's local servers, and one saying the organisation has no local server. LoadData
 * reads the settings table, fills the list from up to three address slots, preselects the stored
 * server and decides which page and whether OK are shown. The switch decides whether the list can
 * be edited. DoOk writes UseLAN and the chosen slot's address back, saves the settings, runs OnOK
 * and closes.
 */
#include "shell/uFormServerConnection.h"

#include "core/uDmHelper.h"
#include "ui/ElidedComboBox.h"
#include "ui/TQComponents.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Word wrap lets the long Dutch texts break within the dialog's width instead of widening it.
QLabel* WrappedLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

} // namespace

TfrmServerConnection::TfrmServerConnection(QWidget* parent) : TDialogBase(parent)
{
    setObjectName(QStringLiteral("frmServerConnection"));
    setWindowTitle(QStringLiteral("Server connectie"));

    auto* column = new QVBoxLayout(LayoutContent);
    column->setContentsMargins(0, 0, 0, 0);
    TabControlMain = new QStackedWidget(LayoutContent);
    TabControlMain->setObjectName(QStringLiteral("TabControlMain"));
    column->addWidget(TabControlMain);

    TabItemHasConnection = new QWidget(TabControlMain);
    TabItemHasConnection->setObjectName(QStringLiteral("TabItemHasConnection"));
    auto* has = new QVBoxLayout(TabItemHasConnection);
    has->setContentsMargins(0, 0, 0, 0);
    has->setSpacing(12);
    has->addWidget(WrappedLabel(QStringLiteral("Gebruik altijd Zelkora via Internet TENZIJ er Internet problemen zijn."),
                                TabItemHasConnection));
    auto* switchRow = new QHBoxLayout();
    switchRow->addWidget(new QLabel(QStringLiteral("Zelkora via Internet gebruiken:"), TabItemHasConnection));
    SwitchInternetIsOn = new QCheckBox(TabItemHasConnection);
    SwitchInternetIsOn->setObjectName(QStringLiteral("SwitchInternetIsOn"));
    switchRow->addWidget(SwitchInternetIsOn);
    switchRow->addStretch(1);
    has->addLayout(switchRow);
    has->addWidget(new QLabel(QStringLiteral("Lokale Zelkora server:"), TabItemHasConnection));
    cmbLanSelection = new TElidedComboBox(TabItemHasConnection);   // names and addresses as the venue typed them
    // Sizing to a minimum content length lets long server names be elided rather than stretching
    // the dialog.
    cmbLanSelection->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbLanSelection->setObjectName(QStringLiteral("cmbLanSelection"));
    cmbLanSelection->setMinimumHeight(32);
    has->addWidget(cmbLanSelection);
    auto* warning = WrappedLabel(QStringLiteral("LET OP: Bij een OK wordt u automatisch afgemeld"), TabItemHasConnection);
    QFont bold = warning->font();
    bold.setBold(true);
    warning->setFont(bold);
    has->addWidget(warning);
    has->addStretch(1);
    TabControlMain->addWidget(TabItemHasConnection);

    TabItemHasNoConnection = new QWidget(TabControlMain);
    TabItemHasNoConnection->setObjectName(QStringLiteral("TabItemHasNoConnection"));
    auto* none = new QVBoxLayout(TabItemHasNoConnection);
    none->addWidget(WrappedLabel(
        QStringLiteral("Uw organisatie maakt nog geen gebruik van een lokale server installatie. Neem contact op met onze "
                       "sales afdeling voor de optie om bij internet storing toch kaarten door te verkopen."),
        TabItemHasNoConnection));
    none->addStretch(1);
    TabControlMain->addWidget(TabItemHasNoConnection);

    // Connected before LoadData runs, so the setChecked there keeps the list's enabled state in
    // step whenever the state really changes.
    connect(SwitchInternetIsOn, &QCheckBox::toggled, this, [this] { SwitchInternetIsOnSwitch(); });
    FormCreate();
}

void TfrmServerConnection::FormCreate()
{
    // Starting page until LoadData finds a local server in the settings.
    TabControlMain->setCurrentWidget(TabItemHasNoConnection);
}

void TfrmServerConnection::LoadData()
{
    TabControlMain->hide();
    // Without dmHelper or a settings row, useLan is false: the switch goes on, the list stays
    // empty, the no-server page remains and OK stays hidden.
    MemTable* s = dmHelper ? &dmHelper->TableSettings : nullptr;
    const bool useLan = s && s->Active() && !s->IsEmpty() && s->FieldByName(QStringLiteral("UseLAN")).AsBoolean();
    // The switch means "use internet", so it is the inverse of UseLAN.
    SwitchInternetIsOn->setChecked(!useLan);
    // Called directly because setChecked emits no toggled signal when the state does not change.
    SwitchInternetIsOnSwitch();
    cmbLanSelection->clear();
    // Stays -1 when no address matches the stored choice, so nothing is selected and DoOk leaves
    // LAN_SERVER_SELECTED as it is.
    int selected = -1;
    QString firstAddress;
    if (s && s->Active() && !s->IsEmpty()) {
        const QString chosen = s->FieldByName(QStringLiteral("LAN_SERVER_SELECTED")).AsString().trimmed();
        firstAddress = s->FieldByName(QStringLiteral("LAN_SERVER_ADDRESS_1")).AsString();
        // Example: slot 1 blank, slots 2 and 3 filled, stored choice equal to slot 3's address:
        // the items are index 0 (data 2) and index 1 (data 3), and selected becomes 1.
        for (int slot = 1; slot <= 3; ++slot) {
            const QString address = s->FieldByName(QStringLiteral("LAN_SERVER_ADDRESS_%1").arg(slot)).AsString();
            if (address.trimmed().isEmpty())
                continue;
            const QString name = s->FieldByName(QStringLiteral("LAN_SERVER_NAME_%1").arg(slot)).AsString();
            // Each entry remembers its slot, so a blank slot before it does not shift the choice.
            cmbLanSelection->addItem(QStringLiteral("%1 (%2)").arg(name, address), slot);
            if (address.trimmed() == chosen)
                selected = cmbLanSelection->count() - 1;
        }
    }
    cmbLanSelection->setCurrentIndex(selected);
    // OK is offered only together with the server page, so on the no-server page the dialog can
    // only be closed.
    btnYes->hide();
    if (useLan || !firstAddress.trimmed().isEmpty()) {
        TabControlMain->setCurrentWidget(TabItemHasConnection);
        btnYes->show();
    }
    TabControlMain->show();
    TDialogBase::LoadData();
}

void TfrmServerConnection::SwitchInternetIsOnSwitch()
{
    // The server list is editable only while internet use is switched off.
    cmbLanSelection->setEnabled(!SwitchInternetIsOn->isChecked());
}

void TfrmServerConnection::DoOk()
{
    if (dmHelper) {
        MemTable& s = dmHelper->TableSettings;
        // Puts the settings row into edit state unless it already is in edit or insert, so the
        // field writes below go through Post.
        if (s.State() != TDataSetState::dsEdit && s.State() != TDataSetState::dsInsert)
            s.Edit();
        s.FieldByName(QStringLiteral("UseLAN")).SetAsBoolean(!SwitchInternetIsOn->isChecked());
        // The item's data is its slot number 1–3; with no selection slot is 0 and the stored
        // choice is kept. The address is read from the table, not from the item text.
        const int slot = cmbLanSelection->currentIndex() >= 0 ? cmbLanSelection->currentData().toInt() : 0;
        if (slot >= 1 && slot <= 3)
            s.FieldByName(QStringLiteral("LAN_SERVER_SELECTED"))
                .SetAsString(s.FieldByName(QStringLiteral("LAN_SERVER_ADDRESS_%1").arg(slot)).AsString());
        s.Post();
        dmHelper->SaveSettings();
    }
    if (OnOK)
        OnOK();
    // With dmHelper missing, OK only runs OnOK and closes; nothing is stored.
    Close();
}
