#pragma once
// The program's one main window. For now it carries the program's name; the work areas, the login and
// the session come with their own work.
#include "ui/uFormBase.h"

class TfrmMain : public TFormBase
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
};
