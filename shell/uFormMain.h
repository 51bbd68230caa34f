#pragma once
// The program's one main window. For now it carries the program's name and keeps the error reports;
// the work areas, the login, the session and the report mail come with their own work.
#include "ui/uFormBase.h"

class TfrmMain : public TFormBase
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

private:
    int fMailAlertSubscription = 0;
};
