/*
 * Sets up the packages panel. It holds a REST table fetched with GET "Package", whose rows sit
 * under "packages", and a button grid bound to it. The grid's first column holds the select
 * button, the second the visible name and the third the hidden show-id list. The constructor only
 * declares; the programme list sets the client again, runs the request and reads the ids of the
 * current row through CurrentShowIds.
 */
#include "programme/uFramePackages.h"

#include "core/ZelkoraRest.h"
#include "core/uCommon.h"
#include "core/uDmMain.h"
#include "programme/uButtonGrid.h"

#include <QVBoxLayout>

TFramePackages::TFramePackages(QWidget* parent) : TFadeInPanel(parent)
{
    setObjectName(QStringLiteral("LayoutPackages"));
    TablePackages = new TZKRestFDMemTable(this);
    TablePackages->setObjectName(QStringLiteral("TablePackages"));
    // Without the main data module the request has no client here; GetPackages in the programme
    // list sets one before each load.
    TablePackages->RestRequest()->SetClient(dmMain ? dmMain->RESTClientMain : nullptr);
    TablePackages->RestRequest()->Resource = QStringLiteral("Package");
    TablePackages->RestRequest()->Method = TRESTRequestMethod::rmGET;
    TablePackages->RestResponseDataSetAdapter()->RootElement = QStringLiteral("packages");
    TFieldDef& name = TablePackages->AddField(QStringLiteral("name1"), TFieldKind::String, 250);
    name.DisplayLabel = QStringLiteral("Package / route");
    name.DisplayWidth = 50;
    // description5 carries the show ids and stays hidden, both as a field and as a zero-width grid
    // column.
    TablePackages->AddField(QStringLiteral("description5"), TFieldKind::String, 250).Visible = false;

    GridPackage = new TButtonGrid(this);
    GridPackage->setObjectName(QStringLiteral("GridPackage"));
    GridPackage->SetRowAndTitleHeight(uCommon::Row_Height);
    GridPackage->SetColumnResizing(false);
    GridPackage->SetColumns({
        {ColSelectPackage, QString(), 120, true, QStringLiteral("btnSelectPackage"), QStringLiteral("Filter")},
        {QStringLiteral("name1"), QStringLiteral("Package / route"), 695, true, {}, {}},
        {QStringLiteral("description5"), QString(), 0, false, {}, {}},
    });
    GridPackage->SetDataSet(TablePackages);
    SetRepaintTarget(GridPackage->viewport());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(GridPackage);
    setFixedHeight(200);
}

QString TFramePackages::CurrentShowIds() const
{
    // A closed or empty table gives an empty string, which the show filter receives as "no package
    // narrowing".
    if (TZKDataSetHelper::IsEmptyOrNotActive(*TablePackages))
        return {};
    return TablePackages->FieldByName(QStringLiteral("description5")).AsString();
}
