#pragma once
// TfrmDoubts: what the book of doubts keeps, for the cashier: each send whose answer was lost, with its
// request, its subject in words, when it was sent and what its last look-up said; and each card charge
// kept for an order whose state the back end gives in a form this program cannot read. "Nu nagaan" runs a
// doubt's look-up; "Vergeten" ends a doubt (or closes such a charge) after a question that says what that
// means. Both are logged. Opened from the main menu.
#include "ui/uFormDialogBase.h"

class QLabel;
class QListWidget;
class TDoubtBook;

class TfrmDoubts : public TDialogBase
{
    Q_OBJECT
public:
    explicit TfrmDoubts(QWidget* parent = nullptr);

    // Fills the list from the book and the kept charges as they are now.
    void Refresh();
    void btnLookUpClick();
    void btnForgetClick();

    // The book it lists (the main data module's unless set).
    TDoubtBook* Book = nullptr;

    QLabel* lblIntro;
    QListWidget* lstDoubts;
    QLabel* lblOutcome;
    TTQButton* btnLookUp;
    TTQButton* btnForget;

    // The question asked before a doubt is forgotten.
    static QString ForgetQuestion(const QString& request, const QString& subject, const QString& sentAt);

protected:
    void FormShow() override;

private:
    TDoubtBook& TheBook() const;
    void UpdateKeys();
    bool fLookingUp = false;
};
