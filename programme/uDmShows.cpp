/*
 * Keeps one in-memory table of shows, fetched by a GET on the shows resource with the time window
 * and series sent as headers, and narrows it locally. CreateTable builds the columns from
 * kShowFields in that order, adds two calculated columns, sorts on the start time and opens the
 * table once. ShowsLoad fills the headers and fetches in the background; its callback drops the
 * single blank row of an empty window, runs the caller's proc and then always sends TShowIsLoaded.
 * BuildFilter turns words, genre and ids into clause text plus a TShowsFilter whose Matches is the
 * predicate ShowsSetFilter installs; ShowsClearFilter and Reset remove it.
 */
#include "programme/uDmShows.h"

#include "core/JsonWriter.h"
#include "core/Logging.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uDmMain.h"

#include <exception>

// Set by the first TdmShows built while it is null and cleared only by that same instance's
// destructor; later instances never replace it.
TdmShows* dmShows = nullptr;

namespace {

using K = TFieldKind;

// One column of the show table; each entry becomes a field in CreateTable, in table order. Size
// goes to AddField and is non-zero only for the String columns, Width is a pixel width converted
// there, Tag and Visible are copied unchanged, and a null Label or Format leaves the field's own.
struct TShowField
{
    const char* Name;
    TFieldKind Kind;
    int Size;
    const char* Label;
    int Width;
    const char* Format;
    int Tag;
    bool Visible;
};

// In the order of the table: this is the column order of the programme list.
const TShowField kShowFields[] = {
    {"Id", K::Integer, 0, nullptr, 1, nullptr, -1, true},
    {"DateShow", K::Date, 0, "Datum", 100, "ddd ddddd", 0, true},
    {"DateTimeStart", K::DateTime, 0, "Aanv.", 40, "hh:nn", -1, true},
    {"Title", K::String, 250, "Titel", 150, nullptr, 0, true},
    {"RoommapId", K::Integer, 0, " ", 5, nullptr, -1, true},
    {"DateTimeEnd", K::DateTime, 0, "Eind", 40, "hh:nn", -1, true},
    {"location", K::String, 250, "Zaal", 80, nullptr, 0, true},
    {"Vpn", K::String, 25, "V/P/N", 55, nullptr, -1, true},
    {"capacity", K::Integer, 0, "Bes.", 5, nullptr, -1, true},
    {"Sold", K::Integer, 0, "Ver.", 5, nullptr, -1, true},
    {"Reserved", K::Integer, 0, "Res.", 5, nullptr, -1, true},
    {"scanCount", K::Integer, 0, "Scn.", 0, nullptr, -1, true},
    {"DateTimeDoorClosed", K::DateTime, 0, nullptr, 0, nullptr, 0, false},
    {"HasMemoFile", K::Boolean, 0, " ", 5, nullptr, -1, false},
    {"DateTimeDoorOpen", K::DateTime, 0, nullptr, 0, "t", 0, false},
    {"SubTitle", K::String, 250, nullptr, 0, nullptr, 0, false},
    {"Memo", K::String, 500, nullptr, 0, nullptr, 0, false},
    {"DateTimeStartSale", K::DateTime, 0, nullptr, 0, "t", 0, false},
    {"GenreId", K::Integer, 0, nullptr, 0, nullptr, 0, false},
    {"TimeSlotId", K::Integer, 0, nullptr, 0, nullptr, 0, false},
    {"LocationId", K::Integer, 0, nullptr, 0, nullptr, 0, false},
    {"LengthPreShow", K::Integer, 0, nullptr, 0, nullptr, 0, false},
    {"LengthPause", K::Integer, 0, nullptr, 0, nullptr, 0, false},
    {"LengthAfterShow", K::Integer, 0, nullptr, 0, nullptr, 0, false},
};

// Empty text for a null or invalid value, otherwise the whole number, so a missing length leaves
// an empty slot: lengths 15, null and 10 give "15//10" in Vpn.
QString NumberText(const QVariant& v)
{
    return v.isNull() || !v.isValid() ? QString() : QString::number(v.toLongLong());
}

// A clause operand as the filter text writes it: quoted, quotes inside doubled.
QString Quoted(const QString& text)
{
    // The copy is needed because replace edits in place; O'Neil becomes 'O''Neil', and the LIKE
    // operand %ab% becomes '%ab%'.
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

} // namespace

// Every word has to be found in at least one of the three texts, so an empty word list passes
// every row. GenreId -1 skips the genre test; an unset Ids skips the id test, while a set but
// empty Ids rejects every row.
bool TShowsFilter::Matches(const QString& title, const QString& subTitle, const QString& location, int genreId,
                           int id) const
{
    for (const QString& w : Words)
        if (!title.contains(w, Qt::CaseInsensitive) && !subTitle.contains(w, Qt::CaseInsensitive)
            && !location.contains(w, Qt::CaseInsensitive))
            return false;
    if (GenreId != -1 && genreId != GenreId)
        return false;
    if (Ids && !Ids->contains(id))
        return false;
    return true;
}

// Only the first instance becomes the global dmShows; the table's client is the given one, else
// dmMain's main client, else null when neither exists.
TdmShows::TdmShows(QObject* owner, TRESTClient* client) : QObject(owner)
{
    setObjectName(QStringLiteral("dmShows"));
    if (!dmShows)
        dmShows = this;
    CreateTable(client ? client : dmMain ? dmMain->RESTClientMain : nullptr);
}

TdmShows::~TdmShows()
{
    if (dmShows == this)
        dmShows = nullptr;
}

// The calculated columns' field indices are looked up only after every field has been added, and
// the lambdas capture those indices, so they stay valid for as long as the table keeps these
// fields.
void TdmShows::CreateTable(TRESTClient* client)
{
    TableShows = new TZKRestFDMemTable(this);
    TableShows->setObjectName(QStringLiteral("TableShows"));
    TZKRestRequest* request = TableShows->RestRequest();
    request->SetClient(client);
    request->Resource = QStringLiteral("shows");
    request->Method = TRESTRequestMethod::rmGET;
    TableShows->RestResponseDataSetAdapter()->RootElement = QStringLiteral("shows");
    auto& params = TableShows->RestRequestParams();
    // The two window headers get their values per load in ShowsLoad; SerieId starts as "0".
    params.AddRawHeader(QStringLiteral("FromDateTime"), TRestRawFormat::rfIsoDateTime);
    params.AddRawHeader(QStringLiteral("ToDateTime"), TRestRawFormat::rfIsoDateTime);
    params.AddHeader(QStringLiteral("SerieId"), QStringLiteral("0"));

    for (const TShowField& f : kShowFields) {
        TFieldDef& def = TableShows->AddField(QString::fromLatin1(f.Name), f.Kind, f.Size);
        if (f.Label)
            def.DisplayLabel = QString::fromLatin1(f.Label);
        // The widths above are the list's column widths in pixels; a grid reads a field's display
        // width in characters, about seven pixels each in its font.
        def.DisplayWidth = f.Width > 1 ? (f.Width + 6) / 7 : f.Width;
        if (f.Format)
            def.DisplayFormat = QString::fromLatin1(f.Format);
        def.Tag = f.Tag;
        def.Visible = f.Visible;
    }
    // Calculated: the play date of the start, and the parts of the show's length.
    TFieldDef& dateShow = TableShows->FieldDef(TableShows->FieldIndex(QStringLiteral("DateShow")));
    dateShow.Source = TFieldSource::Calculated;
    const int startField = TableShows->FieldIndex(QStringLiteral("DateTimeStart"));
    // Null when the start is null or invalid, else only its date part, with the time of day
    // dropped.
    dateShow.Calc = [startField](const TRecordView& row) -> QVariant {
        const QVariant start = row.Value(startField);
        return start.isNull() || !start.isValid() ? QVariant() : QVariant(start.toDateTime().date());
    };
    TFieldDef& vpn = TableShows->FieldDef(TableShows->FieldIndex(QStringLiteral("Vpn")));
    vpn.Source = TFieldSource::Calculated;
    const int pre = TableShows->FieldIndex(QStringLiteral("LengthPreShow"));
    const int pause = TableShows->FieldIndex(QStringLiteral("LengthPause"));
    const int after = TableShows->FieldIndex(QStringLiteral("LengthAfterShow"));
    // Joins the three lengths with slashes: 15, 10 and 5 give "15/10/5".
    vpn.Calc = [pre, pause, after](const TRecordView& row) -> QVariant {
        return NumberText(row.Value(pre)) + u'/' + NumberText(row.Value(pause)) + u'/' + NumberText(row.Value(after));
    };
    // Rows are kept ordered by start time.
    TableShows->SetIndexFieldNames(QStringLiteral("DateTimeStart"));
    TableShows->Open();
}

void TdmShows::ShowsLoad(const TShowFilter& filter, std::function<void()> proc)
{
    auto& params = TableShows->RestRequestParams();
    // These values overwrite the previous load's; the dates go out as FormatJsonDateTime text and
    // the series as a decimal number.
    params.ParameterByName(QStringLiteral("FromDateTime")).Value = FormatJsonDateTime(filter.StartDateTime);
    params.ParameterByName(QStringLiteral("ToDateTime")).Value = FormatJsonDateTime(filter.EndDateTime);
    params.ParameterByName(QStringLiteral("SerieId")).Value = QString::number(filter.SerieId);
    TableShows->RestRequestExecuteAsync(
        [this, proc = std::move(proc)](const TServerResult&) {
            // The message goes out however the caller's part ended; a failure then goes on to the REST layer.
            std::exception_ptr failure;
            try {
                // When the table is closed, as after Reset, the blank-row check is skipped but
                // proc still runs and the message still goes out.
                if (TableShows->Active()) {
                    // The empty window is one blank show; look past the user's filter, which may hide it.
                    const bool filtered = TableShows->Filtered();
                    TableShows->DisableControls();
                    TableShows->SetFiltered(false);
                    // Column 0 is Id by kShowFields order: exactly one row with id 0 is the
                    // empty-window marker, while a single row with any other id is kept.
                    if (TableShows->RecordCount() == 1 && TableShows->ValueAt(0, 0).toInt() == 0)
                        TableShows->EmptyDataSet();
                    TableShows->SetFiltered(filtered);
                    // The cursor goes to the first row visible under the restored filter before
                    // controls are enabled again.
                    TableShows->First();
                    TableShows->EnableControls();
                }
                if (proc)
                    proc();
            } catch (...) {
                failure = std::current_exception();
            }
            // Sent after proc in every case; only then is an exception from the cleanup or from
            // proc thrown again.
            TMsg::Send(TShowIsLoaded{});
            if (failure)
                std::rethrow_exception(failure);
        },
        true);
}

// Returns nullopt only when words and showIds are empty and genreId is -1. Example: words "jazz
// blues", genre 3 and ids "4,x" give Words [jazz, blues], Ids {4}, and Text made of the two LIKE
// clauses, "GenreId = 3" and "((Id = 4) or (Id = x))", joined with " and ". Words of only spaces
// still give a filter, one with no words.
std::optional<TShowsFilter> TdmShows::BuildFilter(const QString& words, int genreId, const QString& showIds)
{
    if (words.isEmpty() && showIds.isEmpty() && genreId == -1)
        return std::nullopt;
    TShowsFilter f;
    QStringList clauses;
    for (const QString& part : words.split(u' ', Qt::SkipEmptyParts)) {
        // Parts are split on spaces only; trimming drops other surrounding whitespace, and a part
        // left empty is skipped.
        const QString w = part.trimmed();
        if (w.isEmpty())
            continue;
        f.Words << w;
        // The word is wrapped in % wildcards for the clause text only; Matches tests a plain
        // case-insensitive substring.
        const QString q = Quoted(u'%' + w + u'%');
        clauses << QStringLiteral("((Title LIKE %1)or (SubTitle LIKE %1)or (location LIKE %1))").arg(q);
    }
    f.Text = clauses.join(QStringLiteral(" and "));
    if (genreId != -1) {
        f.GenreId = genreId;
        if (!f.Text.isEmpty())
            f.Text += QStringLiteral(" and ");
        f.Text += QStringLiteral("GenreId = ") + QString::number(genreId);
    }
    if (!showIds.isEmpty()) {
        QStringList parts;
        QSet<int> ids;
        for (const QString& part : showIds.split(u',', Qt::SkipEmptyParts)) {
            // The clause uses the part as typed, while the id set takes its trimmed value only
            // when it parses as an int, so "4, 7" gives ids {4, 7}.
            parts << QStringLiteral("(Id = ") + part + u')';
            bool ok = false;
            const int id = part.trimmed().toInt(&ok);
            if (ok)
                ids.insert(id);
        }
        // A list of only commas has no parts, so no id test is set at all.
        if (!parts.isEmpty()) {
            f.Ids = ids;
            const QString idText = u'(' + parts.join(QStringLiteral(" or ")) + u')';
            f.Text = f.Text.isEmpty() ? idText : f.Text + QStringLiteral(" and ") + idText;
        }
    }
    return f;
}

// The table gets the clause text and a predicate holding a copy of the built filter, with the
// field indices looked up once here rather than per row. With nothing to filter on it clears
// instead.
void TdmShows::ShowsSetFilter(const QString& words, int genreId, const QString& showIds)
{
    const std::optional<TShowsFilter> filter = BuildFilter(words, genreId, showIds);
    if (!filter) {
        ShowsClearFilter();
        return;
    }
    const int title = TableShows->FieldIndex(QStringLiteral("Title"));
    const int subTitle = TableShows->FieldIndex(QStringLiteral("SubTitle"));
    const int location = TableShows->FieldIndex(QStringLiteral("location"));
    const int genre = TableShows->FieldIndex(QStringLiteral("GenreId"));
    const int id = TableShows->FieldIndex(QStringLiteral("Id"));
    // Filtering is off while the text and predicate are swapped and back on afterwards, all
    // between DisableControls and EnableControls.
    TableShows->DisableControls();
    TableShows->SetFiltered(false);
    TableShows->SetFilter(filter->Text, [f = *filter, title, subTitle, location, genre, id](const TRecordView& row) {
        return f.Matches(row.Value(title).toString(), row.Value(subTitle).toString(), row.Value(location).toString(),
                         row.Value(genre).toInt(), row.Value(id).toInt());
    });
    TableShows->SetFiltered(true);
    TableShows->EnableControls();
}

void TdmShows::ShowsClearFilter()
{
    TableShows->DisableControls();
    TableShows->SetFiltered(false);
    // Empty text and an empty predicate remove both parts of the filter.
    TableShows->SetFilter(QString(), {});
    TableShows->EnableControls();
}

void TdmShows::Reset()
{
    // The filter is removed before closing, so the closed table holds none.
    ShowsClearFilter();
    TableShows->Close();
}

QString TdmShows::AddtoVPN(const QString& first, const QString& second)
{
    // Empty first gives second; otherwise plain concatenation, as "15/" and "10" give "15/10".
    return first.isEmpty() ? second : first + second;
}
