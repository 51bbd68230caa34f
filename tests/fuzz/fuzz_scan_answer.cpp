// The door's reading of a scan answer, from the body to what the status panel shows. The input's
// first line is the scanned code, the rest the service's answer. Any answer gives a status or a
// Dutch error text; a status gives one of the result table's rows with its own colours, a sub-line
// under its own label, and detail rows in their fixed order, each once, trimmed and not empty,
// "Barcode" first with the code. No value outside the table admits anyone.
#include "FuzzSupport.h"

#include "core/BarcodeStatus.h"
#include "visitors/scanning/ScanResults.h"

#include <QStringList>

namespace {

const QStringList& RowOrder()
{
    static const QStringList order{
        QStringLiteral("Barcode"), QStringLiteral("Geldig vanaf"), QStringLiteral("Geldig tot"), QStringLiteral("Scan tijd"),
        QStringLiteral("Titel"),   QStringLiteral("Koper"),        QStringLiteral("Passoort"),   QStringLiteral("Kaartsoort"),
        QStringLiteral("Geldig op"), QStringLiteral("Locatie"),    QStringLiteral("Vak"),        QStringLiteral("Rang"),
        QStringLiteral("Rij"),     QStringLiteral("Stoel"),        QStringLiteral("Scan status")};
    return order;
}

void CheckRows(const QList<TScanDetailRow>& rows, const QString& code)
{
    qsizetype next = 0;   // rows follow the fixed order, each at most once
    for (const TScanDetailRow& row : rows) {
        const qsizetype at = RowOrder().indexOf(row.Name);
        FUZZ_CHECK(at >= next);
        next = at + 1;
        FUZZ_CHECK(!row.Value.isEmpty());
        FUZZ_CHECK(row.Value == row.Value.trimmed());
    }
    const QString trimmed = code.trimmed();
    FUZZ_CHECK(trimmed.isEmpty() == (rows.isEmpty() || rows.first().Name != QLatin1String("Barcode")));
    if (!trimmed.isEmpty())
        FUZZ_CHECK(rows.first().Value == trimmed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype end = input.indexOf('\n');
    const QString code = QString::fromUtf8(end < 0 ? QByteArray() : input.left(end));
    const QByteArray body = end < 0 ? input : input.mid(end + 1);

    QString error;
    const std::optional<TBarcodeStatus> status = TBarcodeStatus::Parse(body, &error);
    if (!status) {
        FUZZ_CHECK(!error.isEmpty());
        const TScanPresentation failure = ScanResults::Failure(error, code);
        FUZZ_CHECK(failure.Group == TBarcodeProcessingResultGroup::SystemError);
        FUZZ_CHECK(failure.OrderId == 0);
        CheckRows(failure.Rows, code);
        return 0;
    }
    FUZZ_CHECK(error.isEmpty());

    const TScanPresentation p = ScanResults::Present(*status, code);
    const int result = status->ProcessingResult;
    const bool known = result >= 0 && result <= ScanResults::kLastResult;
    const TScanResultRow& row = ScanResults::Row(result);
    FUZZ_CHECK(p.Title == QString::fromUtf8(row.Title));
    FUZZ_CHECK(known || (p.Group == TBarcodeProcessingResultGroup::SystemError && p.Title == QStringLiteral("(onvoorziene status)")));
    FUZZ_CHECK(p.Group == row.Group);
    const TScanColours colours = ScanResults::Colours(p.Group);
    FUZZ_CHECK(p.Colours.Background == colours.Background && p.Colours.Foreground == colours.Foreground);
    if (row.SubLabel)
        FUZZ_CHECK(p.SubLine.isEmpty() || (p.SubLine.startsWith(QString::fromUtf8(row.SubLabel) + QStringLiteral(": "))
                                           && p.SubLine.size() > qsizetype(qstrlen(row.SubLabel)) + 2));
    else
        FUZZ_CHECK(p.SubLine.isEmpty());
    FUZZ_CHECK(p.OutputForScanner == status->OutputForScanner.trimmed());
    FUZZ_CHECK(p.OrderId == status->TicketInfo.TransactieId);
    CheckRows(p.Rows, code);
    return 0;
}
