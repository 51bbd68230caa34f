/*
 * Settings dialog that picks which payment terminal this workstation uses and stores that
 * terminal's UID. The constructor builds a COM page and an external page, hides the COM page and
 * the tab bar, and enables the external page only when the context reports an external terminal.
 * FormShow fills the combo box from the context's terminal list, preselecting the stored UID. DoOk
 * saves the choice through the context's optional StoreExternalPinUID callback before the base
 * class handles OK.
 */
#include "orders/terminal/uFormPinTerminal.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

TFrmPinTerminal::TFrmPinTerminal(QWidget* parent) : TDialogBase(parent), fContext(CurrentTerminalContext())
{
    setWindowTitle(QStringLiteral("PIN terminal"));
    // Keeps the current width and sets the height to 400.
    resize(width(), 400);

    auto* content = new QVBoxLayout(LayoutContent);
    content->setContentsMargins(0, 0, 0, 0);
    TabControlMain = new QTabWidget(LayoutContent);
    TabControlMain->setObjectName(QStringLiteral("TabControlMain"));
    TabControlMain->setDocumentMode(true);   // no frame: the tabs are never shown as tabs
    content->addWidget(TabControlMain);

    // A terminal on a COM port is not offered: the tab stays disabled and hidden.
    TabItemCOM = new QWidget(TabControlMain);
    TabItemCOM->setObjectName(QStringLiteral("TabItemCOM"));
    auto* comLayout = new QFormLayout(TabItemCOM);
    ComboBoxDeviceName = new QComboBox(TabItemCOM);
    ComboBoxDeviceName->setObjectName(QStringLiteral("ComboBoxDeviceName"));
    btnRefreshCOM = new QToolButton(TabItemCOM);
    btnRefreshCOM->setObjectName(QStringLiteral("btnRefreshCOM"));
    comLayout->addRow(QStringLiteral("COM poort:"), ComboBoxDeviceName);
    comLayout->addRow(QString(), btnRefreshCOM);
    TabControlMain->addTab(TabItemCOM, QStringLiteral("Pin via COM poort"));

    TabItemExternal = new QWidget(TabControlMain);
    TabItemExternal->setObjectName(QStringLiteral("TabItemExternal"));
    auto* extLayout = new QVBoxLayout(TabItemExternal);
    lblExternals = new QLabel(QStringLiteral("Naam pin apparaat:"), TabItemExternal);
    lblExternals->setObjectName(QStringLiteral("lblExternals"));
    cmbExternals = new QComboBox(TabItemExternal);
    cmbExternals->setObjectName(QStringLiteral("cmbExternals"));
    extLayout->addWidget(lblExternals);
    extLayout->addWidget(cmbExternals);
    extLayout->addStretch(1);
    TabControlMain->addTab(TabItemExternal, QStringLiteral("Pin via Adyen"));

    // Index 0 is the COM page and index 1 the external page, following the addTab order above.
    TabControlMain->setTabEnabled(0, false);
    TabControlMain->setTabVisible(0, false);
    TabControlMain->tabBar()->hide();
    TabControlMain->setTabEnabled(1, false);
    // Without an external terminal both pages stay disabled, so SaveExternalSetting stores an
    // empty UID.
    if (fContext.HasExternalPinTerminal()) {
        TabControlMain->setTabEnabled(1, true);
        TabControlMain->setCurrentIndex(1);
    }
}

bool TFrmPinTerminal::ExternalTabEnabled() const
{
    return TabControlMain->isTabEnabled(1);
}

void TFrmPinTerminal::FormShow()
{
    setWindowTitle(QStringLiteral("Pin terminal configuratie"));
    TDialogBase::FormShow();
    UpdateExternalList();
}

void TFrmPinTerminal::UpdateExternalList()
{
    cmbExternals->clear();
    // Only the first entry whose UID equals the stored one is selected. An empty stored UID
    // matches nothing, and -1 leaves the combo box without a current item.
    int selected = -1;
    for (const TPinTerminal& t : fContext.Terminals) {
        cmbExternals->addItem(t.Name, t.UID);
        if (selected < 0 && !fContext.ExternalPinUID.isEmpty() && t.UID == fContext.ExternalPinUID)
            selected = cmbExternals->count() - 1;
    }
    cmbExternals->setCurrentIndex(selected);
}

void TFrmPinTerminal::SaveExternalSetting()
{
    // The chosen entry's own UID: terminal names may repeat. No choice stores an empty UID, so no
    // terminal is used.
    QString uid;
    // currentData is the UID attached to each item in UpdateExternalList.
    if (ExternalTabEnabled() && cmbExternals->currentIndex() >= 0)
        uid = cmbExternals->currentData().toString();
    fContext.ExternalPinUID = uid;
    // The local copy is updated even when no store callback is set.
    if (fContext.StoreExternalPinUID)
        fContext.StoreExternalPinUID(uid);
}

void TFrmPinTerminal::DoOk()
{
    // The choice is saved before the base class closes the dialog.
    SaveExternalSetting();
    TDialogBase::DoOk();
}
