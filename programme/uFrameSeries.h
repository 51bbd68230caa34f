#pragma once
// The series panel of the programme list: the series the back end offers for the current order (how
// many tickets a series needs, how many the order holds, the discount), with a button per row to
// narrow the list to the series and one to add its discount to the order. The panel owns the two
// requests; the programme list runs them.
#include "programme/uButtonGrid.h"

class TButtonGrid;
class TZKRestFDMemTable;
class TZKRESTResponseDataSetAdapter;

class TFrameSeries : public TFadeInPanel
{
    Q_OBJECT
public:
    explicit TFrameSeries(QWidget* parent = nullptr);

    // "GetSeriePossibilities": header orderId; rows under "seriePosibilties", kept in SortOrder.
    TZKRestFDMemTable* TableSerials;
    // "UpdateSeriesDiscount": headers orderId and serialId. Its answer's "orderDetails" replace the
    // lines of the current order (through dsaSerieDiscount), only from an answer that confirms the
    // discount (one that carries them).
    TZKRestFDMemTable* TableUpdateSeriesDiscount;
    TZKRESTResponseDataSetAdapter* dsaSerieDiscount;
    TButtonGrid* GridSerial;

    static inline const QString ColSelectSerie = QStringLiteral("UnboundSelectSerie");
    static inline const QString ColApplySerial = QStringLiteral("UnboundApplySerial");
};
