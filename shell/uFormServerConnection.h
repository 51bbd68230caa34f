#pragma once
// TfrmServerConnection: switches between the back end over the internet and one of the venue's local
// (LAN) servers that the last internet login listed. OK stores the choice, runs OnOK (the login form
// logs in again) and closes.
#include "ui/uFormDialogBase.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QStackedWidget;

class TfrmServerConnection : public TDialogBase
{
    Q_OBJECT
public:
    explicit TfrmServerConnection(QWidget* parent = nullptr);

    void LoadData() override;
    void DoOk() override;
    void SwitchInternetIsOnSwitch();

    std::function<void()> OnOK;

    QStackedWidget* TabControlMain;
    QWidget* TabItemHasConnection;
    QWidget* TabItemHasNoConnection;
    QCheckBox* SwitchInternetIsOn;
    QComboBox* cmbLanSelection;

private:
    void FormCreate();
};
