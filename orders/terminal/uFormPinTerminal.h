#pragma once
// TFrmPinTerminal: chooses which of the venue's cloud payment terminals this workstation uses. The
// choice is the terminal's UID, kept in the workstation settings.
#include "orders/terminal/TerminalContext.h"
#include "ui/uFormDialogBase.h"

class QComboBox;
class QLabel;
class QTabWidget;
class QToolButton;

class TFrmPinTerminal : public TDialogBase
{
    Q_OBJECT
public:
    explicit TFrmPinTerminal(QWidget* parent = nullptr);

    void UpdateExternalList();
    void SaveExternalSetting();
    void DoOk() override;

    QTabWidget* TabControlMain;
    QWidget* TabItemCOM;
    QComboBox* ComboBoxDeviceName;
    QToolButton* btnRefreshCOM;
    QWidget* TabItemExternal;
    QLabel* lblExternals;
    QComboBox* cmbExternals;

    bool ExternalTabEnabled() const;

protected:
    void FormShow() override;

private:
    TTerminalContext fContext;
};
