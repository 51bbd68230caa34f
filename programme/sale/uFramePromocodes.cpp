/*
 * Builds a toolbar with a caption and a close key over a grid bound to the main module's
 * promotion-code table. The close key only calls CustomDoClose and leaves the closing to its
 * owner. BindGrid runs once from the constructor and can be called again to show the table's
 * current rows.
 */
#include "programme/sale/uFramePromocodes.h"

#include "core/uCommon.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/TQGrids.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

TFramePromoCodes::TFramePromoCodes(QWidget* owner) : QFrame(owner)
{
    resize(480, 260);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    toolbarPromoCodes = new TTQToolbar(this);
    toolbarPromoCodes->setObjectName(QStringLiteral("toolbarPromoCodes"));
    lblPromoCodes = new QLabel(QStringLiteral("Geldige gevalideerde actiecode(s)"), toolbarPromoCodes);
    lblPromoCodes->setObjectName(QStringLiteral("lblPromoCodes"));
    TQLayout::SetAlign(lblPromoCodes, TAlignLayout::Client);
    btnClose = new QToolButton(toolbarPromoCodes);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setFixedWidth(40);
    TStyles::SetStyleLookup(btnClose, QStringLiteral("stoptoolbutton"));
    TStyles::BindIcon(btnClose, QStringLiteral("close"));
    TQLayout::SetAlign(btnClose, TAlignLayout::Right);
    layout->addWidget(toolbarPromoCodes);

    GridPromoCodes = new TTQGrid(this);
    GridPromoCodes->setObjectName(QStringLiteral("GridPromoCodes"));
    GridPromoCodes->setAlternatingRowColors(true);
    GridPromoCodes->setShowGrid(true);
    GridPromoCodes->SetDefaultRowHeight(uCommon::Row_Height);
    layout->addWidget(GridPromoCodes, 1);

    connect(btnClose, &QToolButton::clicked, this, [this] {
        if (CustomDoClose)
            CustomDoClose();
    });
    BindGrid();
}

void TFramePromoCodes::BindGrid()
{
    // Without the main module nothing is bound, and the grid stays empty until BindGrid is called
    // again.
    if (!dmMain)
        return;
    MemTable* codes = dmMain->TablePromoCodes;
    // The grid's headers are the fields' labels.
    codes->FieldDef(codes->FieldIndex(QStringLiteral("Name"))).DisplayLabel = QStringLiteral("Naam");
    codes->FieldDef(codes->FieldIndex(QStringLiteral("IsUnique"))).DisplayLabel = QStringLiteral("Is uniek");
    GridPromoCodes->SetFilterDropDown(false);
    // Only Name, Code and IsUnique are listed, in that order.
    GridPromoCodes->BindGrid(codes, dmHelper ? dmHelper->LoadAppSettings : nullptr,
                             dmHelper ? dmHelper->SaveAppSettings : nullptr,
                             {QStringLiteral("Name"), QStringLiteral("Code"), QStringLiteral("IsUnique")}, true, 50, true,
                             {}, -1);
}
