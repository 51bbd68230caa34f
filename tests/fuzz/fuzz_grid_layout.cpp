// "SettingApp.json", the saved grid layouts, as it may be found on a workstation: every layout in it
// loads (or, when damaged, gives the grid its default columns) and a layout saved again loads back the same.
#include "FuzzSupport.h"

#include "core/uDmHelper.h"

#include <QDir>
#include <QFile>
#include <exception>

namespace {

QString ThroughUtf8(const QString& s) { return QString::fromUtf8(s.toUtf8()); }

TAppSettingList ThroughUtf8(const TAppSettingList& list)
{
    TAppSettingList out;
    for (const TAppSetting& s : list)
        out.append(TAppSetting(ThroughUtf8(s.Id()), ThroughUtf8(s.PropertyName()), ThroughUtf8(s.Value())));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const QDir folder(qEnvironmentVariable("TILLORA_SETTINGS_DIR"));
        QDir().mkpath(folder.path());
        const QString file = folder.filePath(QStringLiteral("SettingApp.json"));
        QFile::remove(file + QStringLiteral(".bad"));
        {
            QFile f(file);
            FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(reinterpret_cast<const char*>(data), qint64(size));
        }

        TdmHelper h;
        (void)h.LoadAppSettings(QStringLiteral("GridOrderItems"));
        QStringList keys;
        for (int i = 0; i < h.TableAppSettings.RecordCount(); ++i)
            keys << h.TableAppSettings.Record(i).AsString(QStringLiteral("Id"));
        for (const QString& key : keys) {
            if (ThroughUtf8(key) != key) continue;   // a key no grid can have (a lone surrogate)
            const TAppSettingList layout = ThroughUtf8(h.LoadAppSettings(key));
            h.SaveAppSettings(key, layout);
            FUZZ_CHECK(ThroughUtf8(h.LoadAppSettings(key)) == layout);
            TdmHelper again;
            FUZZ_CHECK(ThroughUtf8(again.LoadAppSettings(key)) == layout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "exception: %s\n", e.what());
        std::abort();
    }
    return 0;
}
