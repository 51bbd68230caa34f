/*
 * Fills a scrolling column with exclusive, checkable buttons, one for each record of DataSet,
 * captioned from TextField and tagged with KeyField. A click moves the data set to that record and
 * passes the key to OnButtonSelect. A hidden template button supplies the height and style for
 * each real button. Reset rebuilds the list, and SetTitle shows the title bar.
 */
#include "ui/uFrameButtonList.h"

#include "core/MemTable.h"
#include "ui/ElidedLabel.h"
#include "ui/FittedText.h"
#include "ui/Styles.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

TFrameButtonList::TFrameButtonList(QWidget* owner) : QFrame(owner)
{
    resize(469, 186);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    LayoutTitle = new QWidget(this);
    LayoutTitle->setFixedHeight(30);
    auto* titleLayout = new QHBoxLayout(LayoutTitle);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    lblTitle = new TElidedLabel(LayoutTitle);
    titleLayout->addWidget(lblTitle);
    titleLayout->addStretch();
    layout->addWidget(LayoutTitle);

    VertScrollBoxFrameButtonList = new QScrollArea(this);
    VertScrollBoxFrameButtonList->setWidgetResizable(true);
    VertScrollBoxFrameButtonList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    VertScrollBoxFrameButtonList->setFrameShape(QFrame::NoFrame);
    fButtonHost = new QWidget;
    fButtonLayout = new QVBoxLayout(fButtonHost);
    fButtonLayout->setContentsMargins(0, 0, 5, 0);
    fButtonLayout->setSpacing(2);
    fButtonLayout->addStretch(1);
    VertScrollBoxFrameButtonList->setWidget(fButtonHost);
    layout->addWidget(VertScrollBoxFrameButtonList, 1);

    // This template is never shown: Reset copies its 34-pixel height and its style to each real
    // button.
    btnButton = new QToolButton(fButtonHost);
    btnButton->setFixedHeight(34);
    btnButton->setCheckable(true);
    TStyles::SetStyleLookup(btnButton, QStringLiteral("buttonstyle"));

    btnButton->hide();
    LayoutTitle->hide();
}

TFrameButtonList::~TFrameButtonList()
{
    ClearButtons();
}

void TFrameButtonList::ClearButtons()
{
    // The buttons and their group are deleted here; Reset creates a new group afterwards.
    fButtonPressed = nullptr;
    for (QToolButton* b : fBtnList)
        delete b;
    fBtnList.clear();
    delete fGroup;
    fGroup = nullptr;
}

void TFrameButtonList::Reset()
{
    ClearButtons();
    fGroup = new QButtonGroup(this);
    fGroup->setExclusive(true);
    if (DataSet) {
        // An inactive data set is opened first, so Reset works on a closed one.
        if (!DataSet->Active())
            DataSet->Open();
        // Read each record in place: the data set's cursor is not moved.
        for (int row = 0; row < DataSet->RecordCount(); ++row) {
            const TRecordView record = DataSet->Record(row);
            auto* b = new QToolButton(fButtonHost);
            b->setFixedHeight(btnButton->height());
            b->setCheckable(true);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            TStyles::SetStyleLookup(b, TStyles::StyleLookup(btnButton));
            b->setProperty("GroupName", fGroupName);
            b->setProperty("Tag", record.AsInteger(KeyField));
            // A long name ends in "…" within the list's width, which no key widens.
            b->setMinimumWidth(40);
            SetFittedCaption(b, record.AsString(TextField), 1);
            fGroup->addButton(b);
            // Inserting before the last item keeps the trailing stretch below all the buttons, so
            // they stack at the top.
            fButtonLayout->insertWidget(fButtonLayout->count() - 1, b);
            connect(b, &QToolButton::clicked, this, [this, b] { btnButtonClick(b); });
            b->show();
            fBtnList.push_back(b);
            // The first record's button starts pressed. With no data set or no records, nothing is
            // pressed.
            if (row == 0) {
                b->setChecked(true);
                fButtonPressed = b;
            }
        }
    }
    if (fButtonPressed)
        fButtonPressed->setChecked(true);
}

void TFrameButtonList::SetTitle(const QString& text)
{
    lblTitle->setText(text);
    LayoutTitle->show();
}

void TFrameButtonList::DoSelectButton()
{
    if (fButtonPressed)
        fButtonPressed->setChecked(true);
}

void TFrameButtonList::btnButtonClick(QToolButton* button)
{
    if (!button || !DataSet || !DataSet->Active() || DataSet->IsEmpty()) {
        // Nothing to select: the previous choice stays pressed.
        DoSelectButton();
        return;
    }
    fButtonPressed = button;
    const int key = button->property("Tag").toInt();
    // Controls are disabled around the move, so only the final position, found by KeyField, is
    // shown.
    DataSet->DisableControls();
    DataSet->First();
    DataSet->Locate(KeyField, key);
    DataSet->EnableControls();
    button->setChecked(true);
    // The key comes from the button's Tag, which is the KeyField value read in Reset.
    if (OnButtonSelect)
        OnButtonSelect(key);
}
