/*
 * Builds and fills the "Algemene informatie" dialog from a REST table that fetches GET "GetEvent"
 * with the current show id as a header. The constructor declares the fields, including a
 * calculated "vpn" that joins three lengths. It lays out one caption/value label pair per entry of
 * a fixed definition list, adds a scrolling plain-text description, and shows empty values.
 * FormShow sets the show id and runs the request asynchronously. Its callback empties the table on
 * failure, moves to the first row and calls ShowValues, which writes the current row into the
 * labels according to each pair's format.
 */
#include "programme/uFormEventInfo.h"

#include "core/Helpers.h"
#include "core/ServerResult.h"
#include "core/ZelkoraRest.h"
#include "core/uCommon.h"
#include "core/uDmMain.h"
#include "ui/TQComponents.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

TFrmEventInfo::TFrmEventInfo(QWidget* parent) : TDialogBase(parent)
{
    setObjectName(QStringLiteral("FrmEventInfo"));
    setWindowTitle(QStringLiteral("Algemene informatie"));
    resize(671, 775);
    // The base dialog's No button has no role here; only OK closes this dialog.
    btnNo->hide();

    TableEventInfo = new TZKRestFDMemTable(this);
    TableEventInfo->setObjectName(QStringLiteral("TableEventInfo"));
    TableEventInfo->RestRequest()->Resource = QStringLiteral("GetEvent");
    TableEventInfo->RestRequest()->Method = TRESTRequestMethod::rmGET;
    TableEventInfo->RestRequest()->Accept = QStringLiteral("application/json");
    TableEventInfo->RestResponseDataSetAdapter()->RootElement = QStringLiteral("showEvent");
    // showId travels as a request header; FormShow fills in its value before each load.
    TableEventInfo->RestRequestParams().AddHeader(QStringLiteral("showId"));
    using K = TFieldKind;
    for (const char* name : {"id", "title", "subTitle", "genrename", "locationname", "replaceBaseText", "isFree"})
        TableEventInfo->AddField(QString::fromLatin1(name), K::String, 255);
    TableEventInfo->AddField(QStringLiteral("text"), K::String, 4000);
    for (const char* name : {"performer", "duration", "countryOfOrigin", "director", "lengthPreShow", "pause",
                             "lengthAfterShow", "spokenLanguage", "subtitleLanguage", "subGenres", "watchAdvice", "memo"})
        TableEventInfo->AddField(QString::fromLatin1(name), K::String, 255);
    // These come as DateTime fields so ShowValues can format them with the program locale as a
    // short time or a short date.
    for (const char* name : {"tijdstart", "TijdDeurGesloten", "tijdDeurOpen", "tijdEind", "datumVoorverkoop", "datumOpvoering"})
        TableEventInfo->AddField(QString::fromLatin1(name), K::DateTime);
    // vpn is computed for each row from three other fields. For example, lengthPreShow "10", pause
    // "15" and lengthAfterShow "5" give "10 / 15 / 5", shown under "V/P/N:".
    TFieldDef& vpn = TableEventInfo->AddField(QStringLiteral("vpn"), K::String, 250);
    vpn.Source = TFieldSource::Calculated;
    vpn.Calc = [](const TRecordView& row) {
        return QVariant(row.AsString(QStringLiteral("lengthPreShow")) + QStringLiteral(" / ") + row.AsString(QStringLiteral("pause"))
                        + QStringLiteral(" / ") + row.AsString(QStringLiteral("lengthAfterShow")));
    };
    // The table is opened empty so ShowValues can run before any answer arrives. The main client
    // is attached only when none is set and the main data module exists.
    TableEventInfo->Open();
    if (!TableEventInfo->RestRequest()->Client() && dmMain)
        TableEventInfo->RestRequest()->SetClient(dmMain->RESTClientMain);

    auto* content = new QVBoxLayout(LayoutContent);
    content->setContentsMargins(10, 10, 10, 10);
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    struct TDef {
        const char* caption;
        const char* field;
        int format;
    };
    // Each entry pairs a caption with a field name and a format code that matches TPair::Format: 0
    // plain text, 1 short time, 2 short date. The order here is the row order in the grid.
    static const TDef defs[] = {
        {"Titel:", "title", 0}, {"Subtitel:", "subTitle", 0}, {"Datum:", "datumOpvoering", 2},
        {"Datum voorverkoop:", "datumVoorverkoop", 2}, {"Start:", "tijdstart", 1}, {"Eind:", "tijdEind", 1},
        {"Open:", "tijdDeurOpen", 1}, {"Gesloten:", "TijdDeurGesloten", 1}, {"Locatie:", "locationname", 0},
        {"V/P/N:", "vpn", 0}, {"Kijkwijzer:", "watchAdvice", 0}, {"Genre:", "genrename", 0},
        {"SubGenres:", "subGenres", 0}, {"Regisseur:", "director", 0}, {"Uitvoerder:", "performer", 0},
        {"Duur:", "duration", 0}, {"Land herkomst:", "countryOfOrigin", 0}, {"Pauze:", "pause", 0},
        {"Gesproken:", "spokenLanguage", 0}, {"Ondertitels:", "subtitleLanguage", 0},
    };
    int row = 0;
    for (const TDef& d : defs) {
        auto* caption = new QLabel(QString::fromUtf8(d.caption), LayoutContent);
        caption->setObjectName(QStringLiteral("lblCaption") + QString::fromLatin1(d.field));
        caption->setFixedWidth(150);
        auto* value = new QLabel(LayoutContent);
        value->setObjectName(QStringLiteral("lbl") + QString::fromLatin1(d.field));
        value->setStyleSheet(QStringLiteral("font-weight: bold;"));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(caption, row, 0);
        grid->addWidget(value, row, 1);
        ++row;
        // fPairs keeps the field and format with both labels, so ShowValues and ValueFor find them
        // without going through the layout.
        fPairs.push_back({caption, value, QString::fromLatin1(d.field), d.format});
    }
    grid->setColumnStretch(1, 1);
    content->addLayout(grid);

    VertScrollBox1 = new QScrollArea(LayoutContent);
    VertScrollBox1->setObjectName(QStringLiteral("VertScrollBox1"));
    VertScrollBox1->setWidgetResizable(true);
    VertScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // setWidget gives the description label its parent. With widgetResizable, word wrap and no
    // horizontal bar, long text wraps to the area's width and scrolls only vertically.
    lblText = new QLabel();
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setWordWrap(true);
    lblText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblText->setTextFormat(Qt::PlainText);   // the description is shown as it is, never as markup
    VertScrollBox1->setWidget(lblText);
    content->addWidget(VertScrollBox1, 1);
    // The table has no row yet, so every label starts empty.
    ShowValues();
}

QLabel* TFrmEventInfo::ValueFor(const QString& caption) const
{
    // Matches the caption label's text exactly, colon included, so "Titel:" finds the title value;
    // the first match wins.
    for (const TPair& p : fPairs)
        if (p.Caption->text() == caption)
            return p.Value;
    return nullptr;
}

void TFrmEventInfo::ShowValues()
{
    // Without a current row every label is cleared, so no earlier show's values remain.
    const bool has = HasRow(TableEventInfo);
    const QLocale& locale = Helpers::ProgramLocale();
    for (const TPair& p : fPairs) {
        QString text;
        if (has) {
            const TRecordView r = TableEventInfo->Current();
            if (p.Format == 0) {
                text = r.AsString(p.Field);
            } else {
                // An invalid date time leaves the label empty. Format 1 shows only the time part
                // and 2 only the date part, both in the locale's short form.
                const QDateTime dt = r.AsDateTime(p.Field);
                if (dt.isValid())
                    text = p.Format == 1 ? locale.toString(dt.time(), QLocale::ShortFormat)
                                         : locale.toString(dt.date(), QLocale::ShortFormat);
            }
        }
        p.Value->setText(text);
    }
    lblText->setText(has ? TableEventInfo->Current().AsString(QStringLiteral("text")) : QString());
}

void TFrmEventInfo::FormShow()
{
    TDialogBase::FormShow();
    // The id is read from the shared current show at each showing, so reopening after choosing
    // another show loads that show.
    TableEventInfo->RestRequestParams().ParameterByName(QStringLiteral("showId")).Value =
        QString::number(uCommon::CurrentShowId);
    // Controls stay disabled until the callback; the callback enables them on every outcome,
    // errors included.
    TableEventInfo->DisableControls();
    // The dialog may close before the answer arrives; the guarded pointer then makes the late
    // callback return without touching anything.
    QPointer<TFrmEventInfo> self(this);
    TableEventInfo->RestRequestExecuteAsync(
        [self](const TServerResult& result) {
            if (!self)
                return;
            // A failed request shows no earlier answer.
            if (result.HasError() || result.StatusCode < 200 || result.StatusCode >= 300)
                self->TableEventInfo->EmptyDataSet();
            // First puts the cursor on the answer's first row for ShowValues' Current(). On an
            // emptied table ShowValues clears all labels.
            self->TableEventInfo->First();
            self->TableEventInfo->EnableControls();
            self->ShowValues();
        },
        true);
}
