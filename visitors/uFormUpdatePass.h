#pragma once
// TfrmUpdatePass: "Update passen", one pass of the loaded visitor: its barcode, whether it is valid,
// its period or unlimited validity, and notes. The dialog edits a copy of the pass: OK posts it as
// JSON to UpdatePass and has the visitor loaded again; Cancel leaves the visitor's passes as they were.
// "Printen" opens the pass printing.
#include "ui/uFormDialogBase.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class TTQButton;
class TVisitorDateEdit;
class TZKRestFDMemTable;

class TfrmUpdatePass : public TDialogBase
{
    Q_OBJECT
public:
    explicit TfrmUpdatePass(QWidget* parent = nullptr);

    // The pass as the back end reads it: members in order, no white space, \u escapes.
    QByteArray PassJson() const;

    void DoOk() override;
    void SwitchUnlimitedClick();
    void btnPrintClick();

    int PassId = 0;

    QLabel* lblPassType;
    QLineEdit* tbBarcode;
    QCheckBox* SwitchStatus;
    TVisitorDateEdit* FromDateEdit;
    TVisitorDateEdit* UntilDateEdit;
    QCheckBox* SwitchUnlimited;
    QPlainTextEdit* Memo1;
    TTQButton* btnPrint;
    TZKRestFDMemTable* TableSavePass;

protected:
    void FormShow() override;

private:
    bool fSaving = false;
};
