#pragma once
// The packages panel of the programme list: the venue's packages or routes, each a set of shows, with
// a button per row to narrow the loaded list to the package's shows. The panel owns the request; the
// programme list runs it.
#include "programme/uButtonGrid.h"

class TButtonGrid;
class TZKRestFDMemTable;

class TFramePackages : public TFadeInPanel
{
    Q_OBJECT
public:
    explicit TFramePackages(QWidget* parent = nullptr);

    // "Package": rows under "packages"; name1 is the name, description5 the comma-separated show ids.
    TZKRestFDMemTable* TablePackages;
    TButtonGrid* GridPackage;

    // The show ids of the package the table stands on; empty without one.
    QString CurrentShowIds() const;

    static inline const QString ColSelectPackage = QStringLiteral("UnboundSelectPackage");
};
