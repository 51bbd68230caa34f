#pragma once
// TFrmEventInfo ("Algemene informatie"): the descriptive details of the current show, as the back end
// keeps them: titles, dates and times, hall, lengths, viewing advice, genres, credits, languages and
// the long description. Loads when shown; the OK button closes it.
#include "ui/uFormDialogBase.h"

#include <vector>

class QLabel;
class QScrollArea;
class TZKRestFDMemTable;

class TFrmEventInfo : public TDialogBase
{
    Q_OBJECT
public:
    explicit TFrmEventInfo(QWidget* parent = nullptr);

    // The value label shown beside the caption ("Titel:"), or null.
    QLabel* ValueFor(const QString& caption) const;
    // Shows the table's current row in the value labels (empty without a row).
    void ShowValues();

    TZKRestFDMemTable* TableEventInfo;
    QLabel* lblText;
    QScrollArea* VertScrollBox1;

protected:
    void FormShow() override;

private:
    struct TPair {
        QLabel* Caption;
        QLabel* Value;
        QString Field;
        int Format;   // 0 text, 1 short time, 2 short date
    };
    std::vector<TPair> fPairs;
};
