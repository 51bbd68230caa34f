/*
 * Opens libzip and looks up, by name, each function this program calls, filling one static table
 * of function pointers. Load passes that work to DynamicLibrary::LoadOnce, so the opening and
 * lookups happen at most once per run and later calls get the same result.
 */
#include "shell/ZipApi.h"

#include "core/DynamicLibrary.h"

namespace {

// Null when the library cannot be used; the reason goes in `why`.
const TZipApi* LoadLibrary(QString& why)
{
    void* library = DynamicLibrary::Open(QByteArrayLiteral("libzip.so.4"), why);
    if (!library)
        return nullptr;
    // Static, so the returned pointer stays valid after this function returns.
    static TZipApi api;
    QString missing;
    // Every lookup runs even after one fails; missing holds the name Resolve reports, and ok ends
    // false if any lookup failed.
    bool ok = true;
    using DynamicLibrary::Resolve;
    ok &= Resolve(library, "zip_error_init", api.ErrorInit, missing);
    ok &= Resolve(library, "zip_error_fini", api.ErrorFini, missing);
    ok &= Resolve(library, "zip_error_strerror", api.ErrorStrerror, missing);
    ok &= Resolve(library, "zip_source_buffer_create", api.SourceBufferCreate, missing);
    ok &= Resolve(library, "zip_source_free", api.SourceFree, missing);
    ok &= Resolve(library, "zip_open_from_source", api.OpenFromSource, missing);
    ok &= Resolve(library, "zip_discard", api.Discard, missing);
    ok &= Resolve(library, "zip_strerror", api.Strerror, missing);
    ok &= Resolve(library, "zip_get_num_entries", api.GetNumEntries, missing);
    ok &= Resolve(library, "zip_get_name", api.GetName, missing);
    ok &= Resolve(library, "zip_file_get_external_attributes", api.FileGetExternalAttributes, missing);
    ok &= Resolve(library, "zip_name_locate", api.NameLocate, missing);
    ok &= Resolve(library, "zip_stat_index", api.StatIndex, missing);
    ok &= Resolve(library, "zip_fopen_index", api.FopenIndex, missing);
    ok &= Resolve(library, "zip_fread", api.Fread, missing);
    ok &= Resolve(library, "zip_fclose", api.Fclose, missing);
    ok &= Resolve(library, "zip_file_strerror", api.FileStrerror, missing);
    // A partly filled table is never handed out: null is returned instead.
    if (!ok) {
        why = QStringLiteral("libzip has no %1").arg(missing);
        return nullptr;
    }
    return &api;
}

} // namespace

const TZipApi* TZipApi::Load()
{
    return DynamicLibrary::LoadOnce<TZipApi>([](QString& why) { return LoadLibrary(why); }, LoadFailureText());
}

QString TZipApi::LoadFailureText()
{
    return QStringLiteral("De bibliotheek voor zip-archieven (libzip) kan niet worden geladen.");
}
