#pragma once
// TfrmAbout: the program's name, build and notice, with links to the release notes and to the
// remote-support download.
#include "ui/uFormDialogBase.h"

class QLabel;

class TfrmAbout : public TDialogBase
{
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    void btnReleaseNotesClick();
    void bnRemoteControlClick();
    // The notice for a year.
    static QString AboutNotice(int year);

    QLabel* Label2;
    QLabel* lblVersion;
    QLabel* lblAbout;
    TTQButton* btnReleaseNotes;
    TTQButton* bnRemoteControl;

protected:
    void FormShow() override;   // FormShow
};

// TfrmBatchActions: the place of the batch operations on uncollected transactions; not available yet.
class TfrmBatchActions : public TDialogBase
{
    Q_OBJECT
public:
    explicit TfrmBatchActions(QWidget* parent = nullptr);
    QLabel* lblComingSoon;
};
