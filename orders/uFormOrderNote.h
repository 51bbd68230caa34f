#pragma once
// TfrmOrderNote: the memo of the loaded order ("Memo bij deze transactie"). The memo edits the order
// row's Note; OK posts it and saves it on the server, cancel drops the change. Both announce
// TEditOrderNoteMessage so the main window can refresh its note button.
#include "ui/uFormDialogBase.h"

class QPlainTextEdit;
class TZKRestFDMemTable;

class TfrmOrderNote : public TDialogBase
{
    Q_OBJECT
public:
    explicit TfrmOrderNote(QWidget* parent = nullptr);

    void DoOk() override;
    void DoCancel() override;
    void btnCloseClick() override;

    QPlainTextEdit* Memo1;
    TZKRestFDMemTable* TableSetOrderNote;

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The memo's text into the order row's Note (the row goes into edit state when it changes).
    void MemoToField();
    bool fSending = false;
};
