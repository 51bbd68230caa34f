// "Setting.json" as it may be found on a workstation: whatever it holds, the program starts with a
// settings row (the file's values, or the defaults with the file kept as ".bad"), and what it then
// saves it reads back unchanged: no value is lost or turned into another on the way through the file.
#include "FuzzSupport.h"

#include "core/uDmHelper.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <exception>

namespace {

// Text through UTF-8 as the file holds it (a lone surrogate has no UTF-8 form); an empty text and
// none are the same to every reader of the settings.
QVariant AsInFile(const QVariant& v, TFieldKind kind)
{
    if (kind == TFieldKind::String && v.isNull()) return QString();
    if (v.metaType().id() == QMetaType::QString) return QString::fromUtf8(v.toString().toUtf8());
    return v;
}

QVariantList RowValues(TdmHelper& h)
{
    QVariantList values;
    for (const TSettingsField& f : TdmHelper::SettingsFields())
        values << AsInFile(h.TableSettings.FieldByName(QString::fromLatin1(f.Name)).Value(), f.Kind);
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const QDir folder(qEnvironmentVariable("TILLORA_SETTINGS_DIR"));
        QDir().mkpath(folder.path());
        const QString file = folder.filePath(QStringLiteral("Setting.json"));
        QFile::remove(file + QStringLiteral(".bad"));
        {
            QFile f(file);
            FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(reinterpret_cast<const char*>(data), qint64(size));
        }

        TdmHelper h;
        FUZZ_CHECK(h.TableSettings.RecordCount() == 1);
        // An unreadable file is kept aside, never read in half.
        FUZZ_CHECK(QFile::exists(file) != QFile::exists(file + QStringLiteral(".bad")));
        for (const TSettingsField& f : TdmHelper::SettingsFields()) {
            if (f.Kind != TFieldKind::Float) continue;
            TField field = h.TableSettings.FieldByName(QString::fromLatin1(f.Name));
            FUZZ_CHECK(field.IsNull() || std::isfinite(field.AsFloat()));
        }

        const QVariantList before = RowValues(h);
        FUZZ_CHECK(h.SaveSettings());
        FUZZ_CHECK(!QFile::exists(file + QStringLiteral(".bad")) || QFile::exists(file));
        TdmHelper again;
        const QVariantList after = RowValues(again);
        for (int i = 0; i < before.size(); ++i)
            if (after.value(i) != before.value(i))
                std::fprintf(stderr, "%s: %s became %s\n", TdmHelper::SettingsFields().at(i).Name,
                             qPrintable(before.value(i).toString()), qPrintable(after.value(i).toString()));
        FUZZ_CHECK(after == before);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "exception: %s\n", e.what());
        std::abort();
    }
    return 0;
}
